#include "runtime/program.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <csignal>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/cgi_answer.h"
#include "runtime/config.h"
#include "runtime/console.h"
#include "runtime/notification.h"
#include "runtime/options.h"
#include "runtime/process_hooks.h"
#include "runtime/syslog.h"
#include "runtime/system_info.h"
#include "text/clock.h"
#include "text/control_escape.h"
#include "text/format.h"

namespace {
OBQProgram* currentProgram = nullptr;

// Continued over the session CRC for the second value of the CRC line; fixed for all runs.
const unsigned char kCrcMarker[3] = {'Z', 'B', 'T'};

std::string vformat(const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    int length = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length <= 0) return std::string();
    std::string text(size_t(length) + 1, '\0');
    vsnprintf(&text[0], text.size(), format, args);
    text.resize(size_t(length));
    return text;
}
}  // namespace

OBQProgram* OBQProgram_Current() { return currentProgram; }
OBQLog* OBQLog_Current() { return currentProgram; }
void OBQProgram_SetCurrent(OBQProgram* program) { currentProgram = program; }

OBQProgram::OBQProgram() {
    configuration = OBQConfig_New();
    startTime = OBQClock_Now();
    OBQProgress_Init(&progress, this, 60);
}

OBQProgram::~OBQProgram() {
    OBQConfig_Delete(configuration);
    if (output && output != stderr && output != stdout) fclose(output);
    if (currentProgram == this) currentProgram = nullptr;
}

OBQProgram* OBQProgram_Init() {
    static OBQProgram program;
    currentProgram = &program;
    tzset();
    program.startTime = OBQClock_Now();
    program.sessionCrc = uint32_t(crc32(0L, Z_NULL, 0));
    OBQCrash_Install();
    program.output = stderr;
    if (getenv("ZEPHBEEP")) program.flags |= OBQPROG_BEEP;
    // A terminal test stands for the console test: anything else is a file or a pipe.
    if (!OBQConsole_IsTerminal()) program.flags |= OBQPROG_NOTCONSOLE;
    OBQInterrupt_Install(&program);
    // A reader that goes away (a closed pipe on standard output) is a failed write, told and
    // ended like any other, with the end-of-run lines and the notification: not a silent death.
    signal(SIGPIPE, SIG_IGN);
    return &program;
}

void OBQProgram::SetSummary(const char* format, ...) {
    va_list args;
    va_start(args, format);
    summary = vformat(format, args);
    va_end(args);
}

void OBQProgram::SetNotes(const char* format, ...) {
    va_list args;
    va_start(args, format);
    notes = vformat(format, args);
    va_end(args);
}

int OBQProgram::Message(int severity, int number, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int written = VMessage(severity, number, format, args);
    va_end(args);
    return written;
}

int OBQProgram::VMessage(int severity, int number, const char* format, va_list args) {
    if (flags & OBQPROG_QUIET) return 0;
    std::lock_guard<OBQLock> hold(lock);
    int level = severity > 4 ? 4 : (severity < 0 ? 0 : severity);
    if ((flags & OBQPROG_BEEP) && level <= 1) OBQConsole_Beep();
    ++messagesWritten;
    // Most texts fit the stack buffer and are formatted once; a longer one goes to the heap.
    char shortText[kShortMessage];
    std::string longText;
    const char* text = shortText;
    size_t length = 0;
    {
        va_list copy;
        va_copy(copy, args);
        int n = vsnprintf(shortText, sizeof shortText, format, copy);
        va_end(copy);
        if (n <= 0) {
            shortText[0] = '\0';
        } else if (size_t(n) < sizeof shortText) {
            length = size_t(n);
        } else {
            longText.assign(size_t(n) + 1, '\0');
            vsnprintf(&longText[0], longText.size(), format, args);
            longText.resize(size_t(n));
            text = longText.c_str();
            length = size_t(n);
        }
    }
    // Values from outside reach the text through its arguments: a control character among them
    // would end the line early (a forged line follows) or reach a terminal as a sequence. They
    // are shown escaped; only the format's own leading tabs (an indented listing) stay.
    std::string escaped;
    if (!OBQText_HasNoControls(std::string_view(text, length))) {
        size_t indent = 0;
        while (format[indent] == '\t') ++indent;
        escaped = OBQText_EscapeControls(std::string_view(text, length), indent);
        text = escaped.c_str();
        length = escaped.size();
    }
    if (level == 0 && summary.empty()) summary.assign(text, length);

    if (filters && OBQConfig_Filtered(filters, text, length)) return 0;

    bool colour = !(flags & (OBQPROG_NOCOLOR | OBQPROG_NOTCONSOLE)) &&
                  ((flags & OBQPROG_TERMINAL) || !(flags & OBQPROG_STDERRFILE));
    if (colour) OBQConsole_SetColour(colours[level]);
    if (flags & OBQPROG_SYSLOG) OBQSyslog_Send(syslogSeverities[level], text);

    char head[64];
    size_t headLength = LineHead(number, level, head, sizeof head);
    std::string line;
    line.reserve(headLength + length + 1);
    line.append(head, headLength);
    line.append(text, length);
    line += '\n';
    WriteLine(level, line);
    // Error lines are kept for a CGI failure answer, except the option listing (number 2): it
    // shows option values (servers, files), which a web client is not told.
    if (level == OBQ_ERROR && number != 2) OBQCgiAnswer_NoteError(line);
    sessionCrc = uint32_t(crc32(sessionCrc, reinterpret_cast<const Bytef*>(line.data()), uInt(line.size())));
    if (colour) OBQConsole_RestoreColour();
    bytesWritten += uint32_t(line.size());
    return int(line.size());
}

