// Logon and session over real loopback TCP against the emulator: digest and plain-password
// logons, refusals, ID-Server, inheritance, encryption, statistics and the trace file.
#include <future>
#include <thread>
#include <arpa/inet.h>
#include <cjson/cJSON.h>
#include <netinet/in.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <regex>

#include "server/api_control.h"
#include "server/api_logon.h"
#include "server/records/volume.h"
#include "server/records/volume_key.h"
#include "support/test_transport.h"
#include "server_test_util.h"
#include "support/request_log.h"
#include "support/sim_process.h"

using namespace servertest;
using testsupport::LoggedRequest;
using testsupport::ScopedEnv;
using testsupport::SimProcess;
using testsupport::TempDir;

namespace {

// Returns the 16-byte MD5 digest of the text; the tests compare it against the password field of
// the Logon payload.
Bytes Md5(const std::string& text) {
    Bytes d(16);
    unsigned n = 0;
    EVP_Digest(text.data(), text.size(), d.data(), &n, EVP_md5(), nullptr);
    return d;
}

// Reads a NUL-terminated text field of at most `width` bytes at `offset`; strnlen stops at
// `width`, so a field filled to its end without a NUL still yields `width` characters.
std::string Field(const Bytes& p, size_t offset, size_t width) {
    return std::string(reinterpret_cast<const char*>(p.data() + offset), strnlen(reinterpret_cast<const char*>(p.data() + offset), width));
}

// Bytes of a payload compressed as the client does it (zlib, level 9).
Bytes Concat(Bytes a, const Bytes& b) {
    // `a` is taken by value, so the caller's bytes are never changed and the copy is returned with
    // `b` appended.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Returns how long the zlib level-9 output of the payload is; the statistics and trace lines
// expect the Logon to be sent at this size, so the same level must be used here.
size_t Compressed(const Bytes& payload) {
    // compressBound gives the worst-case output size, so compress2 always has room and `n` comes
    // back as the real length.
    Bytes out(compressBound(payload.size()));
    uLongf n = out.size();
    compress2(out.data(), &n, payload.data(), payload.size(), 9);
    return n;
}

bool Contains(const std::vector<std::string>& lines, const std::string& wanted) {
    return std::find(lines.begin(), lines.end(), wanted) != lines.end();
}

// An emulator with the demo catalogue and a request log, and a session that can connect to it.
class SessionTest : public ::testing::Test {
protected:
    // `extra` is appended to the emulator's command line, for example `--encrypt`.
    void Start(std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"--catalogue", testsupport::sourcePath("sim/examples/demo.json"),
                                         "--request-log", dir.file("requests.jsonl")};
        args.insert(args.end(), extra.begin(), extra.end());
        sim = std::make_unique<SimProcess>(args);
        ASSERT_TRUE(sim->ok()) << sim->errors();
        ZEPH10API_Init(&api);
        api.log = &log.program;
        // The payloads as the client hands them to the transport: the emulator's request log
        // masks the Logon's password fields, so the bytes sent are checked here.
        api.exchange = [this](ZEPH10APIControl& c, ZEPH10APIRequest& r) {
            // A zero-size request is still recorded, as empty bytes, so that `sent` stays in send
            // order. Then `sent.at(0)` is the Logon and `sent.back()` is the last request.
            sent.push_back(r.size ? Bytes(r.payload, r.payload + r.size) : Bytes());
            return ZEPH10API_Exchange(c, r);
        };
        ASSERT_EQ(ZEPH10API_Connect(api, sim->host().c_str(), sim->port().c_str()), 0) << log.text();
    }
    // Stops the emulator and then reads its request log, so this is called once per test, after
    // the session is done with the emulator.
    std::vector<LoggedRequest> Requests() {
        sim->Stop();
        return testsupport::readRequestLog(dir.file("requests.jsonl"));
    }

    TempDir dir;
    LogCapture log;
    std::unique_ptr<SimProcess> sim;
    ZEPH10APIControl api;
    // Every payload the client handed to the transport, in send order, unmasked.
    std::vector<Bytes> sent;
};

}  // namespace

