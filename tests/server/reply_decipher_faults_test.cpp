// Encrypted replies that cannot be deciphered: another key, units that are not whole, a pad
// count out of range, a client without a key. Each is a failed request (15), never a payload of
// ciphertext handed on as data.
#include <gtest/gtest.h>

#include "server/api_control.h"
#include "server_test_util.h"
#include "support/request_log.h"
#include "support/sim_process.h"

using namespace servertest;
using testsupport::ScopedEnv;

namespace {

const char kOtherKeyHex[] = "00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF";

Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// An encrypted reply (level 4) announcing `size` payload bytes and `pad` pad bytes, carrying `wire`.
Bytes EncryptedReply(uint32_t size, uint8_t pad, const Bytes& wire) {
    return Concat(ReplyHeader(44 + uint32_t(wire.size()), 0, 0, pad, 4, 0, 0, 0, 0, 0, size, 0), wire);
}

}  // namespace

TEST(ReplyDecipherFaults, UndecipherableRepliesFailWith15) {
    const Bytes plain(33, 'V');  // 33 bytes: one whole unit and 31 pad bytes in the second
    const Bytes sharedKey = EncipherByHand(plain, KeyBytes(kDefaultKeyHex));
    struct Case {
        const char* name;
        const char* clientKey;  // ZEPHAPIKEY of the client; null = default
        Bytes reply;
        uint8_t expected;
    };
    const Case cases[] = {
        {"the shared key", nullptr, EncryptedReply(33, 31, sharedKey), 0},
        {"another key than the client's", nullptr,
         EncryptedReply(33, 31, EncipherByHand(plain, KeyBytes(kOtherKeyHex))), 15},
        {"pad count beyond one unit", nullptr, EncryptedReply(1, 63, sharedKey), 15},
        {"not a whole number of units", nullptr, EncryptedReply(20, 0, Bytes(sharedKey.begin(), sharedKey.begin() + 20)),
         15},
        {"client without a usable key", "not-a-key", EncryptedReply(33, 31, sharedKey), 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv key("ZEPHAPIKEY", c.clientKey ? std::optional<std::string>(c.clientKey) : std::nullopt);
        LogCapture log;
        WirePair wire;
        wire.control.log = &log.program;
        wire.Write(c.reply);
        // ID-Server: its reply's size is not counted in records, so these payloads are within it.
        ZEPH10APIRequest request;
        request.function = 36;
        ZEPH10APIReplyPtr reply = wire.control.Request(wire.control, request);
        EXPECT_EQ(reply->returnCode, c.expected) << log.text();
        if (c.expected == 0) {
            EXPECT_EQ(reply->payload, plain);
        } else {
            EXPECT_TRUE(reply->payload.empty());
            EXPECT_NE(log.text().find("could not be deciphered"), std::string::npos) << log.text();
        }
    }
}

// The emulator enciphers with another key than the program: the run stops with return code 1 at
// the logon and nothing deciphered wrongly reaches the catalogue or the log.
TEST(ReplyDecipherFaults, ServerWithAnotherKeyStopsTheRun) {
    testsupport::TempDir dir;
    std::unique_ptr<testsupport::SimProcess> sim;
    {
        ScopedEnv serverKey("ZEPHAPIKEY", kOtherKeyHex);
        sim = std::make_unique<testsupport::SimProcess>(
            std::vector<std::string>{"--catalogue", testsupport::sourcePath("sim/examples/demo.json"), "--encrypt",
                                     "--request-log", dir.file("requests.jsonl")});
    }
    ASSERT_TRUE(sim->ok()) << sim->errors();
    testsupport::RunResult result = RunProgramAgainst("ZEPH10IRM_Send", *sim, dir);
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_TRUE(LogHas(result.err, "could not be deciphered")) << result.err;
    EXPECT_FALSE(LogHas(result.err, "Last Logon was at")) << result.err;
    EXPECT_FALSE(LogHas(result.err, "Welcome to Server")) << result.err;
    sim->Stop();
    std::vector<std::string> functions;
    for (const auto& r : testsupport::readRequestLog(dir.file("requests.jsonl"))) functions.push_back(r.function);
    EXPECT_EQ(functions, (std::vector<std::string>{"Logon", "ID-Server"}));
}
