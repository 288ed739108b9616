// The function table (server/functions.h) walked row by row against the emulator over loopback
// TCP: every function's request, built from its row by ZEPH10Function_Request, is taken; the same
// request with a payload of another size or with flags its row does not give is answered with
// 14 ("Invalid argument length"), as the table says the emulator checks.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "server/api_control.h"
#include "server/api_logon.h"
#include "server/functions.h"
#include "server/records/request_payloads.h"
#include "support/sim_process.h"
#include "support/support.h"

using testsupport::ScopedEnv;
using testsupport::SimProcess;

namespace {

constexpr uint8_t kInvalidLength = 14;
constexpr uint8_t kUnknownCommand = 1;

class SimFunctionTable : public ::testing::Test {
protected:
    void SetUp() override {
        sim = std::make_unique<SimProcess>(
            std::vector<std::string>{"--catalogue", testsupport::sourcePath("sim/examples/demo.json")});
        ASSERT_TRUE(sim->ok()) << sim->errors();
        ZEPH10API_Init(&api);
        ASSERT_EQ(ZEPH10API_Connect(api, sim->host().c_str(), sim->port().c_str()), 0);
        ASSERT_EQ(ZEPH10API_Logon(api, "batch", "spoolmark", 40, nullptr), 0);
    }
    void TearDown() override { ZEPH10API_Close(api); }

    uint8_t Send(const ZEPH10APIRequest& built) {
        ZEPH10APIRequest request = built;
        ZEPH10APIReplyPtr reply = api.Request(api, request);
        // Each probe is judged on its own: a program's session ends at a code of the failure
        // class (server/session_failure.h), which the probes of refused sizes provoke on purpose.
        api.sessionFailure = 0;
        return reply->returnCode;
    }
    // A payload of n bytes that names a customer and media of the catalogue where the layout
    // starts with them (most requests do); the rest zero.
    static std::vector<uint8_t> Payload(size_t n) {
        std::vector<uint8_t> p(n, 0);
        ZEPH10CustomerMediaKey key("ACME", "LTO4");
        for (size_t i = 0; i < n && i < key.size(); ++i) p[i] = key.data()[i];
        return p;
    }

    ScopedEnv noMd5{"ZEPHNOMD5", std::nullopt};
    ScopedEnv inherit{"ZEPHUSERINHERIT", std::nullopt};
    std::unique_ptr<SimProcess> sim;
    ZEPH10APIControl api;
};

}  // namespace

TEST(FunctionRequest, IsBuiltFromItsRow) {
    size_t count = 0;
    const ZEPH10FunctionSpec* rows = ZEPH10Functions(&count);
    for (size_t i = 0; i < count; ++i) {
        const ZEPH10FunctionSpec& f = rows[i];
        const size_t size = f.requestSize == ZEPH10_PAYLOAD_VARIABLE ? 5 : f.requestSize;
        std::vector<uint8_t> payload(size + 1, 0);
        const ZEPH10APIRequest r = ZEPH10Function_Request(f.code, payload.data(), size, 0, 7);
        EXPECT_EQ(r.function, f.code) << f.name;
        EXPECT_EQ(r.flags, f.requestFlags) << f.name;
        EXPECT_EQ(r.optionArgument, 7u) << f.name;
        EXPECT_EQ(r.size, size) << f.name;
        EXPECT_EQ(r.payload, size ? payload.data() : nullptr) << f.name;
        EXPECT_TRUE(ZEPH10Function_Admits(f, r.flags, r.size)) << f.name;
        EXPECT_FALSE(ZEPH10Function_Admits(f, r.flags | 0x1, r.size)) << f.name;
        if (f.requestFlags) EXPECT_FALSE(ZEPH10Function_Admits(f, 0, r.size)) << f.name;
        if (f.requestSize != ZEPH10_PAYLOAD_VARIABLE) EXPECT_FALSE(ZEPH10Function_Admits(f, r.flags, size + 1)) << f.name;
    }
    // List-Volume's volume list argument is the one optional flag.
    const ZEPH10APIRequest volumes = ZEPH10Function_Request(ZEPH10FN_LIST_VOLUME, ZEPH10CustomerMediaKey("A", "B"),
                                                            ZEPH10REQ_VOLUME_LIST, 9);
    EXPECT_EQ(volumes.flags, uint32_t(ZEPH10REQ_LIST | ZEPH10REQ_VOLUME_LIST));
    EXPECT_TRUE(ZEPH10Function_Admits(*ZEPH10Function_Find(ZEPH10FN_LIST_VOLUME), volumes.flags, volumes.size));
    EXPECT_FALSE(ZEPH10Function_Admits(*ZEPH10Function_Find(ZEPH10FN_LIST_MEDIA), ZEPH10REQ_LIST | ZEPH10REQ_VOLUME_LIST, 4));
}

TEST_F(SimFunctionTable, EveryRowIsTakenAndHeldToItsSizeAndFlags) {
    size_t count = 0;
    const ZEPH10FunctionSpec* rows = ZEPH10Functions(&count);
    const ZEPH10FunctionSpec* logon = nullptr;
    for (size_t i = 0; i < count; ++i) {
        const ZEPH10FunctionSpec& f = rows[i];
        if (f.code == ZEPH10FN_LOGON) {  // it ends the session's logon: last
            logon = &f;
            continue;
        }
        const bool variable = f.requestSize == ZEPH10_PAYLOAD_VARIABLE;
        const std::vector<uint8_t> payload = Payload(variable ? 16 : f.requestSize + 1);
        const size_t size = variable ? payload.size() : f.requestSize;

        const uint8_t taken = Send(ZEPH10Function_Request(f.code, payload.data(), size));
        EXPECT_NE(taken, kInvalidLength) << f.name;
        EXPECT_NE(taken, kUnknownCommand) << f.name;

        ZEPH10APIRequest foreignFlag = ZEPH10Function_Request(f.code, payload.data(), size);
        foreignFlag.flags |= 0x1;
        EXPECT_EQ(Send(foreignFlag), kInvalidLength) << f.name;
        if (f.requestFlags) {
            ZEPH10APIRequest missingFlag = ZEPH10Function_Request(f.code, payload.data(), size);
            missingFlag.flags = 0;
            EXPECT_EQ(Send(missingFlag), kInvalidLength) << f.name;
        }
        if (!variable) {
            EXPECT_EQ(Send(ZEPH10Function_Request(f.code, payload.data(), size + 1)), kInvalidLength) << f.name;
            if (size) EXPECT_EQ(Send(ZEPH10Function_Request(f.code, payload.data(), size - 1)), kInvalidLength) << f.name;
        }
    }
    ASSERT_NE(logon, nullptr);
    const std::vector<uint8_t> payload(logon->requestSize + 1, 0);
    EXPECT_EQ(Send(ZEPH10Function_Request(logon->code, payload.data(), logon->requestSize + 1)), kInvalidLength);
    ZEPH10APIRequest foreignFlag = ZEPH10Function_Request(logon->code, payload.data(), logon->requestSize);
    foreignFlag.flags |= 0x1;
    EXPECT_EQ(Send(foreignFlag), kInvalidLength);
    // A Logon of the right size and flags that names no user: refused as an authorization failure.
    EXPECT_EQ(Send(ZEPH10Function_Request(logon->code, payload.data(), logon->requestSize)), 23);
}

TEST_F(SimFunctionTable, AFunctionWithoutARowIsUnknown) {
    EXPECT_EQ(Send(ZEPH10Function_Request(2)), kUnknownCommand);  // Get-Customer: no program issues it
}
