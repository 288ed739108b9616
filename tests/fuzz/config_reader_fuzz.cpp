// Feeds arbitrary files to the configuration reader, then writes messages through the filters
// it may have set.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "runtime/program.h"
#include "runtime/syslog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static char path[] = "/tmp/config-fuzz-XXXXXX";
    static int fd = mkstemp(path);
    if (fd < 0) return 0;
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != ssize_t(size)) return 0;
    // Open the syslog client once on loopback, so that hosts named by the input are never looked up.
    static bool opened = [] {
        setenv("ZEPHSYSLOGHOST", "127.0.0.1", 1);
        setenv("ZEPHSYSLOGPORT", "9", 1);
        OBQSyslog_Open("fuzz", 8);
        return true;
    }();
    (void)opened;
    OBQProgram program;
    static FILE* sink = fopen("/dev/null", "w");
    program.output = sink;
    program.flags |= OBQPROG_NOTCONSOLE;
    program.ReadConfiguration(path);
    program.Message(3, 0, "a line to filter %s", "ACME");
    program.output = stderr;
    return 0;
}
