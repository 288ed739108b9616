// Clients that misbehave on purpose must not bring the emulator down or starve the clients that
// behave: connections beyond --max-connections are closed at once, a silent or trickling
// connection is closed after --idle-timeout, and frames that announce far more than they carry
// cost the bytes that came, not the bytes announced. All over loopback TCP against the emulator
// process, whose memory is read from /proc.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "server/api_control.h"
#include "server/api_logon.h"
#include "sim_client.h"
#include "support/sim_process.h"
#include "support/support.h"

using testsupport::ScopedEnv;
using testsupport::SimProcess;

namespace {

using simtest::RawClient;
using simtest::SecondsSince;

// Whether the emulator closed the connection within `seconds` (the client reads end of stream
// or a reset).
bool ClosedWithin(int fd, double seconds) {
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, int(seconds * 1000)) <= 0) return false;
    char byte;
    return recv(fd, &byte, 1, MSG_DONTWAIT) <= 0;
}

// Logs on and asks for one volume; the return code of the Get-Volume (or of the step that failed).
int LogonAndGetVolume(const SimProcess& sim) {
    ZEPH10APIControl api;
    ZEPH10API_Init(&api);
    int code = ZEPH10API_Connect(api, sim.host().c_str(), sim.port().c_str());
    if (code == 0) code = ZEPH10API_Logon(api, "batch", "spoolmark", 40, nullptr);
    if (code == 0) code = simtest::GetDemoVolume(api)->returnCode;
    ZEPH10API_Close(api);
    return code;
}

// A figure of /proc/PID/status in kilobytes ("VmRSS:" resident memory, "VmSize:" address
// space), 0 when unreadable.
long StatusKilobytes(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(field.size()));
    return 0;
}

long ResidentKilobytes(pid_t pid) { return StatusKilobytes(pid, "VmRSS:"); }

// A request header announcing a frame of `length` bytes (function Get-Volume, nothing else set).
std::vector<uint8_t> AnnouncingHeader(uint32_t length) {
    std::vector<uint8_t> h(28, 0);
    h[0] = uint8_t(length >> 24);
    h[1] = uint8_t(length >> 16);
    h[2] = uint8_t(length >> 8);
    h[3] = uint8_t(length);
    h[4] = 12;
    h[6] = 100;
    h[7] = 3;
    return h;
}

std::string Demo() { return testsupport::sourcePath("sim/examples/demo.json"); }

class SimConnectionLimits : public ::testing::Test {
protected:
    simtest::PlainClientEnvironment environment;
};

}  // namespace

// Four slots, each taken by an idle connection: the fifth connection is closed at once and the
// emulator says why; once a slot is free again a real client is served in full.
TEST_F(SimConnectionLimits, ConnectionBeyondTheLimitIsClosedAndTheEmulatorServesOn) {
    SimProcess sim({"--catalogue", Demo(), "--max-connections", "4", "--idle-timeout", "0"});
    ASSERT_TRUE(sim.ok()) << sim.errors();
    std::vector<int> idle;
    for (int i = 0; i < 4; ++i) {
        idle.push_back(RawClient(sim));
        ASSERT_GE(idle.back(), 0);
    }
    usleep(300000);  // all four accepted by now
    int extra = RawClient(sim);
    ASSERT_GE(extra, 0);
    EXPECT_TRUE(ClosedWithin(extra, 2.0));
    close(extra);
    for (int fd : idle) EXPECT_FALSE(ClosedWithin(fd, 0.05));  // the idle ones are still held

    close(idle.back());
    idle.pop_back();
    // The freed slot is taken back by the accept loop within a fraction of a second.
    int code = -1;
    for (int attempt = 0; attempt < 20 && code != 0; ++attempt) {
        code = LogonAndGetVolume(sim);
        if (code != 0) usleep(100000);
    }
    EXPECT_EQ(code, 0) << sim.errors();
    for (int fd : idle) close(fd);
    EXPECT_EQ(sim.Stop(), 0);
    EXPECT_NE(sim.errors().find("4 connections are open; closing the one from 127.0.0.1"), std::string::npos)
        << sim.errors();
}