TEST_F(SessionTest, DigestLogonGreetsWithPreviousLogonAndServerName) {
    // Unsetting both variables makes the client send an MD5 digest and ask for no inheritance,
    // which is what the payload checks below assume.
    ScopedEnv noMd5("ZEPHNOMD5", std::nullopt);
    ScopedEnv inherit("ZEPHUSERINHERIT", std::nullopt);
    Start();
    ASSERT_EQ(ZEPH10API_Logon(api, "batch", "spoolmark", 40, nullptr), 0) << log.text();
    std::vector<std::string> lines = log.lines();
    EXPECT_TRUE(Contains(lines, "ZBT000N Logging on to Spoolmark Server"));
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.rfind("ZBT000N Last Logon was at Not-Set from 127.0.0.1", 0) == 0;
    })) << log.text();
    EXPECT_TRUE(Contains(lines, "ZBT000N Welcome to Server: SPOOLMARK-DEMO"));
    ZEPH10API_Close(api);

    std::vector<LoggedRequest> requests = Requests();
    // A successful logon sends exactly two requests: the Logon, then ID-Server.
    ASSERT_EQ(requests.size(), 2u);
    const LoggedRequest& logon = requests[0];
    EXPECT_EQ(logon.function, "Logon");
    EXPECT_EQ(logon.flags, 0x6080u);
    // The emulator's log masks bytes 24 to 39 with 16 '*'. Every other byte must match what was
    // sent.
    ASSERT_EQ(logon.payload, Concat(Bytes(sent.at(0).begin(), sent.at(0).begin() + 24),
                                    Concat(Bytes(16, '*'), Bytes(sent.at(0).begin() + 40, sent.at(0).end()))));
    const Bytes& payload = sent.at(0);
    // From the field offsets used in these tests: user at 8 (16 wide), password at 24 (16), flag
    // byte at 40, principal at 44 (320) and a second password at 364 (256). 364 + 256 = 620.
    ASSERT_EQ(payload.size(), 620u);
    // The number passed to ZEPH10API_Logon arrives at byte 4.
    EXPECT_EQ(payload[4], 40);
    EXPECT_EQ(payload[5], 0);
    EXPECT_EQ(payload[6], 100);
    EXPECT_EQ(Field(payload, 8, 16), "batch");
    EXPECT_EQ(Bytes(payload.begin() + 24, payload.begin() + 40), Md5("spoolmark"));
    EXPECT_EQ(payload[40], 0);  // no plain-password flag
    // With a user name, no principal and no plain password, every byte from the principal field to
    // the end is zero.
    EXPECT_TRUE(std::all_of(payload.begin() + 44, payload.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(requests[1].function, "ID-Server");

    // The session statistics of the close.
    lines = log.lines();
    EXPECT_TRUE(Contains(lines, "ZBT000N Closing connection to Spoolmark Server"));
    EXPECT_TRUE(Contains(lines, "ZBT000N \tQueries Completed: 2"));
    // The Logon payload is mostly zeros and travels compressed; ID-Server is a bare header.
    EXPECT_TRUE(Contains(lines, "ZBT000N \t       Bytes Sent: " + std::to_string(56 + Compressed(payload)))) << log.text();
    char row[128];
    // The return-code row pads the label to 60 columns and right-aligns the count in 10.
    std::snprintf(row, sizeof row, "ZBT000N %-60s %10s", "Request OK", "2");
    EXPECT_TRUE(Contains(lines, row)) << log.text();
}

TEST_F(SessionTest, RefusedLogonsAnswer23AndStopTheSession) {
    ScopedEnv noMd5("ZEPHNOMD5", std::nullopt);
    Start();
    // Code 23 is the refusal. The log line below tells it apart from a connection failure.
    EXPECT_EQ(ZEPH10API_Logon(api, "batch", "wrong", 40, nullptr), 23);
    EXPECT_TRUE(Contains(log.lines(), "ZBT000W Logon failed: Authorization failure")) << log.text();
    std::vector<LoggedRequest> requests = Requests();
    // Only the Logon reached the emulator, so a refused logon ends the exchange before ID-Server.
    ASSERT_EQ(requests.size(), 1u);  // no ID-Server after a refusal
}

TEST_F(SessionTest, RequestsBeforeLogonAreDenied) {
    Start();
    ZEPH10APIRequest request;
    request.function = 3;
    request.flags = 0x4;
    // No logon has happened on this session, and the emulator answers 28.
    ZEPH10APIReplyPtr reply = api.Request(api, request);
    EXPECT_EQ(reply->returnCode, 28);
}

TEST_F(SessionTest, PlainPasswordModeSendsThePasswordItself) {
    // With ZEPHNOMD5 set, the password travels as text rather than as a digest.
    ScopedEnv noMd5("ZEPHNOMD5", "1");
    Start();
    ASSERT_EQ(ZEPH10API_Logon(api, "operator", "op-secret", 63, nullptr), 0) << log.text();
    // operator's previous logon came from 10.20.30.40 on 1 January 2024.
    const Bytes& p = sent.at(0);
    EXPECT_EQ(p[4], 63);
    // The plain password goes both into the 16-byte digest field and into the 256-byte field at
    // 364. Flag byte 40 becomes 0x20.
    EXPECT_EQ(Field(p, 24, 16), "op-secret");
    EXPECT_EQ(Field(p, 364, 256), "op-secret");
    EXPECT_EQ(p[40], 0x20);
}

TEST_F(SessionTest, HexDigestPasswordTravelsAsItsBytesAndLowerCaseIsHashed) {
    ScopedEnv noMd5("ZEPHNOMD5", std::nullopt);
    Start();
    // Exactly 32 upper-case hex digits are taken as the 16 digest bytes themselves, so the
    // emulator sees the digest it expects.
    EXPECT_EQ(ZEPH10API_Logon(api, "hexuser", "00112233445566778899AABBCCDDEEFF", 40, nullptr), 0) << log.text();
    // The same digits in lower case are hashed like any other password. The digest then differs
    // and the logon is refused with 23.
    EXPECT_EQ(ZEPH10API_Logon(api, "hexuser", "00112233445566778899aabbccddeeff", 40, nullptr), 23);
    // The sends are the first Logon, its ID-Server and the second Logon. `sent.back()` is
    // therefore the refused one.
    ASSERT_GE(sent.size(), 3u);
    Bytes spelled = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    EXPECT_EQ(Bytes(sent[0].begin() + 24, sent[0].begin() + 40), spelled);
    const Bytes& lower = sent.back();
    EXPECT_EQ(Bytes(lower.begin() + 24, lower.begin() + 40), Md5("00112233445566778899aabbccddeeff"));
}

TEST_F(SessionTest, PrincipalTravelsInItsOwnField) {
    ScopedEnv noMd5("ZEPHNOMD5", std::nullopt);
    Start();
    // A user with "@" is sent as a principal: the 16-byte user field stays empty and the name goes
    // into the 320-byte field at 44.
    ASSERT_EQ(ZEPH10API_Logon(api, "jane@EXAMPLE.COM", "principal-secret", 40, nullptr), 0) << log.text();
    // The emulator's log is used here because masking touches only bytes 24 to 39, and the
    // principal field lies outside them.
    Bytes p = Requests().at(0).payload;
    EXPECT_EQ(Field(p, 8, 16), "");
    EXPECT_EQ(Field(p, 44, 320), "jane@EXAMPLE.COM");
}

TEST_F(SessionTest, InheritanceAllowedRefusedAndFailed) {
    ScopedEnv noMd5("ZEPHNOMD5", std::nullopt);
    struct Case {
        const char* user;
        const char* password;
        const char* other;
        int code;
        const char* message;
    };
    // The second case logs on successfully (0) even though the other user refuses inheritance:
    // only the message tells the refusal apart. An unknown user gives 49.
    std::vector<Case> cases = {
        {"batch", "spoolmark", "operator", 0, "ZBT000I This User has now inheritted the access of User-ID: operator"},
        {"operator", "op-secret", "batch", 0, "ZBT000E This user does not allow access inheretence"},
        {"batch", "spoolmark", "nobody", 49, "ZBT000E Failed to inherit the access of User-ID: nobody"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user + std::string(" -> ") + c.other);
        ScopedEnv inherit("ZEPHUSERINHERIT", c.other);
        // Each case starts a fresh emulator and session. Start replaces `sim`, and the one from
        // the previous case was stopped at the end of its iteration.
        Start();
        EXPECT_EQ(ZEPH10API_Logon(api, c.user, c.password, 40, nullptr), c.code);
        EXPECT_TRUE(Contains(log.lines(), c.message)) << log.text();
        ZEPH10API_Close(api);
        sim->Stop();
    }
}

TEST_F(SessionTest, EncryptedSessionCarriesRecordsBothWays) {
    ScopedEnv noMd5("ZEPHNOMD5", std::nullopt);
    ScopedEnv key("ZEPHAPIKEY", std::nullopt);
    // `--encrypt` makes the emulator run an encrypted session. ZEPHAPIKEY is unset so the test
    // does not depend on a key from the environment.
    Start({"--encrypt"});
    ASSERT_EQ(ZEPH10API_Logon(api, "batch", "spoolmark", 40, nullptr), 0) << log.text();
    EXPECT_TRUE(Contains(log.lines(), "ZBT000N Welcome to Server: SPOOLMARK-DEMO"));
    EXPECT_TRUE(api.connectionFlags & ZEPH10API_CONN_ENCRYPTED);

    ZEPH10VolumeKey key18;
    key18.setCustomerId("ACME");
    key18.setMediaId("LTO4");
    key18.setVolumeId("A00001");
    ZEPH10APIRequest request;
    request.function = 12;
    request.size = uint32_t(key18.size());
    // The payload points into `key18`, so `key18` must stay alive until the Request returns.
    request.payload = key18.data();
    ZEPH10APIReplyPtr reply = api.Request(api, request);
    ASSERT_EQ(reply->returnCode, 0);
    // Function 12 answers with a 300-byte volume record, which ZEPH10VolumeBody decodes into its
    // fields.
    ASSERT_EQ(reply->payloadSize, 300u);
    ZEPH10VolumeBody body;
    body.Decode(reply->payload.data(), reply->payload.size());
    EXPECT_EQ(body.currentRepository(), "IRM");
    EXPECT_EQ(body.currentSlot(), 12);

    std::vector<LoggedRequest> requests = Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_FALSE(requests[0].encrypted);  // the first request of a connection is plain
    EXPECT_FALSE(requests[1].encrypted);  // ID-Server has no payload to encrypt
    EXPECT_TRUE(requests[2].encrypted);
    // The emulator logs the payload after deciphering it, so the 18 key bytes appear as they were
    // sent.
    EXPECT_EQ(requests[2].payload, Bytes(key18.data(), key18.data() + 18));
}

TEST_F(SessionTest, TraceFileRecordsTheSession) {
    ScopedEnv noMd5("ZEPHNOMD5", std::nullopt);
    ScopedEnv trace("ZEPHAPILOGDIR", dir.path());
    Start();
    ASSERT_EQ(ZEPH10API_Logon(api, "batch", "spoolmark", 40, nullptr), 0);
    std::string path = api.tracePath;
    ASSERT_FALSE(path.empty());
    // The trace name pads the process id with zeros to six digits. PID 4321 gives
    // ZEPHAPILOG-004321.txt; an id of six or more digits is used as is.
    EXPECT_EQ(path, dir.path() + "/ZEPHAPILOG-" + std::string(6 - std::min<size_t>(6, std::to_string(getpid()).size()), '0') +
                        std::to_string(getpid()) + ".txt");
    ZEPH10API_Close(api);

    std::vector<std::string> lines = testsupport::lines(testsupport::readFile(path));
    // Every trace line starts with a time, "S" and a number, and a right-aligned count before ":
    // ". `texts` keeps what follows the first ": ".
    std::regex stamp(R"(^\d\d:\d\d:\d\d S\d+ +\d+: )");
    std::vector<std::string> texts;
    for (const std::string& l : lines) {
        EXPECT_TRUE(std::regex_search(l, stamp)) << l;
        texts.push_back(l.substr(l.find(": ") + 2));
    }
    auto has = [&](const std::string& prefix) {
        return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.rfind(prefix, 0) == 0; });
    };
    EXPECT_TRUE(has("Version("));
    EXPECT_TRUE(has("Trace File(" + path + ")"));
    EXPECT_TRUE(has("Server(127.0.0.1) Port(" + sim->port() + ")"));
    EXPECT_TRUE(has("Connection OK IP(127.0.0.1)"));
    EXPECT_TRUE(has("Program(Spoolmark Iron Mountain Interface)"));
    EXPECT_TRUE(has("Function(Logon) Length(620) Flags(128) OptArgs(0)"));
    EXPECT_TRUE(has("RC(Request OK) Feedback(0) MilliSecs("));
    EXPECT_TRUE(has("ServerVersion(Spoolmark Server 10.2 (emulator)) Start("));
    EXPECT_TRUE(has("-----------Function Call Totals---------------"));
    char row[128];
    std::snprintf(row, sizeof row, "%-40s %5s", "ID-Server", "1");
    EXPECT_TRUE(has(row));
    size_t packed = Compressed(sent.at(0));
    char sentLine[128];
    // Compressed is the number of bytes saved, and the percentage is the share of the uncompressed
    // size that was sent. For example, a packed Logon of 100 bytes gives Bytes Sent(156)
    // Compressed(520) Compression(23.08%), since 156 / 676 = 23.08%.
    std::snprintf(sentLine, sizeof sentLine, "Bytes Sent(%zu) Compressed(%zu) Compression(%.2f%%)", 56 + packed,
                  620 - packed, (56.0 + packed) / (56.0 + 620) * 100);
    EXPECT_TRUE(has(sentLine)) << sentLine;
    EXPECT_TRUE(has("Requests(2)"));
    EXPECT_EQ(texts.back(), "End of session");
}

