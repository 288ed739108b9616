/*
 * Message packs its variadic arguments and passes them to the subclass's VMessage.
 */
#include "runtime/log.h"

int OBQLog::Message(int severity, int number, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int written = VMessage(severity, number, format, args);
    va_end(args);
    return written;
}
