// Whole-program benchmark of ZEPH10IRM_Reconcile against the emulator holding a generated catalogue
// of 200,000 volumes (10 customers x 2 media; customer C00n carries Iron Mountain account 10000n).
//
//   build/bin/reconcile_bench [LINES] [--encrypt] [--delay-ms D] [--sessions 1,2,4,8]
//                                   (default 200000 lines; spoolmark-sim and the program beside it)
//
// The inventory names every volume of the catalogue once under its customer's account; every tenth
// line has an out date after its in date (returned, not listed). Each listed line costs one
// Get-GenericVolume. Figures: wall time, lines per second, requests sent (the program's session
// statistics), peak resident size of the program, and the round-trip floor: the same number of
// Get-GenericVolume requests sent back to back by a bare client on the same emulator, with the
// ratio of the two.
//
// With --sessions the program runs once per session count (-j N) against the emulator holding
// every reply D milliseconds (--delay-ms, a distant server): wall, requests, peak resident size per
// N, the ratios of wall to the first count's wall and to (that wall) / N, and whether the scan file equals the
// first run's byte for byte (creation line aside).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench_emulator.h"
#include "server/api_control.h"
#include "server/api_logon.h"
#include "server/functions.h"
#include "server/records/request_payloads.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned kCustomers = 10, kMedia = 2;

// One inventory line in the columns the program reads.
std::string InventoryLine(unsigned long n) {
    std::string line(230, ' ');
    const unsigned long pair = n % (kCustomers * kMedia);
    char text[32];
    std::snprintf(text, sizeof text, "%06lu", 100000 + pair / kMedia);
    line.replace(0, 6, text);
    std::snprintf(text, sizeof text, "V%07lu", n);
    line.replace(7, std::strlen(text), text);
    line.replace(28, 4, "LTO7");
    line.replace(37, 18, "WEEKLY FULL BACKUP");
    line.replace(163, 8, "03022025");
    if (n % 10 == 9) line.replace(209, 8, "24022025");
    line.replace(220, 6, "DETAIL");
    return line + "\n";
}

double RoundTripFloor(const BenchEmulator& sim, unsigned long requests) {
    ZEPH10APIControl api;
    ZEPH10API_Init(&api);
    if (ZEPH10API_Connect(api, sim.host().c_str(), sim.port().c_str()) != 0) return -1;
    if (ZEPH10API_Logon(api, "batch", "spoolmark", 40, nullptr) != 0) return -1;
    ZEPH10GenericVolumeRequest payload("C000", "V0000000");
    auto start = Clock::now();
    for (unsigned long i = 0; i < requests; ++i) {
        ZEPH10APIRequest request;
        request.function = ZEPH10FN_GET_GENERIC_VOLUME;
        request.size = static_cast<uint32_t>(payload.size());
        request.payload = payload.data();
        ZEPH10APIReplyPtr reply = api.Request(api, request);
        if (!reply || reply->returnCode != 0) return -1;
    }
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ZEPH10API_Close(api);
    return seconds;
}

}  // namespace

