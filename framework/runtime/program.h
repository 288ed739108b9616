// OBQProgram: the one program control record per process. It owns the message log, the
// session counters and CRC, the options, the configuration and the end of the run.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/lock.h"
#include "runtime/log.h"
#include "runtime/notification.h"
#include "runtime/options.h"
#include "runtime/progress.h"

// The configuration file's contents stay with libconfig (runtime/config.h).
struct config_t;
struct config_setting_t;

// Flags of the control record.
enum : uint32_t {
    OBQPROG_QUIET = 0x001,
    OBQPROG_SYSLOG = 0x002,
    OBQPROG_STDERRFILE = 0x004,
    OBQPROG_CGI = 0x008,
    OBQPROG_TERMINAL = 0x010,
    OBQPROG_NOCOLOR = 0x020,
    OBQPROG_NOTCONSOLE = 0x040,
    OBQPROG_BEEP = 0x100,
    OBQPROG_HIDE_PASSWORD_SOURCE = 0x200,  // GetPassword names no password file (the proxy's credential)
};

class OBQProgram : public OBQLog {
public:
    OBQProgram();
    ~OBQProgram() override;
    OBQProgram(const OBQProgram&) = delete;
    OBQProgram& operator=(const OBQProgram&) = delete;

    // --- operations ---------------------------------------------------------------------
    // Banner lines, option parsing and the configuration file named by *configPath (may be null).
    // Returns 0 when a configuration file was named and failed to load.
    int Banner(const std::string* configPath);
    // Password from the logon string's password part (Part of the logon-string module).
    // Returns the password, or nullptr when a password file cannot be opened.
    const char* GetPassword(const char* user, const char* password, const char* tag, char* buffer /*1024*/);
    int Start(const char* buildDate, const char* buildTime, const char* notice, const char* programName,
              const char* prefix, const char* description);
    // Writes one message line; returns the bytes written, 0 when quiet or filtered.
    int Message(int severity, int number, const char* format, ...) __attribute__((format(printf, 4, 5)));
    int VMessage(int severity, int number, const char* format, va_list args) override;
    void SetSummary(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void SetNotes(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Optional hook run by the interrupt handler before the process exits.
    std::function<void(OBQProgram&)> OnInterrupt;
    // 1 when the parsed option table has that letter with its "given" flag set.
    static int OptionGiven(char letter);
    // Writes the end-of-run lines and statistics, sends the notification and exits.
    [[noreturn]] void End(unsigned returnCode);

    // Parses and validates the option rows (called by Banner). Returns 0 without any.
    int ParseOptions();
    // Reads the configuration file (called by Banner); 1 when no path or read, 0 on failure.
    int ReadConfiguration(const std::string& path);
    // The end-of-run lines without exiting (used by End; exposed for tests).
    void WriteEndLines(unsigned returnCode);
    // What the end-of-run notification tells of this run.
    OBQNotificationRun NotificationRun() const;

    // --- data ---------------------------------------------------------------------------
    std::string summary;        // first error, or SetSummary's text
    std::string notes;          // SetNotes's text
    std::string stderrPath;     // log file in ZEPHSTDERRDIR
    std::string prefix;         // at most 5 characters
    config_t* configuration = nullptr;  // the configuration file's contents (owned)
    uint32_t sessionCrc = 0;
    uint32_t bytesWritten = 0;
    const char* description = "";
    const char* notice = "";
    const char* buildDate = "";
    const char* buildTime = "";
    const char* programName = "";
    time_t startTime = 0;
    uint32_t messagesWritten = 0;
    char severityLetters[5] = {'E', 'W', 'I', 'N', 'D'};
    int syslogSeverities[5] = {3, 4, 5, 6, 7};
    int colours[5] = {4, 8, 8, 2, 1};
    OBQLock lock;
    int optionCount = 0;
    std::vector<OBQOption> options;  // the program's option rows; sorted by letter when parsed
    int argc = 0;
    char** argv = nullptr;
    unsigned argumentErrors = 0;
    unsigned syslogFacility = 0;
    config_setting_t* filters = nullptr;  // "options.filters"
    int configurationLoaded = 0;
    OBQProgress progress;
    FILE* output = stderr;      // where lines go when the console is not used
    uint32_t flags = 0;
    size_t loadedValuesUsed = 0;                 // bytes used of the 512-byte loaded-values area
    std::vector<std::unique_ptr<std::string>> loadedValues;  // values read from "*FI:" files

    static constexpr size_t kLoadedValuesSize = 512;

private:
    void RedirectStderr(const char* directory);
    // The line after a password file that cannot be opened: the ways a password can be given.
    // `path` is empty when the file may not be named.
    void TellWaysToGivePassword(const std::string& user, const std::string& path);
    void WriteLine(int level, const std::string& line);
    // "%s%3.3d%c-%s " of a line into head; returns its length.
    size_t LineHead(int number, int level, char* head, size_t size);


    // Texts up to this length are formatted on the stack.
    static constexpr size_t kShortMessage = 512;
    // The clock text of the last line and the second it shows.
    std::string clockText;
    time_t clockTextTime = 0;
    bool clockTextValid = false;
};

// Initialises the process's control record and returns it (installs the interrupt handler and
// the crash handler).
OBQProgram* OBQProgram_Init();
// The process-wide control record set by OBQProgram_Init (or by a test), or nullptr.
OBQProgram* OBQProgram_Current();
void OBQProgram_SetCurrent(OBQProgram* program);

// The end-of-run notification of a program's run, told through the program's own log.
std::string OBQNotification_Body(const OBQProgram& program, unsigned returnCode, const char* status,
                                 unsigned minutes, unsigned seconds);
void OBQNotification_Send(OBQProgram& program, unsigned returnCode, const char* status, unsigned minutes,
                          unsigned seconds);