TEST(SessionClose, NeverConnectedSessionReportsZeroAndErrPercent) {
    TempDir dir;
    ScopedEnv trace("ZEPHAPILOGDIR", dir.path());
    LogCapture log;
    ZEPH10APIControl api;
    ZEPH10API_Init(&api);
    api.log = &log.program;
    // Read before Close, since this test uses the path after closing.
    std::string path = api.tracePath;
    ZEPH10API_Close(api);
    std::vector<std::string> lines = log.lines();
    EXPECT_TRUE(Contains(lines, "ZBT000N \tSeconds Connected: 0"));
    // Only the header lines of the return-code table.
    auto header = std::find(lines.begin(), lines.end(), "ZBT000N Return Code Statistics ------------------------------------------------");
    ASSERT_NE(header, lines.end());
    // The separator follows the header two lines on, leaving no room for a row between them, so a
    // session that sent nothing lists no return codes.
    EXPECT_EQ(*(header + 2), "ZBT000N -----------------------------------------------------------------------");
    std::string text = testsupport::readFile(path);
    // Nothing was sent, so the percentage would divide zero by zero; ERR is printed instead of a
    // number.
    EXPECT_NE(text.find("Bytes Sent(0) Compressed(0) Compression(ERR%)"), std::string::npos) << text;
}

