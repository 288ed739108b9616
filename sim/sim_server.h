// The emulator process: command line, listening socket, one client connection after another,
// fault injection and the request log.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/manual.h"
#include "sim_catalogue.h"
#include "sim_frame.h"

namespace sim {

// A fault applied to the replies of one function (or of every function when function < 0).
struct Fault {
    enum Kind { CloseAfter, FrameLength, ReturnCode } kind = ReturnCode;
    int function = -1;
    uint32_t value = 0;  // bytes, frame length or return code
    uint32_t nth = 0;    // ReturnCode: only the nth request of the function (counted from 1 over
                         // every connection); 0 = every one
};

struct Options {
    std::string cataloguePath;
    std::string generate;
    std::string listen = "127.0.0.1:0";
    bool encrypt = false;
    std::string savePath;
    std::string requestLogPath;
    std::vector<Fault> faults;
    unsigned delayMs = 0;
    int delayFunction = -1;  // --delay-ms N:FUNCTION delays that function's replies only
    size_t compressUpTo = kDefaultCompressUpTo;  // --compress-up-to: largest reply compressed; 0 = any size
    std::string keytab;  // --keytab: accept single sign-on with the service keys of this file
    unsigned maxConnections = 64;  // --max-connections: connections served at once; the next is closed at once
    unsigned idleSeconds = 600;    // --idle-timeout: a connection with no whole request for this long is closed; 0: never
    std::string answer;  // --help, --version, --manpage or --bash-completion: print this and stop
};

// Parses the command line; returns "" or the error. --help, --version, --manpage and
// --bash-completion leave their text in options.answer.
std::string ParseOptions(int argc, char** argv, Options& options);
// The synopsis that follows a bad command line.
std::string Usage();
// The emulator's reference: options, defaults, meanings, exit codes.
OBQManual Manual();

// A function given as its number or its name ("Get-Volume"); -1 when neither.
int FunctionCode(const std::string& text);

// One JSON line for the request log.
std::string RequestLogLine(const Request& request);

// Runs the server until SIGTERM or SIGINT; returns the process exit code.
int Run(const Options& options, Catalogue& catalogue);

}  // namespace sim
