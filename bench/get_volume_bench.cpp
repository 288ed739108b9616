// Get-Volume round trips over loopback against the emulator, plain and encrypted, compared with a
// minimal blocking echo pair that exchanges frames of the same sizes in the same run.
//
//   build/bin/get_volume_bench [REQUESTS]     (default 100000; spoolmark-sim must be beside it)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_emulator.h"
#include "server/api_control.h"
#include "server/api_logon.h"
#include "server/functions.h"
#include "server/records/volume_key.h"

namespace {

using Clock = std::chrono::steady_clock;

// One run's figures: requests per second, the average request and reply sizes on the wire taken
// from the API's byte counters, and the replies that were not return code 0 with a 300-byte
// payload.
struct Result {
    double perSecond = 0;
    size_t requestBytes = 0, replyBytes = 0;
    unsigned failures = 0;
};

// A logged-on session with an emulator of its own.
struct EmulatorSession {
    std::unique_ptr<BenchEmulator> sim;
    ZEPH10APIControl api;
    std::vector<ZEPH10VolumeKey> keys;
    // Rotating index into keys, kept across runs so each run continues where the previous one
    // stopped; it is taken modulo the key count.
    unsigned next = 0;
};

// Starts an emulator with a generated catalogue of `volumes` volumes (seed 3), connects to it and
// logs on, then builds one key per volume; any failure ends the whole benchmark with status 1.
void OpenSession(EmulatorSession& s, bool encrypt, unsigned volumes) {
    std::vector<std::string> arguments = {"--generate",
                                          "customers=10,media=2,volumes=" + std::to_string(volumes) + ",seed=3"};
    if (encrypt) arguments.push_back("--encrypt");
    s.sim = std::make_unique<BenchEmulator>(arguments);
    if (!s.sim->ok()) {
        std::fprintf(stderr, "spoolmark-sim did not start\n");
        std::exit(1);
    }
    ZEPH10APIControl& api = s.api;
    ZEPH10API_Init(&api);
    unsetenv("ZEPHNOMD5");
    unsetenv("ZEPHUSERINHERIT");
    if (ZEPH10API_Connect(api, "127.0.0.1", s.sim->port().c_str()) != 0 || ZEPH10API_Logon(api, "batch", "spoolmark", 40, nullptr) != 0) {
        std::fprintf(stderr, "logon to the emulator failed\n");
        std::exit(1);
    }
    // The generator spreads volume n over the 20 customer/media pairs in turn.
    std::vector<ZEPH10VolumeKey>& keys = s.keys;
    keys.resize(volumes);
    // Worked example: n = 23 gives n % 20 = 3, so customer C001 (3 / 2), media M001 (3 % 2) and
    // volume V0000023.
    for (unsigned n = 0; n < volumes; ++n) {
        char c[8], m[8], v[16];
        std::snprintf(c, sizeof c, "C%03u", (n % 20) / 2);
        std::snprintf(m, sizeof m, "M%03u", (n % 20) % 2);
        std::snprintf(v, sizeof v, "V%07u", n);
        keys[n].setCustomerId(c);
        keys[n].setMediaId(m);
        keys[n].setVolumeId(v);
    }
}

// The session is closed while the emulator still runs; the emulator is stopped afterwards.
void CloseSession(EmulatorSession& s) {
    ZEPH10API_Close(s.api);
    s.sim->Stop();
}

Result RunGetVolumes(EmulatorSession& s, unsigned requests) {
    Result result;
    ZEPH10APIControl& api = s.api;
    const unsigned volumes = unsigned(s.keys.size());
    // Per-request sizes come from these snapshots: the counter differences are divided by the
    // request count, and unsigned subtraction keeps the difference right even if a 32-bit counter
    // wraps once.
    uint32_t sentBefore = api.bytesSent, receivedBefore = api.bytesReceived;
    auto start = Clock::now();
    for (unsigned i = 0; i < requests; ++i) {
        // With 20,000 keys, the 1,000 warm-up requests use keys 0 to 999 and the first round
        // starts at key 1000.
        const ZEPH10VolumeKey& key = s.keys[s.next++ % volumes];
        ZEPH10APIRequest request;
        request.function = ZEPH10FN_GET_VOLUME;
        request.size = uint32_t(key.size());
        request.payload = key.data();
        ZEPH10APIReplyPtr reply = api.Request(api, request);
        // A failed reply is only counted; the loop goes on, so the timing always covers every
        // request.
        if (reply->returnCode != 0 || reply->payloadSize != 300) ++result.failures;
    }
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    result.perSecond = requests / seconds;
    result.requestBytes = (api.bytesSent - sentBefore) / requests;
    result.replyBytes = (api.bytesReceived - receivedBefore) / requests;
    return result;
}

// The baseline: one blocking request of `requestBytes`, one reply of `replyBytes`, nothing else.
double RunEcho(unsigned requests, size_t requestBytes, size_t replyBytes) {
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    listen(listener, 1);
    int one = 1;
    pid_t pid = fork();
    if (pid == 0) {
        int fd = accept(listener, nullptr, nullptr);
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::vector<char> in(requestBytes), out(replyBytes, 'r');
        for (;;) {
            size_t got = 0;
            while (got < requestBytes) {
                ssize_t n = recv(fd, in.data() + got, requestBytes - got, 0);
                if (n <= 0) _exit(0);
                got += size_t(n);
            }
            if (send(fd, out.data(), out.size(), MSG_NOSIGNAL) != ssize_t(out.size())) _exit(0);
        }
    }
    // The parent's copy of the listener can be closed: the child holds its own, and listen was
    // already called before the fork, so the connect is queued for the child's accept.
    close(listener);
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    std::vector<char> out(requestBytes, 'q'), in(replyBytes);
    auto start = Clock::now();
    for (unsigned i = 0; i < requests; ++i) {
        send(fd, out.data(), out.size(), MSG_NOSIGNAL);
        size_t got = 0;
        while (got < replyBytes) {
            ssize_t n = recv(fd, in.data() + got, replyBytes - got, 0);
            if (n <= 0) break;
            got += size_t(n);
        }
    }
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // Closing the socket makes the child's recv return 0 so it exits, and waitpid then reaps it.
    close(fd);
    int status;
    waitpid(pid, &status, 0);
    return requests / seconds;
}

}  // namespace

