// Small helpers shared by the tests of every area: temporary directories, environment
// overrides, whole-file reads and writes, and running a built program as a user would.
#pragma once
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// A fresh directory under /tmp, removed with its contents when the object goes away.
class TempDir {
public:
    // `pattern` is mkdtemp's template; the default's path holds a "." (which a volume filter
    // would take for a separator; "/tmp/spoolmark-input-XXXXXX" has none).
    explicit TempDir(const char* pattern = "/tmp/spoolmark-test.XXXXXX");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Sets (or, with std::nullopt, unsets) an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const std::string& name, std::optional<std::string> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& contents);

struct RunResult {
    int exitCode = -1;       // exit status, or 128 + signal number
    std::string out;         // standard output
    std::string err;         // standard error
};

struct RunOptions {
    std::string stdinText;                       // fed to standard input, then closed
    std::map<std::string, std::string> setEnv;   // added to (or replacing in) the environment
    std::vector<std::string> unsetEnv;           // removed from the environment
    bool clearEnv = false;                       // start from an empty environment (PATH kept)
    std::string workDir;                         // working directory, empty for the current one
    int timeoutSeconds = 120;                    // killed after this long
    // Standard output goes to this file (opened for writing, e.g. /dev/full) instead of being
    // captured; RunResult::out stays empty.
    std::string stdoutPath;
    // RLIMIT_FSIZE of the child in bytes (SIGXFSZ ignored, so a write past it fails with EFBIG);
    // negative: unchanged.
    long long fileSizeLimit = -1;
    // Standard input is this descriptor (e.g. a side of a pseudo-terminal) instead of a pipe
    // fed with stdinText; negative: the pipe.
    int stdinFd = -1;
};

// Runs argv[0] (a path, or a name looked up in PATH) and collects what it wrote.
RunResult run(const std::vector<std::string>& argv, const RunOptions& options = {});

// Path of a program built by this project, in build/bin, or in $SPOOLMARK_BUILD/bin when that
// variable names another build directory.
std::string binPath(const std::string& name);
// Path of a file in the source tree.
std::string sourcePath(const std::string& relative);

// Everything written to a stream so far (flushed and read from its start; the stream stays open,
// positioned at its end).
std::string streamText(FILE* stream);

// Lines of a text, without their line ends.
std::vector<std::string> lines(const std::string& text);

// How many times `what` (not empty) stands in `text`, the places not overlapping.
size_t occurrences(const std::string& text, const std::string& what);

// Whether a line of a program's log holds a control character in its text (the tabs that lead a
// message, an indented listing, are the format's).
bool logHasControlCharacter(const std::string& log);

// An ASCII text as UTF-16 little-endian with its byte-order mark (FF FE), as a file saved in that
// encoding holds it.
std::string utf16LittleEndian(const std::string& text);

// A TCP port on 127.0.0.1 that nothing listens on at the moment: bound, noted and released, for a
// connection that must fail or a server started next.
int unusedLoopbackPort();

}  // namespace testsupport
