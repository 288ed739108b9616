// Whole-program benchmarks of ZEPH10IRM_Send and ZEPH10IRM_Sync against the emulator holding a
// generated catalogue of 200,000 volumes (10 customers x 2 media, repositories LIB and VLT).
//
//   build/bin/send_sync_bench [send|sync|order|both|all]    (spoolmark-sim and the programs beside it)
//   build/bin/send_sync_bench sessions [--delay-ms D] [--sessions 1,2,4,8] [--scale K] [--repeat R]
//
// Send: volume filter "C00[0-4].*.*" selects half the catalogue, in which about 20,000 volumes
// are moving between the library and the vault and are requested (Get-Volume + Update-Volume).
// Sync: a 200,000-line inventory naming every volume (grouped by customer and media), with a move
// date, read from standard input.
// Order ("order"): the same 20,000-line inventory (1,000 volumes of each of the 20 customer/media
// pairs) grouped by pair, alternating over the pairs line by line, and shuffled; each on a fresh
// emulator, each compared with the grouped run. Then a second Sync of the grouped inventory on the
// emulator the first one changed, compared with its round-trip floor. These runs stop after phase 1
// (-m above the line count, so rc=1 and "There are insufficient Scan-File items" are expected):
// phase 2 walks the whole catalogue whatever the inventory's order and would hide the difference.
// The outputs of every run are kept in /tmp/send-sync-bench-<name>.{report,log,json} for comparison.
// For each run: wall time, requests sent (the program's session statistics), peak resident size
// of the program, and the round-trip floor: the same number of Get-Volume requests sent
// back to back by a bare client on the same emulator, and the ratio of the two.
//
// Several sessions (-j N) against the emulator holding every reply D milliseconds (a distant
// server; default 5), each run on a fresh emulator with a generated catalogue of 10 customers x 2
// media: Send of the whole catalogue (20,000 volumes, about 2,000 marked); Sync phase 1 alone of a
// 1,000-line inventory whose lines go round the 20 customer/media pairs (-m above the line count
// stops it before phase 2: rc=1 is expected); and the whole Sync of that inventory on a catalogue
// of 4,000 volumes (phase 2 returning what it does not list). Per N: return code, wall, requests,
// peak resident size, wall / first wall, wall / (first wall / N) and whether standard output is
// the first run's byte for byte (the report's production time aside). --scale multiplies the
// catalogues and the inventory (for a loopback run long enough to measure); --repeat runs each
// count R times and reports the fastest (a shared machine's noise).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench_emulator.h"
#include "server/api_control.h"
#include "server/api_logon.h"
#include "server/functions.h"
#include "server/records/volume_key.h"

namespace {

using Clock = std::chrono::steady_clock;

struct ProgramRun {
    int exitCode = -1;
    double seconds = 0;
    long peakKb = 0;
    unsigned long requests = 0;
};

// The runs' change journals (written as a real run writes them, part of its cost) go to a
// directory of the benchmark's own, emptied after each run.
struct BenchJournalDirectory {
    std::string path;
    BenchJournalDirectory() {
        char name[] = "/tmp/send-sync-bench-journals-XXXXXX";
        path = mkdtemp(name) ? name : "/tmp";
    }
    ~BenchJournalDirectory() {
        if (path != "/tmp") rmdir(path.c_str());
    }
};

const std::string& JournalDirectory() {
    static const BenchJournalDirectory directory;
    return directory.path;
}

void RemoveJournals() {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(JournalDirectory(), ignored))
        if (entry.path().filename().string().rfind("ZEPH10IRM_", 0) == 0) std::filesystem::remove(entry.path(), ignored);
}

// Runs a program with stdin from a file (or /dev/null), stdout to a file (or /dev/null) and the
// log to a file.
ProgramRun RunProgram(const std::vector<std::string>& argv, const std::string& stdinPath, const std::string& logPath,
                      const std::string& stdoutPath = "") {
    ProgramRun r;
    JournalDirectory();  // made once, by the benchmark itself, before the child exists
    auto start = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        int in = open(stdinPath.empty() ? "/dev/null" : stdinPath.c_str(), O_RDONLY);
        int out = stdoutPath.empty() ? open("/dev/null", O_WRONLY)
                                     : open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(in, 0);
        dup2(out, 1);
        dup2(log, 2);
        setenv("ZEPHPROGRESSDISABLE", "1", 1);
        setenv("ZEPHJOURNALDIR", JournalDirectory().c_str(), 1);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.peakKb = usage.ru_maxrss;
    r.requests = BenchRequestsInLog(logPath);
    RemoveJournals();
    return r;
}

