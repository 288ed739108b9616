// The emulator for a benchmark: spoolmark-sim from the benchmark's own directory, started with the
// given arguments on a loopback port of its choosing, and stopped with SIGTERM when the object goes.
// Generating a large catalogue takes a while: the address line is awaited for up to two minutes.
#pragma once
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

// The directory of the running program (build/bin), where the other programs are.
inline std::string BenchBinDir() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    path[n] = '\0';
    const std::string self = path;
    return self.substr(0, self.rfind('/'));
}

// The session counts of --sessions ("1,2,4,8"): each from 1 to 16; empty when the text is not such
// a list.
inline std::vector<unsigned> BenchSessionCounts(const char* text) {
    std::vector<unsigned> counts;
    for (const char* p = text; *p;) {
        char* end = nullptr;
        const unsigned long n = std::strtoul(p, &end, 10);
        if (end == p || n < 1 || n > 16) return {};
        counts.push_back(static_cast<unsigned>(n));
        if (*end && *end != ',') return {};
        p = *end == ',' ? end + 1 : end;
    }
    return counts;
}

// The requests a program's log counts in its session statistics ("Queries Completed: 40,123"),
// summed over its sessions.
inline unsigned long BenchRequestsInLog(const std::string& logPath) {
    unsigned long requests = 0;
    std::ifstream logFile(logPath);
    std::string line;
    while (std::getline(logFile, line)) {
        const size_t at = line.find("Queries Completed: ");
        if (at == std::string::npos) continue;
        std::string digits;
        for (char ch : line.substr(at + 19))
            if (ch >= '0' && ch <= '9') digits += ch;
        requests += std::strtoul(digits.c_str(), nullptr, 10);
    }
    return requests;
}

class BenchEmulator {
public:
    explicit BenchEmulator(std::vector<std::string> arguments) {
        const std::string program = BenchBinDir() + "/spoolmark-sim";
        arguments.insert(arguments.begin(), program);
        arguments.push_back("--listen");
        arguments.push_back("127.0.0.1:0");
        int out[2];
        if (pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            std::vector<char*> argv;
            for (std::string& a : arguments) argv.push_back(&a[0]);
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        close(out[1]);
        // The first line is the address "host:port".
        std::string line;
        for (int waited = 0; waited < 1200 && line.find('\n') == std::string::npos; ++waited) {
            struct pollfd p = {out[0], POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char buffer[256];
            const ssize_t got = read(out[0], buffer, sizeof buffer);
            if (got <= 0) break;
            line.append(buffer, static_cast<size_t>(got));
        }
        close(out[0]);
        const size_t end = line.find('\n');
        const size_t colon = line.rfind(':', end);
        if (end == std::string::npos || colon == std::string::npos) return;
        host_ = line.substr(0, colon);
        port_ = line.substr(colon + 1, end - colon - 1);
    }
    ~BenchEmulator() { Stop(); }
    BenchEmulator(const BenchEmulator&) = delete;
    BenchEmulator& operator=(const BenchEmulator&) = delete;

    void Stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    bool ok() const { return pid_ > 0 && !port_.empty(); }
    const std::string& host() const { return host_; }
    const std::string& port() const { return port_; }
    std::string address() const { return host_ + ":" + port_; }

private:
    pid_t pid_ = -1;
    std::string host_, port_;
};
