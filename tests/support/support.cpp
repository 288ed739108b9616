/*
 * Test helpers: scoped temporary directories and environment variables, file and text utilities,
 * paths of built programs, and run. run starts a program with piped input and output, feeds and
 * drains them in one poll loop, and collects its exit status. A static directory created at
 * start-up takes the journals of programs run starts, unless the test chose a place.
 */
#include "support/support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace {

// The programs a test runs (run()) write the journals of their changes to a directory of the test
// process's own, removed when it ends, not into the directory the tests run in; a test that looks
// at journals names its own directory (E2EServer::runProgram does).
struct JournalDirectory {
    std::string path;
    // If mkdtemp fails, path stays empty, which turns off both the removal and run's
    // ZEPHJOURNALDIR default.
    JournalDirectory() {
        char pattern[] = "/tmp/spoolmark-journals.XXXXXX";
        if (mkdtemp(pattern)) path = pattern;
    }
    ~JournalDirectory() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
} journalDirectory;

}  // namespace

namespace testsupport {

TempDir::TempDir(const char* pattern) {
    std::string tmpl = pattern;
    // mkdtemp rewrites the trailing XXXXXX in place; failure throws instead of leaving an object
    // without a directory.
    if (!mkdtemp(&tmpl[0])) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

ScopedEnv::ScopedEnv(const std::string& name, std::optional<std::string> value) : name_(name) {
    // The earlier value, or its absence, is kept so the destructor restores exactly that state.
    if (const char* v = getenv(name.c_str())) old_ = std::string(v);
    if (value)
        setenv(name.c_str(), value->c_str(), 1);
    else
        unsetenv(name.c_str());
}

ScopedEnv::~ScopedEnv() {
    if (old_)
        setenv(name_.c_str(), old_->c_str(), 1);
    else
        unsetenv(name_.c_str());
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& contents) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
}

std::string binPath(const std::string& name) {
    // SPOOLMARK_BUILD names another build directory whose programs are run instead of this
    // build's (the sanitized build of scripts/sanitize.sh), as it does for scripts/demo.sh.
    const char* build = getenv("SPOOLMARK_BUILD");
    if (build && *build) return std::string(build) + "/bin/" + name;
    return std::string(SPOOLMARK_BIN_DIR) + "/" + name;
}
std::string sourcePath(const std::string& relative) { return std::string(SPOOLMARK_SOURCE_DIR) + "/" + relative; }

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) {
        // A trailing carriage return is dropped so CRLF text splits like LF; a last line without
        // newline still counts, and a final newline adds no empty line.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        result.push_back(line);
    }
    return result;
}

size_t occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    // Matches do not overlap: "aa" occurs twice in "aaaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

bool logHasControlCharacter(const std::string& log) {
    for (const std::string& line : lines(log)) {
        // Everything up to the first space, then any tabs, is skipped; a line without a space is
        // checked whole.
        size_t at = line.find(' ');
        at = at == std::string::npos ? 0 : at + 1;
        while (at < line.size() && line[at] == '\t') ++at;
        for (size_t i = at; i < line.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(line[i]);
            if (c < 0x20 || c == 0x7F) return true;
        }
    }
    return false;
}

std::string utf16LittleEndian(const std::string& text) {
    // The byte-order mark FF FE, then each byte followed by a zero byte.
    std::string out = "\xFF\xFE";
    for (char c : text) {
        out += c;
        out += '\0';
    }
    return out;
}