size_t OBQProgram::LineHead(int number, int level, char* head, size_t size) {
    // The clock text changes once a second: local time is worked out only when it does.
    const time_t now = OBQClock_Now();
    if (!clockTextValid || now != clockTextTime) {
        clockText = OBQFormat_ClockTime(now);
        clockTextTime = now;
        clockTextValid = true;
    }
    const size_t prefixLength = prefix.size();
    const size_t fixed = prefixLength + 3 + 1 + 1 + clockText.size() + 1;
    if (number < 0 || number > 999 || fixed >= size) {
        int n = snprintf(head, size, "%s%3.3d%c-%s ", prefix.c_str(), number, severityLetters[level], clockText.c_str());
        return n < 0 ? 0 : (size_t(n) < size ? size_t(n) : size - 1);
    }
    // "%s%3.3d%c-%s " for the numbers every message uses, without the cost of a printf.
    char* p = head;
    memcpy(p, prefix.data(), prefixLength);
    p += prefixLength;
    *p++ = char('0' + number / 100);
    *p++ = char('0' + number / 10 % 10);
    *p++ = char('0' + number % 10);
    *p++ = severityLetters[level];
    *p++ = '-';
    memcpy(p, clockText.data(), clockText.size());
    p += clockText.size();
    *p++ = ' ';
    *p = '\0';
    return size_t(p - head);
}

void OBQProgram::WriteLine(int level, const std::string& line) {
    if ((flags & OBQPROG_STDERRFILE) || (flags & OBQPROG_NOTCONSOLE)) {
        // Every line is on the log when Message returns: an operator following a run that has
        // gone quiet (waiting for input or a server) sees its last line, and a run that is
        // killed loses none.
        fwrite(line.data(), 1, line.size(), output);
        fflush(output);
    } else {
        OBQConsole_Write(line);
    }
    if ((flags & OBQPROG_STDERRFILE) && (flags & OBQPROG_TERMINAL)) OBQConsole_Write(line);
}

void OBQProgram::RedirectStderr(const char* directory) {
    struct stat info {};
    if (stat(directory, &info) != 0) {
        Message(OBQ_ERROR, 0, "Variable ZEPHSTDERRDIR set. Directory error '%s' (%s)", directory, strerror(errno));
        return;
    }
    if (!S_ISDIR(info.st_mode)) {
        Message(OBQ_ERROR, 0, "Variable ZEPHSTDERRDIR set. '%s' is not a directory", directory);
        return;
    }
    std::string stamp;
    if (startTime == 0) {
        stamp = "Not-Set";
    } else {
        struct tm local {};
        char buffer[32];
        if (!localtime_r(&startTime, &local) || !strftime(buffer, sizeof buffer, "%Y%m%d%H%M%S", &local))
            stamp = "**ERROR**";
        else
            stamp = buffer;
    }
    std::string name = std::string(programName) + "-" + stamp;
    if (name.size() > 260) name.resize(260);
    std::string path = std::string(directory) + "/" + name;
    // The name is predictable: the file is created new, for the owner only, and a symbolic link
    // planted under that name is refused rather than followed.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    FILE* file = fd >= 0 ? fdopen(fd, "w") : nullptr;
    if (!file) {
        const int error = errno;
        if (fd >= 0) close(fd);
        struct stat existing {};
        const bool planted = lstat(path.c_str(), &existing) == 0 && S_ISLNK(existing.st_mode);
        Message(OBQ_ERROR, 0, "Variable ZEPHSTDERRDIR set. Unable to open '%s' for stderr (%s)", path.c_str(),
                planted ? "a symbolic link is in its place; not followed" : strerror(error));
        return;
    }
    stderrPath = path;
    output = file;
    flags |= OBQPROG_STDERRFILE;
    // Written past Message: the directory, an environment value, is escaped here.
    fprintf(stderr, "Variable ZEPHSTDERRDIR set. Writing to '%s'\n", OBQText_EscapeControls(path).c_str());
    fflush(stderr);
}

