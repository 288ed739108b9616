/*
 * Sets up, drives and closes a client session record for the server API. ZEPH10API_Init resets the
 * control, reads the time-out and the cipher key from the environment, points the exchange and
 * request hooks at their defaults, and opens a trace file when ZEPHAPILOGDIR is set.
 * ZEPH10API_Request sends each request through control.exchange, counts and traces the outcome,
 * and latches a session-ending code so that later requests fail without touching the stream.
 * ZEPH10API_Close shuts the connection and writes the session's statistics to the log and the
 * trace. Every trace line passes through VTrace, which stamps it with the clock, the time since
 * the trace opened and the gap since the previous line.
 */
#include "server/api_control.h"
#include "server/session_failure.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "runtime/program.h"
#include "server/api_logon.h"
#include "server/code_tables.h"
#include "server/tcp_client.h"
#include "text/clock.h"
#include "text/format.h"

#ifndef SPOOLMARK_BUILD_DATE
// The build may supply its own date and time; otherwise the compiler's are shown in the trace's
// Version line.
#define SPOOLMARK_BUILD_DATE __DATE__
#endif
#ifndef SPOOLMARK_BUILD_TIME
#define SPOOLMARK_BUILD_TIME __TIME__
#endif

ZEPH10APIControl::ZEPH10APIControl() = default;
ZEPH10APIControl::~ZEPH10APIControl() = default;

void ZEPH10APIControl::VTrace(const char* format, va_list args) {
    if (!trace) return;
    time_t now = OBQClock_Now();
    // A clock that stepped back would make the elapsed time negative; it is shown as zero instead.
    long elapsed = static_cast<long>(now - traceOpenedAt);
    long gap = static_cast<long>(now - lastTraceLineAt);
    std::string clock = OBQFormat_ClockTime(now);
    std::fprintf(trace.get(), "%-8s %-15s %4d: ", clock.c_str(),
                 OBQFormat_Duration(elapsed < 0 ? 0 : static_cast<uint64_t>(elapsed)), static_cast<int>(gap));
    std::vfprintf(trace.get(), format, args);
    std::fputc('\n', trace.get());
    // Each line's gap is measured from the line before it; Init sets both times, so the first line
    // shows a gap of 0.
    lastTraceLineAt = now;
}

void ZEPH10APIControl::Trace(const char* format, ...) {
    if (!trace) return;
    va_list args;
    va_start(args, format);
    VTrace(format, args);
    va_end(args);
}

// The same as control.Trace, for callers that hold the control only by reference.
void ZEPH10API_Trace(ZEPH10APIControl& control, const char* format, ...) {
    if (!control.trace) return;
    va_list args;
    va_start(args, format);
    control.VTrace(format, args);
    va_end(args);
}

// Allocated without throwing, so it may return null; ZEPH10API_Request aborts when even this
// fails.
ZEPH10APIReplyPtr ZEPH10API_FailureReply(uint8_t returnCode) {
    ZEPH10APIReplyPtr reply(new (std::nothrow) ZEPH10APIReply);
    if (reply) reply->returnCode = returnCode;
    return reply;
}

// Returns the code before freeing; a null reply counts as 0.
uint8_t ZEPH10API_FreeReply(ZEPH10APIReplyPtr& reply) {
    uint8_t code = reply ? reply->returnCode : 0;
    reply.reset();
    return code;
}

void ZEPH10API_CountReply(ZEPH10APIControl& control, const ZEPH10APIReply& reply) {
    // Counts go into the table of statisticsOwner, which Init points at the control itself; a null
    // owner counts nothing.
    if (control.statisticsOwner) control.statisticsOwner->returnCodeCounts[reply.returnCode] += 1;
}

// The result lives in a per-thread buffer that the next call on the same thread overwrites;
// callers copy it before calling again.
const char* ZEPH10API_RecordAt(const ZEPH10APIReply& reply, uint32_t index) {
    thread_local char text[100];
    if (index >= reply.returned) return "index-error";
    // Example: recordSize 120 and index 2 give offset 240; at most 99 bytes are copied, fewer when
    // the payload ends sooner, and the rest of the buffer stays zero, so the text is always
    // terminated.
    size_t offset = static_cast<size_t>(index) * reply.recordSize;
    size_t available = offset < reply.payload.size() ? reply.payload.size() - offset : 0;
    size_t n = reply.recordSize < sizeof text - 1 ? reply.recordSize : sizeof text - 1;
    if (n > available) n = available;
    std::memset(text, 0, sizeof text);
    if (n) std::memcpy(text, reply.payload.data() + offset, n);
    return text;
}

