// The emulator's request log never holds a password: the Logon's digest field and its plain
// password text are masked, in digest mode and in plain-password mode alike.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "server/api_control.h"
#include "server/api_logon.h"
#include "support/request_log.h"
#include "support/sim_process.h"
#include "support/support.h"

using testsupport::ScopedEnv;
using testsupport::SimProcess;
using testsupport::TempDir;
using Bytes = std::vector<uint8_t>;

namespace {

// Lowercase hex, two digits a byte: {0xAB, 0x01} gives "ab01".
std::string Hex(const Bytes& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// The 16-byte MD5 digest of the text, computed through OpenSSL's EVP_Digest.
Bytes Md5(const std::string& text) {
    Bytes d(16);
    unsigned n = 0;
    EVP_Digest(text.data(), text.size(), d.data(), &n, EVP_md5(), nullptr);
    return d;
}

}  // namespace

// Logs on once per mode against an emulator that writes a request log, stops it so the log is
// complete, then searches the raw log text and checks the decoded Logon payload field by field.
TEST(SimRequestLog, LogonPasswordFieldsAreMasked) {
    ScopedEnv inherit("ZEPHUSERINHERIT", std::nullopt);
    ScopedEnv kerberos("ZEPHKERBEROS", std::nullopt);
    struct Case {
        const char* name;
        bool plainText;  // plain-password mode: the plain password field is used (and must be masked)
    };
    const Case cases[] = {{"digest mode", false}, {"plain-password mode", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        SimProcess sim({"--catalogue", testsupport::sourcePath("sim/examples/demo.json"), "--request-log",
                        dir.file("requests.jsonl")});
        ASSERT_TRUE(sim.ok()) << sim.errors();
        ZEPH10APIControl api;
        ZEPH10API_Init(&api);
        // Switches the client to filling the plain-password field instead of only the digest.
        if (c.plainText) api.flags |= ZEPH10API_PLAIN_PASSWORD;
        ASSERT_EQ(ZEPH10API_Connect(api, sim.host().c_str(), sim.port().c_str()), 0);
        ASSERT_EQ(ZEPH10API_Logon(api, "batch", "spoolmark", 40, nullptr), 0);
        ZEPH10API_Close(api);
        sim.Stop();

        std::string text = testsupport::readFile(dir.file("requests.jsonl"));
        // Neither the password's digest nor its bytes may appear as hex anywhere in the log.
        EXPECT_EQ(text.find(Hex(Md5("spoolmark"))), std::string::npos) << text;
        EXPECT_EQ(text.find(Hex(Bytes{'s', 'p', 'o', 'o', 'l', 'm', 'a', 'r', 'k'})), std::string::npos) << text;
        std::vector<testsupport::LoggedRequest> requests = testsupport::readRequestLog(dir.file("requests.jsonl"));
        ASSERT_FALSE(requests.empty());
        const Bytes& logon = requests[0].payload;
        // A 620-byte Logon: user-id at 8–24 stays readable, the 16-byte field at 24–40 is all '*',
        // and the last 256 bytes (364–620) are '*' in plain-password mode and zeros in digest
        // mode.
        ASSERT_EQ(logon.size(), 620u);
        EXPECT_EQ(requests[0].text(8, 16), "batch");  // the user-id stays readable
        EXPECT_EQ(Bytes(logon.begin() + 24, logon.begin() + 40), Bytes(16, '*'));
        EXPECT_EQ(Bytes(logon.begin() + 364, logon.end()), Bytes(256, c.plainText ? '*' : 0));
    }
}