RunResult run(const std::vector<std::string>& argv, const RunOptions& options) {
    int inPipe[2], outPipe[2], errPipe[2];
    if (pipe(inPipe) || pipe(outPipe) || pipe(errPipe)) throw std::runtime_error("pipe failed");
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(options.stdinFd >= 0 ? options.stdinFd : inPipe[0], 0);
        if (!options.stdoutPath.empty()) {
            const int fd = open(options.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            // 126 marks a setup failure in the child, 127 a failed exec.
            if (fd < 0) _exit(126);
            dup2(fd, 1);
            close(fd);
        } else {
            dup2(outPipe[1], 1);
        }
        dup2(errPipe[1], 2);
        for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) close(fd);
        // Descriptors 0 to 2 are left open, since closing one would undo its dup2.
        if (options.stdinFd > 2) close(options.stdinFd);
        if (options.fileSizeLimit >= 0) {
            signal(SIGXFSZ, SIG_IGN);  // stays ignored across exec: the write fails with EFBIG instead
            // Soft and hard limits are equal, so the program cannot raise its limit back.
            const rlimit limit{static_cast<rlim_t>(options.fileSizeLimit), static_cast<rlim_t>(options.fileSizeLimit)};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
        }
        if (options.clearEnv) {
            // PATH, and the sanitizers' settings of a sanitized build's pass (they belong to the
            // test run, not to the program's environment under test).
            std::vector<std::pair<std::string, std::string>> kept;
            for (const char* name : {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
                if (const char* value = getenv(name)) kept.emplace_back(name, value);
            clearenv();
            // The kept PATH, applied next, replaces this default when the test process had one.
            setenv("PATH", "/usr/bin:/bin", 1);
            for (const auto& [name, value] : kept) setenv(name.c_str(), value.c_str(), 1);
        }
        // unsetEnv applies before setEnv, so a name in both ends up set.
        for (const auto& name : options.unsetEnv) unsetenv(name.c_str());
        for (const auto& [k, v] : options.setEnv) setenv(k.c_str(), v.c_str(), 1);
        // Whatever the test took out of the environment, a journal goes to the test process's
        // directory unless the test chose where (a variable, or a working directory of its own).
        if (!journalDirectory.path.empty() && options.workDir.empty() && !getenv("ZEPHJOURNALDIR") &&
            !getenv("ZEPHSTDERRDIR"))
            setenv("ZEPHJOURNALDIR", journalDirectory.path.c_str(), 1);
        if (!options.workDir.empty() && chdir(options.workDir.c_str()) != 0) _exit(126);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(inPipe[0]);
    close(outPipe[1]);
    close(errPipe[1]);
    // With SIGPIPE ignored, writing to a child that closed its input gives an error instead of
    // ending the test process.
    signal(SIGPIPE, SIG_IGN);
    size_t written = 0;
    const std::string& input = options.stdinText;
    if (input.empty()) {
        close(inPipe[1]);
        inPipe[1] = -1;
    } else {
        // Non-blocking writes keep the loop draining output while the child is not reading its
        // input.
        fcntl(inPipe[1], F_SETFL, O_NONBLOCK);
    }
    RunResult result;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
    bool outOpen = true, errOpen = true;
    while (outOpen || errOpen) {
        std::vector<pollfd> fds;
        if (outOpen) fds.push_back({outPipe[0], POLLIN, 0});
        if (errOpen) fds.push_back({errPipe[0], POLLIN, 0});
        if (inPipe[1] >= 0) fds.push_back({inPipe[1], POLLOUT, 0});
        // On timeout the child is killed and the loop left; waitpid below reaps it with status 128
        // + 9.
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            break;
        }
        if (poll(fds.data(), fds.size(), 200) < 0) continue;
        for (const auto& p : fds) {
            if (p.fd == inPipe[1] && (p.revents & (POLLOUT | POLLERR | POLLHUP))) {
                ssize_t n = write(inPipe[1], input.data() + written, input.size() - written);
                if (n > 0) written += size_t(n);
                // A write error drops the rest of the input; closing gives the child end of input.
                if (n < 0 || written == input.size()) {
                    close(inPipe[1]);
                    inPipe[1] = -1;
                }
            } else if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
                char buf[65536];
                ssize_t n = read(p.fd, buf, sizeof buf);
                std::string& target = p.fd == outPipe[0] ? result.out : result.err;
                if (n > 0) {
                    target.append(buf, size_t(n));
                } else {
                    // A zero or failed read marks that stream finished; the loop ends when both
                    // are.
                    if (p.fd == outPipe[0]) outOpen = false; else errOpen = false;
                }
            }
        }
    }
    if (inPipe[1] >= 0) close(inPipe[1]);
    close(outPipe[0]);
    close(errPipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

int unusedLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Binding port 0 makes the system pick a free port, which getsockname reads back before the
    // socket is closed.
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

std::string streamText(FILE* stream) {
    std::fflush(stream);
    // Flushing first puts buffered output in the file before it is read from the start.
    std::rewind(stream);
    std::string all;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, stream)) > 0) all.append(buffer, n);
    std::fseek(stream, 0, SEEK_END);  // what is written next comes after it
    return all;
}

}  // namespace testsupport
