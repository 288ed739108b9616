// Fault injection of the emulator as the client meets it over loopback TCP: a reply cut short, a
// reply frame length of 43, a chosen return code, a delay; and the request log.
#include <gtest/gtest.h>

#include <chrono>

#include "server/api_control.h"
#include "server/functions.h"
#include "server/records/volume_key.h"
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
    if (api.Connect(api, sim.host().c_str(), sim.port().c_str()) != 0) return 254;
    if (api.Logon(api, "batch", "spoolmark", 40, nullptr) != 0) return 253;
    ZEPH10VolumeKey key;
    key.setCustomerId("ACME");
    key.setMediaId("LTO4");
    key.setVolumeId("A00001");
    ZEPH10APIRequest request;
    request.function = ZEPH10FN_GET_VOLUME;
    request.size = uint32_t(key.size());
    request.payload = key.data();
    auto start = std::chrono::steady_clock::now();
    ZEPH10APIReplyPtr reply = api.Request(api, request);
    if (seconds) *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    api.Close(api);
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "none" : c.args[0] + " " + c.args[1]);
        EXPECT_EQ(GetVolumeThrough(c.args), c.code);
    }
    double seconds = 0;
    EXPECT_EQ(GetVolumeThrough({"--delay-ms", "300"}, &seconds), 0);
    EXPECT_GE(seconds, 0.29);
}

TEST(SimFaults, RequestLogHasOneLinePerRequest) {
    ScopedEnv noMd5{"ZEPHNOMD5", std::nullopt};
    TempDir dir;
    SimProcess sim({"--catalogue", testsupport::sourcePath("sim/examples/demo.json"), "--request-log",
                    dir.file("r.jsonl")});
    ASSERT_TRUE(sim.ok());
    ZEPH10APIControl api;
    ZEPH10API_Init(&api);
    ASSERT_EQ(api.Connect(api, sim.host().c_str(), sim.port().c_str()), 0);
    ZEPH10APIRequest request;
    request.function = ZEPH10FN_LIST_VOLUME;
    request.flags = 0x84;
    request.optionArgument = 9;
    const uint8_t key[8] = {'A', 'C', 'M', 'E', 'L', 'T', 'O', '4'};
    request.size = 8;
    request.payload = key;
    EXPECT_EQ(api.Request(api, request)->returnCode, 28);
    api.Close(api);
    sim.Stop();
    std::vector<std::string> lines = testsupport::lines(testsupport::readFile(dir.file("r.jsonl")));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              "{\"function\":\"List-Volume\",\"code\":13,\"flags\":24708,\"option\":9,\"level\":3,\"version\":100,"
              "\"encrypted\":false,\"compressed\":false,\"size\":8,\"payload\":\"41434d454c544f34\"}");
}