namespace {

// Tells a problem of the settings where a message can go at initialisation: the control record
// of the process, if any.
void ReportSettingProblem(const std::string& text) {
    // Before a program record exists the message goes to standard error.
    if (OBQProgram* program = OBQProgram_Current())
        program->Message(OBQ_ERROR, 0, "%s", text.c_str());
    else
        std::fprintf(stderr, "%s\n", text.c_str());
}

// ZEPHSERVERTIMEOUT: whole seconds, 0 for no time-out; anything else keeps the default.
uint32_t TimeoutFromEnvironment() {
    const char* value = std::getenv(ZEPH10API_TIMEOUT_VARIABLE);
    if (!value) return ZEPH10API_DEFAULT_TIMEOUT;
    char* end = nullptr;
    errno = 0;
    unsigned long seconds = std::strtoul(value, &end, 10);
    // The first character must be a digit, which rejects "-1", " 5" and "+5" that strtoul itself
    // would accept; trailing text such as "30s", overflow, or more than 366 days (31,622,400
    // seconds) also keeps the default.
    if (*value < '0' || *value > '9' || *end || errno || seconds > 86400UL * 366) {
        ReportSettingProblem(std::string("Environment variable ") + ZEPH10API_TIMEOUT_VARIABLE +
                             " must be a number of seconds; using " + std::to_string(ZEPH10API_DEFAULT_TIMEOUT));
        return ZEPH10API_DEFAULT_TIMEOUT;
    }
    return static_cast<uint32_t>(seconds);
}

// Opens the trace file under its predictable name without trusting what the directory holds:
// created afresh with mode 0600, never through a symbolic link. An older trace of this user
// (a rerun with the same process id) is replaced; anything else under the name is left alone and
// the session runs without a trace.
FILE* CreateTraceFile(const char* path) {
    // At most two creations: when the name is taken by an earlier trace of this user, that file is
    // removed and creation is tried once more; if it is taken again, the replacement is reported
    // as impossible.
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            FILE* file = ::fdopen(fd, "w");
            if (!file) ::close(fd);
            return file;
        }
        if (errno != EEXIST) return nullptr;  // a missing or read-only directory: no trace, silently
        struct stat existing;
        // A name that vanished between open and lstat is simply tried again.
        if (::lstat(path, &existing) != 0) continue;
        if (S_ISLNK(existing.st_mode)) {
            ReportSettingProblem(std::string("API trace file ") + path + " is a symbolic link; no trace is written");
            return nullptr;
        }
        // Only a regular file owned by this user with no other name is removed; a file with a
        // second link would lose contents another name still shows.
        if (!S_ISREG(existing.st_mode) || existing.st_uid != ::geteuid() || existing.st_nlink != 1 ||
            ::unlink(path) != 0)
            break;
    }
    ReportSettingProblem(std::string("API trace file ") + path + " exists and cannot be replaced; no trace is written");
    return nullptr;
}

void OpenTrace(ZEPH10APIControl& control) {
    const char* directory = std::getenv("ZEPHAPILOGDIR");
    if (!directory) return;
    char path[256];
    // The process id is padded to six digits: pid 4321 gives ZEPHAPILOG-004321.txt in that
    // directory.
    int n = std::snprintf(path, sizeof path, "%s/ZEPHAPILOG-%6.6u.txt", directory, static_cast<unsigned>(getpid()));
    // A path that would be cut short is not opened at all, and the session runs without a trace.
    if (n < 0 || static_cast<size_t>(n) >= sizeof path) return;
    FILE* file = CreateTraceFile(path);
    if (!file) return;
    control.trace.reset(file);
    control.tracePath = path;
    control.Trace("Version(%s %s)", SPOOLMARK_BUILD_DATE, SPOOLMARK_BUILD_TIME);
    control.Trace("Trace File(%s)", path);
}

void SetUpCipher(ZEPH10APIControl& control) {
    uint8_t key[32];
    std::string error;
    // A malformed ZEPHAPIKEY is reported, and the control is left with no cipher and no encrypt or
    // decrypt callbacks.
    if (!ZEPH10APIKey_FromEnvironment(key, &error)) {
        ReportSettingProblem(error);
        return;
    }
    auto cipher = std::make_shared<ZEPH10APICipher>();
    int built = cipher->SetKey(key);
    // The key bytes are wiped from the stack once the schedules hold them, whether or not they
    // were built.
    std::memset(key, 0, sizeof key);
    if (!built) return;
    control.cipher = cipher;
    // The callbacks keep the cipher alive through their own shared pointers, independent of
    // control.cipher.
    control.encrypt = [cipher](const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
        return cipher->Encrypt(data, size, out);
    };
    control.decrypt = [cipher](const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
        return cipher->Decrypt(data, size, out);
    };
}

}  // namespace

