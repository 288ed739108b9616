// A walk over a large generated catalogue: the emulator (spoolmark-sim --generate) serves 50
// customers with 4 media each and 200,000 volumes; the traversal lists everything and its volume
// sub-routine looks up, for every volume, attribute 0 and the target repository in the caches.
// Prints the requests by function (the caches must send one list per key change), volumes per
// second, the client's CPU seconds and its peak memory.
//
//   traversal_walk_bench [customers media volumes]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "bench_emulator.h"
#include "runtime/program.h"
#include "server/api_control.h"
#include "server/api_logon.h"
#include "server/code_tables.h"
#include "volumes/traversal.h"

namespace {

struct Counts {
    unsigned long volumes = 0;
    unsigned long described = 0;
    unsigned long repositoriesFound = 0;
};

double CpuSeconds() {
    struct rusage u = {};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    unsigned long customers = 50, media = 4, volumes = 200000;
    if (argc == 4) {
        customers = std::strtoul(argv[1], nullptr, 10);
        media = std::strtoul(argv[2], nullptr, 10);
        volumes = std::strtoul(argv[3], nullptr, 10);
    }
    const std::string generate = "customers=" + std::to_string(customers) + ",media=" + std::to_string(media) +
                                 ",volumes=" + std::to_string(volumes);
    BenchEmulator emulator({"--generate", generate});
    if (!emulator.ok()) {
        std::fprintf(stderr, "traversal_walk_bench: the emulator did not start\n");
        return 1;
    }

    OBQProgram program;
    FILE* sink = std::fopen("/dev/null", "w");
    program.output = sink;
    program.flags |= OBQPROG_NOTCONSOLE | OBQPROG_NOCOLOR;
    program.prefix = "ZBT";
    OBQProgram_SetCurrent(&program);

    ZEPH10APIControl api;
    ZEPH10API_Init(&api);
    api.log = &program;
    if (ZEPH10API_Connect(api, emulator.host().c_str(), emulator.port().c_str()) != 0 ||
        ZEPH10API_Logon(api, "batch", "spoolmark", 40, nullptr) != 0) {
        std::fprintf(stderr, "traversal_walk_bench: cannot log on to the emulator\n");
        return 1;
    }

    // Every request the walk sends, by function.
    std::map<unsigned, unsigned long> requests;
    std::map<unsigned, double> requestSeconds;  // wall time until the reply was in, by function
    auto send = api.Request;
    api.Request = [&requests, &requestSeconds, send](ZEPH10APIControl& control, ZEPH10APIRequest& request) {
        ++requests[request.function];
        const auto sent = std::chrono::steady_clock::now();
        ZEPH10APIReplyPtr reply = send(control, request);
        requestSeconds[request.function] += std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
        return reply;
    };

    Counts counts;
    ZEPH10Traversal t;
    ZEPH10Traversal_Init(t, api);
    t.userContext = &counts;
    t.VolumeSubroutine = [](ZEPH10Traversal& t) {
        Counts& c = *t.Context<Counts>();
        ++c.volumes;
        const char* customerId = t.currentCustomer->Field(ZEPH10CustomerRecord::kCustomerId);
        const char* mediaId = t.currentMedia->Field(ZEPH10MediaRecord::kMediaId);
        if (ZEPH10AttributeCache* description = t.AttributeControl(0))
            if (ZEPH10AttributeCache_FindByVolume(*description, customerId, mediaId, t.currentVolume->volumeIdField(), 0))
                ++c.described;
        if (ZEPH10RepositoryCache_Find(t.repositoryCache, customerId, mediaId, t.currentVolume->targetRepositoryField()))
            ++c.repositoriesFound;
        return 1;
    };

    const double cpuBefore = CpuSeconds();
    const auto started = std::chrono::steady_clock::now();
    const int walked = ZEPH10Traversal_Run(t);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const double cpu = CpuSeconds() - cpuBefore;
    ZEPH10Traversal_Close(t);
    api.Request = send;
    ZEPH10API_Close(api);
    OBQProgram_SetCurrent(nullptr);
    program.output = stderr;
    std::fclose(sink);

    struct rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    unsigned long total = 0;
    std::printf("Catalogue: %s (run %s)\n", generate.c_str(), walked ? "walked" : "FAILED");
    std::printf("Volumes visited: %lu (attribute 0 found for %lu, target repository found for %lu)\n", counts.volumes,
                counts.described, counts.repositoriesFound);
    std::printf("Requests of the walk by function:\n");
    for (const auto& [function, n] : requests) {
        char name[ZEPH10_CODE_TEXT_SIZE];
        std::printf("  %-24s %8lu  %9.3f s waiting for replies\n", ZEPH10API_FunctionName(function, name), n,
                    requestSeconds[function]);
        total += n;
    }
    const unsigned long pairs = customers * media;
    // One List-Customer, one List-Media per customer, and per media one List-Volume, one
    // List-Attributes and one List-Repository; the attribute types once per customer.
    const unsigned long minimum = 1 + customers + 3 * pairs + customers;
    std::printf("  %-24s %8lu (minimum the caches allow: %lu)\n", "total", total, minimum);
    double waiting = 0;
    for (const auto& entry : requestSeconds) waiting += entry.second;
    std::printf("Wall seconds: %.3f, of which waiting for the emulator's replies: %.3f\n", seconds, waiting);
    std::printf("Volumes per second: %.0f\n", seconds > 0 ? static_cast<double>(counts.volumes) / seconds : 0.0);
    std::printf("Client CPU seconds: %.3f\n", cpu);
    std::printf("Client peak memory: %ld KB\n", usage.ru_maxrss);
    return walked && total == minimum ? 0 : 1;
}