TEST(SessionConnect, RefusedConnectGives24WithTheSocketError) {
    // With no proxy the client connects directly, so the socket error is the loopback refusal (111
    // is ECONNREFUSED on Linux).
    ScopedEnv proxy("ZEPHSERVERPROXY", std::nullopt);
    LogCapture log;
    ZEPH10APIControl api;
    ZEPH10API_Init(&api);
    api.log = &log.program;
    // A port nobody listens on.
    const std::string port = std::to_string(testsupport::unusedLoopbackPort());
    EXPECT_EQ(ZEPH10API_Connect(api, "127.0.0.1", port.c_str()), 24);
    EXPECT_TRUE(Contains(log.lines(), "ZBT000E Connection to server failed: WSAError(111)")) << log.text();

    // The same through the transport: a refused connect injected by the test.
    LogCapture log2;
    api.log = &log2.program;
    // The injected connect fails with ENETUNREACH without touching the network. The message must
    // carry whatever errno the connect left.
    testsupport::InstallTestTransport(api).connect = [](int, const sockaddr*, socklen_t) {
        errno = ENETUNREACH;
        return -1;
    };
    EXPECT_EQ(ZEPH10API_Connect(api, "127.0.0.1", "1"), 24);
    EXPECT_TRUE(Contains(log2.lines(), "ZBT000E Connection to server failed: WSAError(" + std::to_string(ENETUNREACH) + ")"));
}

