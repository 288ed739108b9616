// Several client connections to one emulator at once, over loopback TCP: a client that connects
// and says nothing holds up no other, delayed replies run side by side, every change of parallel
// sessions reaches the saved catalogue, and the request log keeps whole lines.
#include <arpa/inet.h>
#include <cjson/cJSON.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "server/api_control.h"
#include "server/api_logon.h"
#include "server/functions.h"
#include "server/records/attribute.h"
#include "server/records/volume_key.h"
#include "sim_client.h"
#include "support/sim_process.h"
#include "support/support.h"

using testsupport::ScopedEnv;
using testsupport::SimProcess;
using testsupport::TempDir;

namespace {

using simtest::SecondsSince;
using simtest::RawClient;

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

class SimConcurrency : public ::testing::Test {
protected:
    simtest::PlainClientEnvironment environment;
};

}  // namespace

TEST_F(SimConcurrency, SilentClientHoldsUpNoOther) {
    SimProcess sim({"--catalogue", testsupport::sourcePath("sim/examples/demo.json")});
    ASSERT_TRUE(sim.ok()) << sim.errors();
    int silent = RawClient(sim);
    ASSERT_GE(silent, 0);
    usleep(300000);  // the emulator has accepted the silent connection by now
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(LogonAndGetVolume(sim), 0);
    EXPECT_LT(SecondsSince(start), 2.0);
    close(silent);
}

// With --delay-ms every reply waits, but each connection waits for itself only.
TEST_F(SimConcurrency, DelayedRepliesOfParallelClientsOverlap) {
    SimProcess sim({"--catalogue", testsupport::sourcePath("sim/examples/demo.json"), "--delay-ms", "400"});
    ASSERT_TRUE(sim.ok()) << sim.errors();
    constexpr int kClients = 4;  // three requests each: Logon, ID-Server, Get-Volume
    int codes[kClients];
    auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i) clients.emplace_back([&sim, &codes, i] { codes[i] = LogonAndGetVolume(sim); });
    for (std::thread& t : clients) t.join();
    for (int code : codes) EXPECT_EQ(code, 0);
    // One after another would take 4 x 3 x 0.4 = 4.8 seconds.
    EXPECT_LT(SecondsSince(start), 3.0);
}

// Parallel sessions each set an attribute of their own; the saved catalogue has all of them, and
// the request log has one whole JSON line per request.
TEST_F(SimConcurrency, ChangesOfParallelSessionsAreAllSaved) {
    TempDir dir;
    SimProcess sim({"--catalogue", testsupport::sourcePath("sim/examples/demo.json"), "--save", dir.file("saved.json"),
                    "--request-log", dir.file("requests.jsonl")});
    ASSERT_TRUE(sim.ok()) << sim.errors();
    constexpr int kClients = 6, kPuts = 20;
    int failures[kClients] = {};
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.emplace_back([&sim, &failures, i] {
            ZEPH10APIControl api;
            ZEPH10API_Init(&api);
            if (ZEPH10API_Connect(api, sim.host().c_str(), sim.port().c_str()) != 0 ||
                ZEPH10API_Logon(api, "batch", "spoolmark", 40, nullptr) != 0) {
                failures[i] = kPuts;
                return;
            }
            for (int n = 0; n < kPuts; ++n) {
                ZEPH10AttributeWriteBuffer attribute;
                attribute.setCustomerId("ACME");
                attribute.setMediaId("LTO4");
                attribute.setVolumeId("A00001");
                attribute.setNumber(uint32_t(100 + i));
                attribute.setValue("client " + std::to_string(i) + " put " + std::to_string(n));
                ZEPH10APIRequest request;
                request.function = ZEPH10FN_PUT_ATTRIBUTE;
                request.size = uint32_t(attribute.size());
                request.payload = attribute.data();
                if (api.Request(api, request)->returnCode != 0) ++failures[i];
            }
            ZEPH10API_Close(api);
        });
    }
    for (std::thread& t : clients) t.join();
    for (int f : failures) EXPECT_EQ(f, 0);
    ASSERT_EQ(sim.Stop(), 0) << sim.errors();

    cJSON* saved = cJSON_Parse(testsupport::readFile(dir.file("saved.json")).c_str());
    ASSERT_TRUE(saved);
    std::vector<std::string> values;
    const cJSON* attribute = nullptr;
    cJSON_ArrayForEach(attribute, cJSON_GetObjectItem(saved, "attributes")) {
        int number = cJSON_GetObjectItem(attribute, "number")->valueint;
        if (number >= 100) values.push_back(cJSON_GetObjectItem(attribute, "value")->valuestring);
    }
    cJSON_Delete(saved);
    std::sort(values.begin(), values.end());
    std::vector<std::string> expected;
    for (int i = 0; i < kClients; ++i) expected.push_back("client " + std::to_string(i) + " put " + std::to_string(kPuts - 1));
    EXPECT_EQ(values, expected);

    std::vector<std::string> lines = testsupport::lines(testsupport::readFile(dir.file("requests.jsonl")));
    EXPECT_EQ(lines.size(), size_t(kClients * (2 + kPuts)));
    for (const std::string& line : lines) {
        cJSON* json = cJSON_Parse(line.c_str());
        EXPECT_TRUE(json) << line;
        cJSON_Delete(json);
    }
}