namespace {

struct ProgramRun {
    int rc = -1;
    double seconds = 0;
    unsigned long requests = 0, resolved = 0;
    long peakKiB = 0;
    std::string scan;  // without the creation line
};

// Runs the program on the inventory with -j sessions; the figures from its log and output.
ProgramRun RunProgram(const std::string& inventory, const std::string& scan, const std::string& log,
                      const std::string& logon, unsigned sessions) {
    const std::string program = BenchBinDir() + "/ZEPH10IRM_Reconcile";
    const std::string count = std::to_string(sessions);
    ProgramRun run;
    auto start = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(open(inventory.c_str(), O_RDONLY), 0);
        dup2(open(scan.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
        dup2(open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
        setenv("ZEPHPROGRESSDISABLE", "1", 1);
        execl(program.c_str(), program.c_str(), "-S", logon.c_str(), "-j", count.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.rc = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.peakKiB = usage.ru_maxrss;

    run.requests = BenchRequestsInLog(log);  // every session's statistics name its requests
    std::ifstream scanFile(scan);
    std::string line;
    while (std::getline(scanFile, line)) {
        if (line.find("# Volume is OK") != std::string::npos) ++run.resolved;
        if (line.rfind("# Creation @", 0) != 0) run.scan += line + "\n";
    }
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    unsigned long lines = 200000;
    bool encrypt = false;
    std::string delay;
    std::vector<unsigned> sessions;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--encrypt") == 0) {
            encrypt = true;
        } else if (std::strcmp(argv[i], "--delay-ms") == 0 && i + 1 < argc) {
            delay = argv[++i];
        } else if (std::strcmp(argv[i], "--sessions") == 0 && i + 1 < argc) {
            sessions = BenchSessionCounts(argv[++i]);
            if (sessions.empty()) {
                std::fprintf(stderr, "--sessions takes counts from 1 to 16 separated by commas\n");
                return 2;
            }
        } else {
            lines = std::strtoul(argv[i], nullptr, 10);
        }
    }
    char dir[] = "/tmp/reconcile-bench-XXXXXX";
    if (!mkdtemp(dir)) return 1;
    const std::string inventory = std::string(dir) + "/inventory.txt", log = std::string(dir) + "/reconcile.log",
                      password = std::string(dir) + "/batch", scan = std::string(dir) + "/inventory.scan";
    {
        std::ofstream f(inventory);
        f << "ACCT   VOLUME SERIAL        MEDIA\n";
        for (unsigned long n = 0; n < lines; ++n) f << InventoryLine(n);
        std::ofstream(password) << "spoolmark\n";
    }
    std::vector<std::string> arguments = {"--generate", "customers=" + std::to_string(kCustomers) +
                                                           ",media=" + std::to_string(kMedia) +
                                                           ",volumes=" + std::to_string(lines)};
    if (encrypt) arguments.push_back("--encrypt");
    if (!delay.empty()) arguments.insert(arguments.end(), {"--delay-ms", delay});
    BenchEmulator sim(arguments);
    if (!sim.ok()) {
        std::fprintf(stderr, "spoolmark-sim did not start\n");
        return 1;
    }
    const std::string logon = "batch:" + password + "@" + sim.address();

    if (!sessions.empty()) {
        std::printf("ZEPH10IRM_Reconcile, %lu-line inventory, catalogue of %lu volumes, replies held %s ms%s\n", lines,
                    lines, delay.empty() ? "0" : delay.c_str(), encrypt ? ", encrypted session" : "");
        std::printf("  %3s %4s %9s %9s %9s %10s %11s %16s %10s\n", "N", "rc", "wall s", "lines/s", "requests",
                    "peak KiB", "wall/first", "wall/(first/N)", "same scan");
        ProgramRun first;
        for (size_t i = 0; i < sessions.size(); ++i) {
            const ProgramRun run = RunProgram(inventory, scan, log, logon, sessions[i]);
            if (i == 0) first = run;
            const double ideal = first.seconds * sessions[0] / sessions[i];
            std::printf("  %3u %4d %9.2f %9.0f %9lu %10ld %11.2f %16.2f %10s\n", sessions[i], run.rc, run.seconds,
                        lines / run.seconds, run.requests, run.peakKiB, run.seconds / first.seconds, run.seconds / ideal,
                        run.scan == first.scan ? "yes" : "NO");
            std::fflush(stdout);
        }
        sim.Stop();
    } else {
        const ProgramRun run = RunProgram(inventory, scan, log, logon, 1);
        const double floor = RoundTripFloor(sim, run.requests);
        sim.Stop();
        std::printf("ZEPH10IRM_Reconcile, %lu-line inventory, catalogue of %lu volumes%s\n", lines, lines,
                    encrypt ? ", encrypted session" : "");
        std::printf("  return code          %d\n", run.rc);
        std::printf("  wall time            %.2f s (%.0f lines/s)\n", run.seconds, lines / run.seconds);
        std::printf("  requests sent        %lu\n", run.requests);
        std::printf("  volumes resolved     %lu\n", run.resolved);
        std::printf("  round-trip floor     %.2f s for the same number of Get-GenericVolume requests\n", floor);
        std::printf("  wall / floor         %.2f\n", floor > 0 ? run.seconds / floor : 0.0);
        std::printf("  peak resident size   %ld KiB\n", run.peakKiB);
    }
    unlink(inventory.c_str());
    unlink(log.c_str());
    unlink(password.c_str());
    unlink(scan.c_str());
    rmdir(dir);
    return 0;
}