int main(int argc, char** argv) {
    // Counts outside 5 to 10,000,000 fall back to the default. perRound is requests / 5, so
    // 100,003 gives 20,000 per round and a printed total of 100,000.
    unsigned requests = argc > 1 ? unsigned(std::strtoul(argv[1], nullptr, 10)) : 100000;
    if (requests < 5 || requests > 10000000) requests = 100000;
    const unsigned volumes = 20000, rounds = 5, perRound = requests / rounds;
    std::printf("Get-Volume round trips over loopback: %u requests per mode in %u rounds, echo baseline in "
                "between; catalogue of %u volumes\n",
                perRound * rounds, rounds, volumes);
    // Rounds alternate between the emulator and the echo pair, so both meet the same load on a
    // shared machine; the best round of each is compared (and the overall means are shown too).
    for (bool encrypt : {false, true}) {
        EmulatorSession session;
        OpenSession(session, encrypt, volumes);
        // The warm-up's measured frame sizes size the echo frames, so the baseline exchanges
        // frames of the same sizes; its failures are counted too.
        Result warm = RunGetVolumes(session, 1000);
        double bestEmulator = 0, bestEcho = 0, sumEmulator = 0, sumEcho = 0;
        unsigned failures = warm.failures;
        for (unsigned r = 0; r < rounds; ++r) {
            Result e = RunGetVolumes(session, perRound);
            failures += e.failures;
            double echo = RunEcho(perRound, warm.requestBytes, warm.replyBytes);
            bestEmulator = e.perSecond > bestEmulator ? e.perSecond : bestEmulator;
            bestEcho = echo > bestEcho ? echo : bestEcho;
            // Seconds per round are summed (count / rate), so the mean is total requests over
            // total time. Rounds at 10,000/s and 20,000/s of 20,000 each take 2 s and 1 s, giving
            // about 13,333/s.
            sumEmulator += perRound / e.perSecond;
            sumEcho += perRound / echo;
        }
        CloseSession(session);
        double meanEmulator = perRound * rounds / sumEmulator, meanEcho = perRound * rounds / sumEcho;
        std::printf("%-9s frames %zu/%zu bytes | best round: emulator %7.0f/s echo %7.0f/s ratio %.2f | "
                    "overall: emulator %7.0f/s echo %7.0f/s ratio %.2f%s\n",
                    encrypt ? "encrypted" : "plain", warm.requestBytes, warm.replyBytes, bestEmulator, bestEcho,
                    bestEmulator / bestEcho, meanEmulator, meanEcho, meanEmulator / meanEcho,
                    failures ? "  FAILED REQUESTS" : "");
    }
    return 0;
}