namespace {
// The peer of the connection on standard input, for programs started by a network super-server.
std::string inetdPeer() {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    char text[256];
    if (getpeername(0, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        snprintf(text, sizeof text, "getpeername(%s)", strerror(errno));
        return text;
    }
    char host[1025], service[32];
    int rc = getnameinfo(reinterpret_cast<sockaddr*>(&address), length, host, sizeof host, service, sizeof service,
                         NI_NUMERICHOST | NI_NUMERICSERV);
    if (rc != 0) {
        snprintf(text, sizeof text, "getnameinfo(%s)", gai_strerror(rc));
        return text;
    }
    snprintf(text, sizeof text, address.ss_family == AF_INET6 ? "[%s]:%s" : "%s:%s", host, service);
    return text;
}
}  // namespace

int OBQProgram::Start(const char* date, const char* time, const char* noticeText, const char* name,
                      const char* messagePrefix, const char* descriptionText) {
    if (getenv("ZEPHSTDERRNOCOLOR")) flags |= OBQPROG_NOCOLOR;
    if (getenv("ZEPHSTDERRTERMINAL")) flags |= OBQPROG_TERMINAL;
    buildDate = date ? date : "";
    buildTime = time ? time : "";
    notice = noticeText ? noticeText : "";
    programName = name ? name : "";
    description = descriptionText ? descriptionText : "";
    // The prefix first: the error line of a log file that cannot be created must carry it, or
    // the watchers that look for the program's lines miss it.
    if (messagePrefix) prefix = std::string(messagePrefix).substr(0, 5);
    if (const char* directory = getenv("ZEPHSTDERRDIR")) RedirectStderr(directory);
    if (getenv("ZEPHINETD")) Message(OBQ_EVENT, 0, "Running under inetd. Connection from %s", inetdPeer().c_str());
    if (getenv("DOCBOOK")) OBQOption_WriteDocBook(programName, description, &options);
    return 0;
}

int OBQProgram::Banner(const std::string* configPath) {
    Message(OBQ_NORMAL, 1, "%s %s", programName, notice);
    Message(OBQ_NORMAL, 2, "Compiled %s at %s", buildDate, buildTime);
    Message(OBQ_EVENT, 10, "%s", description);
    OBQSystemInfo info;
    OBQSystemInfo_Fill(&info);
    Message(OBQ_NORMAL, 6, "Running Under %s (%s %s)", info.osName.c_str(), info.version.c_str(),
            info.productType.c_str());
    Message(OBQ_NORMAL, 0, htonl(1) == 1 ? "Host is Big Endian" : "Host is Little Endian");
    Message(OBQ_NORMAL, 0, "Host is ASCII");
    Message(OBQ_NORMAL, 0, "Binary is %d bit", int(sizeof(void*) * CHAR_BIT));
    char buffer[256];
    if (getcwd(buffer, sizeof buffer)) Message(OBQ_NORMAL, 0, "Current Working Directory is %s", buffer);
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n > 0) {
        buffer[n] = '\0';
        Message(OBQ_NORMAL, 0, "Executing Module is %s", buffer);
    }
    Message(OBQ_NORMAL, 4, "Today is %s", OBQFormat_Time(startTime, "%A, %B %d, %Y"));
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) == 0) Message(OBQ_NORMAL, 5, "Running on %s", host);
    Message(OBQ_NORMAL, 6, "Process ID %d", int(getpid()));
    if (!options.empty()) ParseOptions();
    // A configuration file that was named but cannot be loaded is an argument error: the run
    // must not go on without the settings it was given.
    if (configPath && !ReadConfiguration(*configPath)) {
        ++argumentErrors;
        return 0;
    }
    return 1;
}