ZEPH10APIControl* ZEPH10API_Init(ZEPH10APIControl* control) {
    if (!control) return nullptr;
    *control = ZEPH10APIControl();
    // Both times start equal, so the first trace line shows no elapsed time and no gap.
    control->traceOpenedAt = control->lastTraceLineAt = OBQClock_Now();

    control->transport = ZEPH10Transport_System();
    control->exchange = ZEPH10API_Exchange;
    control->protocolVersion = ZEPH10API_PROTOCOL_VERSION;
    control->timeoutSeconds = TimeoutFromEnvironment();

    SetUpCipher(*control);

    // Statistics count into this control unless the owner is later pointed elsewhere.
    control->statisticsOwner = control;
    control->Request = ZEPH10API_Request;
    // A zero-filled identity of the fixed size; ZEPH10API_Close clears it and frees its storage.
    control->serverIdentity.assign(ZEPH10API_SERVER_IDENTITY_SIZE, 0);

    // Opened last, so the Version line is the first thing the trace holds.
    OpenTrace(*control);
    return control;
}

std::unique_ptr<ZEPH10APIControl> ZEPH10API_New() {
    auto control = std::make_unique<ZEPH10APIControl>();
    ZEPH10API_Init(control.get());
    return control;
}

ZEPH10APIReplyPtr ZEPH10API_Request(ZEPH10APIControl& control, ZEPH10APIRequest& request) {
    // After a lost or garbled exchange the stream is out of step: nothing more is sent or read.
    if (control.sessionFailure) return ZEPH10API_FailureReply(control.sessionFailure);
    // Every request goes out at the level this client speaks, whatever the caller put there.
    request.level = ZEPH10API_REQUEST_LEVEL;
    char name[ZEPH10_CODE_TEXT_SIZE];
    if (control.trace) {
        control.Trace("Function(%s) Length(%s) Flags(%u) OptArgs(%u)", ZEPH10API_FunctionName(request.function, name),
                      OBQFormat_Number(request.size), request.flags, request.optionArgument);
        // Per-function counts are kept only while tracing, since only the trace's closing totals
        // show them.
        control.functionCallCounts[request.function] += 1;
    }
    // The default exchange is ZEPH10API_Exchange, set by Init; a null result is turned into a
    // receive-failure reply below.
    ZEPH10APIReplyPtr reply = control.exchange(control, request);
    if (!reply) reply = ZEPH10API_FailureReply(ZEPH10API_RC_RECEIVE_FAILED);
    if (!reply) std::abort();  // not even a header could be allocated: nothing sensible is left
    // A session-ending code is latched here, so every later request returns a failure reply with
    // that code and never reaches the exchange.
    if (ZEPH10API_EndsSession(request.function, reply->returnCode)) {
        control.sessionFailure = reply->returnCode;
        control.failedFunction = request.function;
    } else if (ZEPH10API_IsRefusedChange(request.function, reply->returnCode)) {
        control.refusedChanges += 1;
    }

    char text[ZEPH10_CODE_TEXT_SIZE];
    if (control.trace) {
        ZEPH10API_ReturnCodeText(reply->returnCode, text);
        // A successful function 36 with an identity-sized payload is traced with the 4-byte start
        // time at offset 420, in the byte order it arrived, and the version text of at most 100
        // bytes at offset 424.
        if (reply->returnCode == 0 && request.function == 36 && reply->payloadSize >= ZEPH10API_SERVER_IDENTITY_SIZE) {
            const uint8_t* p = reply->payload.data();
            uint32_t start;
            std::memcpy(&start, p + 420, 4);  // used as it arrives
            size_t versionLength = strnlen(reinterpret_cast<const char*>(p + 424), 100);
            control.Trace("ServerVersion(%.*s) Start(%s)", static_cast<int>(versionLength),
                          reinterpret_cast<const char*>(p + 424),
                          OBQFormat_Time(static_cast<time_t>(start), "%Y-%m-%d %H:%M:%S"));
        }
        // The bytes that actually crossed the wire: the payload size less what compression saved.
        uint32_t compressed = reply->payloadSize - reply->saved;
        std::string size = OBQFormat_Number(reply->payloadSize);
        std::string zsize = OBQFormat_Number(compressed);
        control.Trace(
            "RC(%s) Feedback(%u) MilliSecs(%u) Available(%u) Returned(%u@%u) Size(%s) ZSize(%s) Z%%(%s) Reads(%u) "
            "DecryptTime(%u) DecompressTime(%u)",
            text, reply->feedback, reply->milliseconds, reply->available, reply->returned, reply->recordSize,
            size.c_str(), zsize.c_str(), OBQFormat_Percent(reply->payloadSize, compressed), control.reads,
            control.decryptTime, control.decompressTime);
    }
    // Failures reach the log only when a log is attached and ZEPH10API_REPORT_FAILURES is set in
    // the control's flags.
    if (reply->returnCode != 0 && control.log && (control.flags & ZEPH10API_REPORT_FAILURES))
        control.log->Message(OBQ_ERROR, 0, "Function %s returned (%u:%u) %s",
                             ZEPH10API_FunctionName(request.function, name), reply->returnCode, reply->feedback,
                             ZEPH10API_ReturnCodeText(reply->returnCode, text));
    return reply;
}