TEST(LogonTimeZone, StandardOffsetInTensOfMinutes) {
    struct Case {
        const char* zone;
        int expected;
    };
    // Sydney's standard +10:00 is 600 minutes, so 60 tens; St John's −3:30 is −210 minutes, so
    // −21.
    for (const Case& c : {Case{"Australia/Sydney", 60}, Case{"America/St_Johns", -21}, Case{"UTC", 0},
                          Case{"Asia/Kolkata", 0}, Case{"Asia/Tokyo", 0}}) {
        SCOPED_TRACE(c.zone);
        ScopedEnv tz("TZ", c.zone);
        // tzset must be called after TZ changes, or localtime keeps the previous zone. The call at
        // the end reloads the zone once ScopedEnv has restored TZ.
        tzset();
        EXPECT_EQ(ZEPH10API_TimeZoneByte(), c.expected);
    }
    tzset();
}

TEST(LogonPassword, HashPasswordRules) {
    EXPECT_EQ(Bytes(ZEPH10API_HashPassword("spoolmark"), ZEPH10API_HashPassword("spoolmark") + 16), Md5("spoolmark"));
    EXPECT_EQ(Bytes(ZEPH10API_HashPassword(""), ZEPH10API_HashPassword("") + 16), Md5(""));
    // 32 hex digits, upper case, are returned as the bytes they spell rather than hashed.
    Bytes spelled = {0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67, 0x89};
    const char* hex = "ABCDEF0123456789ABCDEF0123456789";
    EXPECT_EQ(Bytes(ZEPH10API_HashPassword(hex), ZEPH10API_HashPassword(hex) + 16), spelled);
    // One digit more than 32 and the text is hashed like any other password.
    const char* longer = "ABCDEF0123456789ABCDEF01234567890";  // 33 digits: hashed
    EXPECT_EQ(Bytes(ZEPH10API_HashPassword(longer), ZEPH10API_HashPassword(longer) + 16), Md5(longer));
}

// Sessions that log on side by side: a digest handed to one thread is not overwritten by the
// logon of another.
TEST(LogonPassword, ADigestIsNotOverwrittenByAnotherThreadsLogon) {
    std::promise<void> firstHashed, secondHashed;
    Bytes seenByFirst;
    std::thread first([&] {
        const uint8_t* digest = ZEPH10API_HashPassword("first-session");
        firstHashed.set_value();
        // The first thread reads its digest only after the second has hashed. A buffer shared
        // between threads would then hold the MD5 of "second-session".
        secondHashed.get_future().wait();
        seenByFirst = Bytes(digest, digest + 16);
    });
    firstHashed.get_future().wait();
    std::thread second([&] {
        ZEPH10API_HashPassword("second-session");
        secondHashed.set_value();
    });
    second.join();
    first.join();
    EXPECT_EQ(seenByFirst, Md5("first-session"));
}