int OBQProgram::OptionGiven(char letter) {
    OBQProgram* program = currentProgram;
    if (!program || program->options.empty()) return 0;
    int low = 0, high = int(program->options.size()) - 1;
    while (low <= high) {
        int middle = (low + high) / 2;
        const OBQOption& entry = program->options[size_t(middle)];
        unsigned char have = static_cast<unsigned char>(entry.letter);
        unsigned char want = static_cast<unsigned char>(letter);
        if (have == want) return (entry.flags & OBQOPT_GIVEN) ? 1 : 0;
        if (have < want) low = middle + 1; else high = middle - 1;
    }
    return 0;
}

int OBQProgram::ReadConfiguration(const std::string& path) {
    if (path.empty()) return 1;
    OBQConfigOptions read;
    int ok = OBQConfig_Read(configuration, path, programName, *this, &read);
    configurationLoaded = read.loaded;
    filters = read.filters;
    if (ok && read.syslog) {
        flags |= OBQPROG_SYSLOG;
        syslogFacility = read.syslogFacility;
    }
    return ok;
}

OBQNotificationRun OBQProgram::NotificationRun() const {
    OBQNotificationRun run;
    run.programName = programName;
    run.buildDate = buildDate;
    if (flags & OBQPROG_STDERRFILE) run.logFile = stderrPath.c_str();
    run.summary = summary;
    run.notes = notes;
    return run;
}

std::string OBQNotification_Body(const OBQProgram& program, unsigned returnCode, const char* status,
                                 unsigned minutes, unsigned seconds) {
    return OBQNotification_Body(program.NotificationRun(), returnCode, status, minutes, seconds);
}

void OBQNotification_Send(OBQProgram& program, unsigned returnCode, const char* status, unsigned minutes,
                          unsigned seconds) {
    OBQNotification_Send(program, program.NotificationRun(), returnCode, status, minutes, seconds);
}

void OBQProgram::WriteEndLines(unsigned returnCode) {
    const char* suffix = configurationLoaded ? OBQConfig_String(configuration, "options.stdout.suffix") : nullptr;
    if (suffix) OBQConfig_WriteTildeText(suffix);
    Message(OBQ_NORMAL, 900, "Program Complete");
    time_t elapsed = OBQClock_Now() - startTime;
    if (elapsed < 0) elapsed = 0;
    unsigned minutes = unsigned(elapsed / 60), seconds = unsigned(elapsed % 60);
    Message(OBQ_NORMAL, 901, "Elapsed time %u minutes and %u seconds", minutes, seconds);
    const char* status = returnCode == 0 ? "Success" : "Failure";
    if (returnCode != 0 || !getenv("ZEPHSLACKONERROR"))
        OBQNotification_Send(*this, returnCode, status, minutes, seconds);
    else
        Message(OBQ_NORMAL, 0, "No Slack message because RC=0");
    if (!(flags & (OBQPROG_NOCOLOR | OBQPROG_NOTCONSOLE))) OBQConsole_RestoreColour();
    OBQIOCounts io;
    if (OBQIOCounts_Read(&io)) {
        Message(OBQ_NORMAL, 0, "Total Read Operations %u (%s bytes)", unsigned(io.readOperations),
                OBQFormat_Number(io.readBytes));
        Message(OBQ_NORMAL, 0, "Total Write Operations %u (%s bytes)", unsigned(io.writeOperations),
                OBQFormat_Number(io.writeBytes));
    }
    uint32_t crc, bytes, records;
    {
        std::lock_guard<OBQLock> hold(lock);
        crc = sessionCrc;
        bytes = bytesWritten;
        records = messagesWritten;
    }
    uint32_t marked = uint32_t(crc32(crc, kCrcMarker, sizeof kCrcMarker));
    Message(OBQ_NORMAL, 991, "CRC values for this session: %#lx (%#lx)", static_cast<unsigned long>(crc),
            static_cast<unsigned long>(marked));
    char number[64];
    Message(OBQ_NORMAL, 992, "Number of records written: %s", OBQFormat_Number(records, number, sizeof number, 0));
    Message(OBQ_NORMAL, 993, "Number of bytes written: %s", OBQFormat_Number(bytes, number, sizeof number, 0));
    Message(OBQ_NORMAL, 999, "Program ended with RC=%u (%s)", returnCode, status);
}

void OBQProgram::End(unsigned returnCode) {
    // In CGI mode a run that has not answered its request answers now, before anything of the
    // end of the run (the configured stdout suffix) can reach standard output.
    OBQCgiAnswer_Finish(programName, returnCode);
    WriteEndLines(returnCode);
    fflush(stdout);
    if (flags & OBQPROG_STDERRFILE) {
        fclose(output);
        output = stderr;
    }
    exit(int(returnCode));
}
