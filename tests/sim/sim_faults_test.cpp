// Fault injection of the emulator as the client meets it over loopback TCP: a reply cut short, a
// reply frame length of 43, a chosen return code, a delay; and the request log.
#include <gtest/gtest.h>

#include <chrono>

#include "server/api_control.h"
#include "server/api_logon.h"
#include "sim_client.h"
#include "sim_server.h"
#include "support/sim_process.h"
#include "support/support.h"

using testsupport::ScopedEnv;
using testsupport::SimProcess;
using testsupport::TempDir;

namespace {

// Logs on (Logon and ID-Server are never faulted below) and sends one Get-Volume.
uint8_t GetVolumeThrough(const std::vector<std::string>& faults, double* seconds = nullptr) {
    std::vector<std::string> args = {"--catalogue", testsupport::sourcePath("sim/examples/demo.json")};
    args.insert(args.end(), faults.begin(), faults.end());
    SimProcess sim(args);
    if (!sim.ok()) return 255;
    ZEPH10APIControl api;
    ZEPH10API_Init(&api);
    if (ZEPH10API_Connect(api, sim.host().c_str(), sim.port().c_str()) != 0) return 254;
    if (ZEPH10API_Logon(api, "batch", "spoolmark", 40, nullptr) != 0) return 253;
    auto start = std::chrono::steady_clock::now();
    ZEPH10APIReplyPtr reply = simtest::GetDemoVolume(api);
    if (seconds) *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ZEPH10API_Close(api);
    return reply->returnCode;
}

}  // namespace

TEST(SimFaults, InjectedFaultsReachTheClient) {
    ScopedEnv noMd5{"ZEPHNOMD5", std::nullopt};
    ScopedEnv inherit{"ZEPHUSERINHERIT", std::nullopt};
    struct Case {
        std::vector<std::string> args;
        uint8_t code;
    };
    std::vector<Case> cases = {
        {{}, 0},
        {{"--fault-close-after", "2:Get-Volume"}, 15},
        {{"--fault-close-after", "60:12"}, 15},
        {{"--fault-frame-length", "43:Get-Volume"}, 15},
        {{"--fault-return", "44:Get-Volume"}, 44},
        // Only the nth request of the function: the one Get-Volume here is the first.
        {{"--fault-return", "44:Get-Volume:1"}, 44},
        {{"--fault-return", "44:Get-Volume:2"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "none" : c.args[0] + " " + c.args[1]);
        EXPECT_EQ(GetVolumeThrough(c.args), c.code);
    }
    double seconds = 0;
    EXPECT_EQ(GetVolumeThrough({"--delay-ms", "300"}, &seconds), 0);
    EXPECT_GE(seconds, 0.29);
}

// A delay given with a function holds back the replies to that function only (the Logon and
// ID-Server replies before the Get-Volume are not timed here, so a delay on them shows as none).
TEST(SimFaults, DelayOfOneFunction) {
    ScopedEnv noMd5{"ZEPHNOMD5", std::nullopt};
    ScopedEnv inherit{"ZEPHUSERINHERIT", std::nullopt};
    struct Case {
        std::string delay;
        bool delayed;
    };
    for (const Case& c : {Case{"600:Get-Volume", true}, Case{"600:12", true}, Case{"600:List-Volume", false},
                          Case{"600:Logon", false}}) {
        SCOPED_TRACE(c.delay);
        double seconds = 0;
        EXPECT_EQ(GetVolumeThrough({"--delay-ms", c.delay}, &seconds), 0);
        if (c.delayed)
            EXPECT_GE(seconds, 0.59);
        else
            EXPECT_LT(seconds, 0.5);
    }
}

TEST(SimFaults, DelayOptionNamesAKnownFunction) {
    struct Case {
        const char* value;
        unsigned milliseconds;
        int function;  // -1: every function; -2: the option is refused
    };
    for (const Case& c : {Case{"250", 250, -1}, Case{"250:Get-Volume", 250, 12}, Case{"250:13", 250, 13},
                          Case{"250:No-Such-Function", 0, -2}, Case{"x:Get-Volume", 0, -2},
                          Case{"600001:Get-Volume", 0, -2}}) {
        SCOPED_TRACE(c.value);
        std::vector<std::string> args = {"spoolmark-sim", "--catalogue", "demo.json", "--delay-ms", c.value};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(&a[0]);
        sim::Options options;
        const std::string error = sim::ParseOptions(static_cast<int>(argv.size()), argv.data(), options);
        if (c.function == -2) {
            EXPECT_NE(error.find("--delay-ms"), std::string::npos) << error;
            continue;
        }
        EXPECT_EQ(error, "");
        EXPECT_EQ(options.delayMs, c.milliseconds);
        EXPECT_EQ(options.delayFunction, c.function);
    }
}