int ZEPH10API_Close(ZEPH10APIControl& control) {
    // The connection is shut down before the statistics are written, so they describe the whole
    // session.
    OBQTCPClient_Shutdown(control);
    if (control.log) {
        OBQProgram& log = *control.log;
        // A session that never connected reports 0 seconds, as does a clock that stepped back.
        long seconds = control.connectedAt ? static_cast<long>(OBQClock_Now() - control.connectedAt) : 0;
        if (seconds < 0) seconds = 0;
        log.Message(OBQ_NORMAL, 0, "Closing connection to Spoolmark Server");
        log.Message(OBQ_NORMAL, 0, "Session Statistics:");
        log.Message(OBQ_NORMAL, 0, "\tSeconds Connected: %s", OBQFormat_Number(static_cast<uint64_t>(seconds)));
        log.Message(OBQ_NORMAL, 0, "\tQueries Completed: %s", OBQFormat_Number(control.requestsCompleted));
        log.Message(OBQ_NORMAL, 0, "\t       Bytes Sent: %s", OBQFormat_Number(control.bytesSent));
        log.Message(OBQ_NORMAL, 0, "\t   Bytes Received: %s", OBQFormat_Number(control.bytesReceived));
        log.Message(OBQ_NORMAL, 0, "-");
        log.Message(OBQ_NORMAL, 0, "Return Code Statistics ------------------------------------------------");
        log.Message(OBQ_NORMAL, 0, "%-60s %10s", "Message", "Total");
        char text[ZEPH10_CODE_TEXT_SIZE];
        // Only return codes seen at least once are listed.
        for (unsigned code = 0; code < 256; ++code) {
            if (!control.returnCodeCounts[code]) continue;
            log.Message(OBQ_NORMAL, 0, "%-60s %10s", ZEPH10API_ReturnCodeText(code, text),
                        OBQFormat_Number(control.returnCodeCounts[code]));
        }
        log.Message(OBQ_NORMAL, 0, "-----------------------------------------------------------------------");
        log.Message(OBQ_NORMAL, 0, "-");
    }
    if (control.trace) {
        char text[ZEPH10_CODE_TEXT_SIZE];
        control.Trace("-----------Function Call Totals---------------");
        for (unsigned code = 0; code < 256; ++code) {
            if (!control.functionCallCounts[code]) continue;
            control.Trace("%-40s %5s", ZEPH10API_FunctionName(code, text),
                          OBQFormat_Number(control.functionCallCounts[code]));
        }
        control.Trace("------------Return Code Totals----------------");
        for (unsigned code = 0; code < 256; ++code) {
            if (!control.returnCodeCounts[code]) continue;
            control.Trace("%-40s %5s", ZEPH10API_ReturnCodeText(code, text),
                          OBQFormat_Number(control.returnCodeCounts[code]));
        }
        control.Trace("----------------------------------------------");
        // Each number is formatted on its own: the formatter's buffer is shared by every call.
        std::string sent = OBQFormat_Number(control.bytesSent);
        std::string savedSent = OBQFormat_Number(control.savedOnSend);
        // The percentage compares what would have gone without compression (sent plus saved) with
        // what was sent: 1,000 sent with 3,000 saved compares 4,000 against 1,000.
        std::string ratioSent = OBQFormat_Percent(double(control.bytesSent) + control.savedOnSend, control.bytesSent);
        control.Trace("Bytes Sent(%s) Compressed(%s) Compression(%s)", sent.c_str(), savedSent.c_str(),
                      ratioSent.c_str());
        std::string received = OBQFormat_Number(control.bytesReceived);
        std::string savedReceived = OBQFormat_Number(control.savedOnReceive);
        std::string ratioReceived =
            OBQFormat_Percent(double(control.bytesReceived) + control.savedOnReceive, control.bytesReceived);
        control.Trace("Bytes Received(%s) Compressed(%s) Compression(%s)", received.c_str(), savedReceived.c_str(),
                      ratioReceived.c_str());
    }
    // The socket is closed after the statistics and before the trace's closing lines, which are
    // written just before the trace file is released.
    OBQTCPClient_Close(control);
    if (control.trace) {
        control.Trace("Requests(%u)", control.requestsCompleted);
        control.Trace("End of session");
        control.trace.reset();
    }
    // The identity is emptied and its storage freed; the function always returns 1.
    control.serverIdentity.clear();
    control.serverIdentity.shrink_to_fit();
    return 1;
}