// Seconds for `requests` Get-Volume round trips by a bare client on a fresh session.
double RoundTripFloor(const BenchEmulator& sim, unsigned long requests) {
    ZEPH10APIControl api;
    ZEPH10API_Init(&api);
    if (ZEPH10API_Connect(api, sim.host().c_str(), sim.port().c_str()) != 0) return -1;
    if (ZEPH10API_Logon(api, "batch", "spoolmark", 40, nullptr) != 0) return -1;
    ZEPH10VolumeKey key("C000", "M000", "V0000000");
    auto start = Clock::now();
    for (unsigned long i = 0; i < requests; ++i) {
        ZEPH10APIRequest request;
        request.function = ZEPH10FN_GET_VOLUME;
        request.size = static_cast<uint32_t>(key.size());
        request.payload = key.data();
        ZEPH10APIReplyPtr reply = api.Request(api, request);
        ZEPH10API_FreeReply(reply);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ZEPH10API_Close(api);
    return seconds;
}

void Report(const char* what, const ProgramRun& run, double floor) {
    std::printf("%s: rc=%d wall=%.2f s requests=%lu (%.0f per second) peak RSS=%.1f MB\n", what, run.exitCode,
                run.seconds, run.requests, run.requests / run.seconds, run.peakKb / 1024.0);
    std::printf("%s: round-trip floor for %lu Get-Volume requests=%.2f s; wall / floor = %.2f\n", what, run.requests,
                floor, floor > 0 ? run.seconds / floor : 0.0);
}

std::string PasswordFile() {
    char path[] = "/tmp/send-sync-bench-pw-XXXXXX";
    int fd = mkstemp(path);
    const char text[] = "spoolmark\n";
    if (fd >= 0) {
        (void)!write(fd, text, sizeof text - 1);
        close(fd);
    }
    return path;
}

void BenchSend() {
    BenchEmulator sim({"--generate", "customers=10,media=2,volumes=200000"});
    const std::string password = PasswordFile();
    const std::string logon = "batch:" + password + "@" + sim.address();
    ProgramRun run = RunProgram({BenchBinDir() + "/ZEPH10IRM_Send", "-S", logon, "-V", "C00[0-4].*.*", "-M"}, "",
                                "/tmp/send-sync-bench-send.log");
    const double floor = RoundTripFloor(sim, run.requests);
    Report("Send (200,000 volumes, half selected)", run, floor);
    sim.Stop();
    unlink(password.c_str());
}

// The CSV inventory definition: customer, media, volume, description, move date.
std::string WriteDefinition() {
    const std::string definition = "/tmp/send-sync-bench.qxidef";
    std::ofstream out(definition);
    out << "SETCSVDELIMITER(\",\");\nEXTRACT(CUSTOMER,1,4,0);\nEXTRACT(MEDIA,2,4,0);\nEXTRACT(VOLUME,3,64,0);\n"
           "EXTRACT(DESCRIPTION,4,256,0);\nEXTRACT(MOVEDATE,5,10,0);\nSETTIMEFORMAT(MOVEDATE,\"%%Y-%%m-%%d\");\n";
    return definition;
}

void BenchSync() {
    // Every generated volume: customer and media follow the generator's round robin.
    const std::string inventory = "/tmp/send-sync-bench-inventory.csv";
    {
        std::ofstream out(inventory);
        char line[128];
        // Grouped by customer and media (the order of the other inventories is measured by "order").
        for (unsigned long i = 0; i < 200000; ++i) {
            const unsigned long pair = i / 10000, n = pair + 20 * (i % 10000);
            std::snprintf(line, sizeof line, "C%03lu,M%03lu,V%07lu,Backup set %lu,2025-03-17\n", pair / 2, pair % 2, n,
                          n % 1000);
            out << line;
        }
    }
    const std::string definition = WriteDefinition();
    BenchEmulator sim({"--generate", "customers=10,media=2,volumes=200000"});
    const std::string password = PasswordFile();
    const std::string logon = "batch:" + password + "@" + sim.address();
    ProgramRun run = RunProgram({BenchBinDir() + "/ZEPH10IRM_Sync", "-S", logon, "-d", definition, "-O", "VLT", "-L", "LIB"},
                                inventory, "/tmp/send-sync-bench-sync.log");
    const double floor = RoundTripFloor(sim, run.requests);
    Report("Sync (200,000-line inventory)", run, floor);
    sim.Stop();
    unlink(password.c_str());
    unlink(inventory.c_str());
    unlink(definition.c_str());
}

// One inventory line of the generated catalogue: volume j of customer/media pair p.
std::string OrderLine(unsigned long pair, unsigned long j) {
    const unsigned long n = pair + 20 * j;
    char line[128];
    std::snprintf(line, sizeof line, "C%03lu,M%03lu,V%07lu,Backup set %lu,2025-03-17\n", pair / 2, pair % 2, n, n % 1000);
    return line;
}

void WriteLines(const std::string& path, const std::vector<std::string>& lines) {
    std::ofstream out(path);
    for (const std::string& line : lines) out << line;
}

struct OrderRun {
    ProgramRun run;
    double floor = 0;
};

// Sync of one inventory on the given emulator; report, log and (at the emulator's stop) catalogue
// land in /tmp/send-sync-bench-<name>.*.
OrderRun RunSync(const BenchEmulator& sim, const std::string& name, const std::string& inventory,
                 const std::string& definition, const std::string& password) {
    const std::string logon = "batch:" + password + "@" + sim.address();
    OrderRun r;
    r.run = RunProgram({BenchBinDir() + "/ZEPH10IRM_Sync", "-S", logon, "-d", definition, "-O", "VLT", "-L", "LIB", "-m", "20001"},
                       inventory, "/tmp/send-sync-bench-" + name + ".log", "/tmp/send-sync-bench-" + name + ".report");
    r.floor = RoundTripFloor(sim, r.run.requests);
    return r;
}

std::vector<std::string> EmulatorArguments(const std::string& name) {
    return {"--generate", "customers=10,media=2,volumes=200000", "--save", "/tmp/send-sync-bench-" + name + ".json"};
}

void ReportAgainst(const char* what, const OrderRun& r, const OrderRun& base) {
    Report(what, r.run, r.floor);
    std::printf("%s: wall / grouped wall = %.2f; requests / grouped requests = %.2f\n", what,
                base.run.seconds > 0 ? r.run.seconds / base.run.seconds : 0.0,
                base.run.requests ? double(r.run.requests) / base.run.requests : 0.0);
}

void BenchOrder() {
    constexpr unsigned long kPairs = 20, kPerPair = 1000;
    std::vector<std::string> grouped, alternating;
    for (unsigned long p = 0; p < kPairs; ++p)
        for (unsigned long j = 0; j < kPerPair; ++j) grouped.push_back(OrderLine(p, j));
    for (unsigned long j = 0; j < kPerPair; ++j)
        for (unsigned long p = 0; p < kPairs; ++p) alternating.push_back(OrderLine(p, j));
    std::vector<std::string> shuffled = grouped;
    std::mt19937 random(20250317);
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    const std::string groupedPath = "/tmp/send-sync-bench-grouped.csv";
    const std::string alternatingPath = "/tmp/send-sync-bench-alternating.csv";
    const std::string shuffledPath = "/tmp/send-sync-bench-shuffled.csv";
    WriteLines(groupedPath, grouped);
    WriteLines(alternatingPath, alternating);
    WriteLines(shuffledPath, shuffled);
    const std::string definition = WriteDefinition();
    const std::string password = PasswordFile();

    OrderRun first, second;
    {
        BenchEmulator sim(EmulatorArguments("grouped"));
        first = RunSync(sim, "grouped", groupedPath, definition, password);
        Report("Sync, 20,000 lines grouped by customer/media", first.run, first.floor);
        second = RunSync(sim, "second", groupedPath, definition, password);
        ReportAgainst("Sync, second run of the grouped inventory", second, first);
    }
    {
        BenchEmulator sim(EmulatorArguments("alternating"));
        ReportAgainst("Sync, 20,000 lines alternating over 20 pairs", RunSync(sim, "alternating", alternatingPath, definition, password), first);
    }
    {
        BenchEmulator sim(EmulatorArguments("shuffled"));
        ReportAgainst("Sync, 20,000 lines shuffled", RunSync(sim, "shuffled", shuffledPath, definition, password), first);
    }
    unlink(password.c_str());
    unlink(definition.c_str());
}

// Standard output without the lines that carry the time of the run.
std::string OutputOf(const std::string& path) {
    std::ifstream in(path);
    std::string line, text;
    while (std::getline(in, line))
        if (line.find("Production Time:") == std::string::npos) text += line + "\n";
    return text;
}

// One program, once per session count, each on a fresh emulator (the fastest of `repeat` runs).
void SessionsTable(const char* title, const std::vector<std::string>& emulator, const std::string& delay,
                   const std::vector<unsigned>& counts, const std::vector<std::string>& programArguments,
                   const std::string& stdinPath, const std::string& password, unsigned repeat) {
    std::printf("%s, replies held %s ms\n", title, delay.c_str());
    std::printf("  %3s %4s %9s %9s %10s %11s %16s %12s\n", "N", "rc", "wall s", "requests", "peak KiB", "wall/first",
                "wall/(first/N)", "same output");
    ProgramRun first;
    std::string firstOutput;
    for (size_t i = 0; i < counts.size(); ++i) {
        ProgramRun best;
        std::string output;
        for (unsigned r = 0; r < repeat; ++r) {
            std::vector<std::string> arguments = emulator;
            arguments.insert(arguments.end(), {"--delay-ms", delay});
            BenchEmulator sim(arguments);
            if (!sim.ok()) {
                std::fprintf(stderr, "spoolmark-sim did not start\n");
                return;
            }
            std::vector<std::string> argv = programArguments;
            argv.insert(argv.begin() + 1,
                        {"-S", "batch:" + password + "@" + sim.address(), "-j", std::to_string(counts[i])});
            const std::string out = "/tmp/send-sync-bench-sessions.out";
            const ProgramRun run = RunProgram(argv, stdinPath, "/tmp/send-sync-bench-sessions.log", out);
            sim.Stop();
            if (r == 0 || run.seconds < best.seconds) best = run;
            output = OutputOf(out);
        }
        if (i == 0) {
            first = best;
            firstOutput = output;
        }
        const double ideal = first.seconds * counts[0] / counts[i];
        std::printf("  %3u %4d %9.2f %9lu %10ld %11.2f %16.2f %12s\n", counts[i], best.exitCode, best.seconds,
                    best.requests, best.peakKb, best.seconds / first.seconds, best.seconds / ideal,
                    output == firstOutput ? "yes" : "NO");
        std::fflush(stdout);
    }
    unlink("/tmp/send-sync-bench-sessions.out");
    unlink("/tmp/send-sync-bench-sessions.log");
}

void BenchSessions(const std::string& delay, const std::vector<unsigned>& counts, unsigned long scale, unsigned repeat) {
    const std::string password = PasswordFile();
    const std::string definition = WriteDefinition();
    const std::string inventory = "/tmp/send-sync-bench-sessions.csv";
    const unsigned long lines = 1000 * scale;
    {
        std::vector<std::string> text;
        for (unsigned long i = 0; i < lines; ++i) text.push_back(OrderLine(i % 20, i / 20));
        WriteLines(inventory, text);
    }
    const std::string big = "customers=10,media=2,volumes=" + std::to_string(20000 * scale);
    const std::string small = "customers=10,media=2,volumes=" + std::to_string(4000 * scale);
    char title[128];
    std::snprintf(title, sizeof title, "ZEPH10IRM_Send, %lu volumes in 20 media", 20000 * scale);
    SessionsTable(title, {"--generate", big}, delay, counts, {BenchBinDir() + "/ZEPH10IRM_Send", "-M"}, "", password,
                  repeat);
    std::snprintf(title, sizeof title, "ZEPH10IRM_Sync phase 1, %lu lines over 20 pairs, %lu volumes", lines,
                  20000 * scale);
    SessionsTable(title, {"--generate", big}, delay, counts,
                  {BenchBinDir() + "/ZEPH10IRM_Sync", "-d", definition, "-O", "VLT", "-L", "LIB", "-m",
                   std::to_string(lines + 1)},
                  inventory, password, repeat);
    std::snprintf(title, sizeof title, "ZEPH10IRM_Sync both phases, %lu lines, %lu volumes", lines, 4000 * scale);
    SessionsTable(title, {"--generate", small}, delay, counts,
                  {BenchBinDir() + "/ZEPH10IRM_Sync", "-d", definition, "-O", "VLT", "-L", "LIB", "-m", "1", "-R", "100"},
                  inventory, password, repeat);
    unlink(password.c_str());
    unlink(definition.c_str());
    unlink(inventory.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    const std::string which = argc > 1 ? argv[1] : "both";
    if (which == "sessions") {
        std::string delay = "5";
        std::vector<unsigned> counts = {1, 2, 4, 8};
        unsigned long scale = 1;
        unsigned repeat = 1;
        for (int i = 2; i < argc; ++i) {
            if (std::strcmp(argv[i], "--delay-ms") == 0 && i + 1 < argc) {
                delay = argv[++i];
            } else if (std::strcmp(argv[i], "--scale") == 0 && i + 1 < argc) {
                scale = std::strtoul(argv[++i], nullptr, 10);
                if (scale < 1 || scale > 100) scale = 1;
            } else if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
                repeat = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
                if (repeat < 1 || repeat > 20) repeat = 1;
            } else if (std::strcmp(argv[i], "--sessions") == 0 && i + 1 < argc) {
                counts = BenchSessionCounts(argv[++i]);
                if (counts.empty()) {
                    std::fprintf(stderr, "--sessions takes counts from 1 to 16 separated by commas\n");
                    return 2;
                }
            } else {
                std::fprintf(stderr, "usage: send_sync_bench sessions [--delay-ms D] [--sessions 1,2,4,8] "
                                     "[--scale K] [--repeat R]\n");
                return 2;
            }
        }
        BenchSessions(delay, counts, scale, repeat);
        return 0;
    }
    if (which == "send" || which == "both" || which == "all") BenchSend();
    if (which == "sync" || which == "both" || which == "all") BenchSync();
    if (which == "order" || which == "all") BenchOrder();
    return 0;
}
