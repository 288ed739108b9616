// OBQLog: where a part of the framework tells the operator something. The program control record
// is the one message log of a run; the helpers below it (files, maps, progress, configuration,
// notification, logon strings) know it only through this interface.
#pragma once
#include <cstdarg>

// Message severities.
enum OBQSeverity : int { OBQ_ERROR = 0, OBQ_WARNING = 1, OBQ_EVENT = 2, OBQ_NORMAL = 3, OBQ_DETAIL = 4 };

class OBQLog {
public:
    virtual ~OBQLog() = default;
    // Writes one message line; returns the bytes written, 0 when quiet or filtered.
    virtual int VMessage(int severity, int number, const char* format, va_list args) = 0;
    int Message(int severity, int number, const char* format, ...) __attribute__((format(printf, 4, 5)));
};

// The log of the process: its program control record (OBQProgram_Current), or nullptr.
OBQLog* OBQLog_Current();