// A connection on which no whole request arrives within the idle time-out is closed: silent, or
// sending a header a byte at a time. A session that pauses between requests for less is served.
TEST_F(SimConnectionLimits, IdleTimeOutClosesASilentOrTricklingConnection) {
    SimProcess sim({"--catalogue", Demo(), "--idle-timeout", "1"});
    ASSERT_TRUE(sim.ok()) << sim.errors();
    struct Case {
        const char* name;
        bool trickle;
    };
    const Case cases[] = {{"silent", false}, {"a header byte every 0.2 s", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int fd = RawClient(sim);
        ASSERT_GE(fd, 0);
        auto start = std::chrono::steady_clock::now();
        bool closed = false;
        std::vector<uint8_t> header = AnnouncingHeader(40);
        for (size_t i = 0; i < 20 && !closed; ++i) {  // at most 4 seconds
            if (c.trickle && i < header.size()) (void)!send(fd, &header[i], 1, MSG_NOSIGNAL);
            closed = ClosedWithin(fd, 0.2);
        }
        double seconds = SecondsSince(start);
        EXPECT_TRUE(closed);
        EXPECT_GE(seconds, 0.8);
        EXPECT_LT(seconds, 2.5);
        close(fd);
    }

    ZEPH10APIControl api;
    ZEPH10API_Init(&api);
    ASSERT_EQ(ZEPH10API_Connect(api, sim.host().c_str(), sim.port().c_str()), 0);
    ASSERT_EQ(ZEPH10API_Logon(api, "batch", "spoolmark", 40, nullptr), 0);
    for (int i = 0; i < 3; ++i) {
        usleep(500000);  // pauses shorter than the time-out, longer than it all together
        EXPECT_EQ(simtest::GetDemoVolume(api)->returnCode, 0);
    }
    ZEPH10API_Close(api);
    EXPECT_EQ(sim.Stop(), 0);
    EXPECT_NE(sim.errors().find("no whole request from 127.0.0.1 within 1 seconds; closing"), std::string::npos)
        << sim.errors();
}

// Twenty connections each announce a 16 MiB frame, send a kilobyte of it and wait: the emulator
// holds what came, not what was announced, and still serves a real client.
TEST_F(SimConnectionLimits, FramesAnnouncingMoreThanTheyCarryTakeNoMemory) {
    SimProcess sim({"--catalogue", Demo()});
    ASSERT_TRUE(sim.ok()) << sim.errors();
    ASSERT_EQ(LogonAndGetVolume(sim), 0);
    long before = ResidentKilobytes(sim.pid());
    ASSERT_GT(before, 0);
    constexpr int kClients = 20;
    std::vector<int> clients;
    std::vector<uint8_t> frame = AnnouncingHeader(16u << 20);
    frame.resize(28 + 1024, 'x');
    for (int i = 0; i < kClients; ++i) {
        int fd = RawClient(sim);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(send(fd, frame.data(), frame.size(), MSG_NOSIGNAL), ssize_t(frame.size()));
        clients.push_back(fd);
    }
    usleep(500000);  // every connection has read its kilobyte by now
    long after = ResidentKilobytes(sim.pid());
    RecordProperty("resident_growth_kB", std::to_string(after - before));
    // A buffer of the announced size per connection would be 320 MiB; threads and read buffers
    // of twenty connections are a few megabytes.
    EXPECT_LT(after - before, 32 * 1024) << "before " << before << " kB, after " << after << " kB";
    EXPECT_EQ(LogonAndGetVolume(sim), 0);
    for (int fd : clients) close(fd);
    EXPECT_EQ(sim.Stop(), 0);
}

// A connection for which no thread can be started is closed, and the emulator serves on. The
// emulator's address space is limited (from outside, by prlimit) to its size plus room for about
// two thread stacks, so most of eight silent connections get no thread.
TEST_F(SimConnectionLimits, ConnectionWithoutAThreadIsClosedAndTheEmulatorServesOn) {
    SimProcess sim({"--catalogue", Demo(), "--idle-timeout", "0"});
    ASSERT_TRUE(sim.ok()) << sim.errors();
    long size = StatusKilobytes(sim.pid(), "VmSize:");
    ASSERT_GT(size, 0);
    rlimit limit;
    limit.rlim_cur = limit.rlim_max = rlim_t(size + 20 * 1024) * 1024;
    ASSERT_EQ(prlimit(sim.pid(), RLIMIT_AS, &limit, nullptr), 0);
    std::vector<int> silent;
    for (int i = 0; i < 8; ++i) {
        silent.push_back(RawClient(sim));
        ASSERT_GE(silent.back(), 0);
    }
    usleep(300000);
    int closed = 0;
    for (int fd : silent) closed += ClosedWithin(fd, 0.2) ? 1 : 0;
    EXPECT_GE(closed, 1);
    for (int fd : silent) close(fd);
    int code = -1;
    for (int attempt = 0; attempt < 20 && code != 0; ++attempt) {
        code = LogonAndGetVolume(sim);
        if (code != 0) usleep(100000);
    }
    EXPECT_EQ(code, 0) << sim.errors();
    EXPECT_EQ(sim.Stop(), 0) << sim.errors();
    EXPECT_NE(sim.errors().find("cannot serve the connection from 127.0.0.1"), std::string::npos) << sim.errors();
}
