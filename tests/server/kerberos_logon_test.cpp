// Logon by Kerberos single sign-on over loopback TCP: the client's List-SSO passes against the
// emulator's acceptor (keytab from a real MIT KDC), the user's ticket from kinit, and the Logon
// without user-id and password that follows.
#include <arpa/inet.h>
#include <cjson/cJSON.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>

#include "runtime/program.h"
#include "server/api_control.h"
#include "server/api_logon.h"
#include "server/functions.h"
#include "server/kerberos_sso.h"
#include "server_test_util.h"
#include "support/kdc.h"
#include "support/loopback_name.h"
#include "support/request_log.h"
#include "support/required_tool.h"
#include "support/sim_process.h"
#include "support/support.h"

using servertest::LogCapture;
using testsupport::LoggedRequest;
using testsupport::ScopedEnv;
using testsupport::SimProcess;
using testsupport::TempDir;
using testsupport::TestKdc;

namespace {

// The same password is used by AddUser and by both kinit calls for alice, the normal cache and
// expired.ccache.
constexpr char kPassword[] = "alice-Secret-1";

// Gives the function names of the logged requests in order, so that a test can compare the whole
// sequence at once.
std::vector<std::string> Functions(const std::vector<LoggedRequest>& requests) {
    std::vector<std::string> names;
    for (const LoggedRequest& r : requests) names.push_back(r.function);
    return names;
}

bool Contains(const std::vector<std::string>& lines, const std::string& wanted) {
    return std::find(lines.begin(), lines.end(), wanted) != lines.end();
}

// rfind(prefix, 0) can only match at position 0, so this is true when some line begins with
// prefix.
bool StartsWithLine(const std::vector<std::string>& lines, const std::string& prefix) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

class KerberosLogon : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        kdc_ = std::make_unique<TestKdc>();
        missingTools_ = TestKdc::MissingTools();
        if (!missingTools_.empty()) return;
        std::string error;
        // The name the client's reverse lookup finds for the emulator's address: the host part of
        // the default target, and so of the service principal the emulator's keytab must hold.
        host_ = testsupport::nameLoopback(kdc_->dir(), hostProblem_);
        if (!kdc_->Start(error)) {
            setupError_ = "the Kerberos KDC did not start although its tools are installed: " + error;
            return;
        }
        const std::string dir = kdc_->dir();
        // The service's host part must be the name that the client's reverse lookup finds, or the
        // default target would name a principal missing from the keytab.
        const std::string service = "spoolmark/" + (host_.empty() ? std::string("localhost") : host_);
        // bob and batch get tickets as well, for the tests without an account and for the send
        // program. expired.ccache gets a ticket for alice with a lifetime of "1s".
        bool ok = kdc_->AddUser("alice", kPassword, error) && kdc_->AddUser("bob", "bob-Secret-2", error) &&
                  kdc_->AddService(service, dir + "/spoolmark.keytab", error) &&
                  kdc_->AddService("other/localhost", dir + "/other.keytab", error) &&
                  kdc_->Kinit("alice", kPassword, dir + "/alice.ccache", error) &&
                  kdc_->Kinit("bob", "bob-Secret-2", dir + "/bob.ccache", error) &&
                  kdc_->AddUser("batch", "batch-Secret-3", error) &&
                  kdc_->Kinit("batch", "batch-Secret-3", dir + "/batch.ccache", error) &&
                  kdc_->Kinit("alice", kPassword, dir + "/expired.ccache", error, "1s");
        // Two seconds on, the one-second ticket is surely past. The failure test sleeps until this
        // point before it uses expired.ccache.
        expiredAt_ = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        if (!ok) setupError_ = error;
        // alice has an account on the server; bob has a Kerberos identity only.
        testsupport::writeFile(dir + "/catalogue.json", R"({
  "server": { "name": "SPOOLMARK-SSO", "start_time": 1700000000, "version": "emulator" },
  "users": [ { "user_id": "alice", "inherit": false, "previous_logon_time": 0,
               "previous_logon_address": "127.0.0.1" } ],
  "customers": [ { "customer_id": "ACME", "description": "Acme Corporation" } ]
})");
    }
    static void TearDownTestSuite() { kdc_.reset(); }

    // The KDC's variables and alice's cache are set for each test. The client's Kerberos and logon
    // variables are given no value, so each test starts from the same settings and sets only what
    // it needs.
    void SetUp() override {
        if (!missingTools_.empty()) SPOOLMARK_SKIP_UNLESS_CI(missingTools_);
        ASSERT_TRUE(setupError_.empty()) << setupError_ << kdc_->Log();
        for (const auto& [name, value] : kdc_->Environment()) Set(name, value);
        UseCache("alice.ccache");
        Set("ZEPHKERBEROS", std::nullopt);
        Set("ZEPHNOMD5", std::nullopt);
        Set("ZEPHUSERINHERIT", std::nullopt);
    }

    // The ScopedEnv is kept in env_, so the setting lasts until the fixture is destroyed.
    void Set(const std::string& name, std::optional<std::string> value) {
        env_.push_back(std::make_unique<ScopedEnv>(name, std::move(value)));
    }
    // The FILE: prefix selects a file-based credential cache in the given directory.
    void UseCache(const std::string& file) { Set("KRB5CCNAME", "FILE:" + kdc_->dir() + "/" + file); }

    // The emulator with the catalogue and a request log, `keytab` for its service keys ("" for
    // none), and the client connected to it with a fresh message log.
    void Start(const std::string& keytab) {
        std::vector<std::string> args = {"--catalogue", kdc_->dir() + "/catalogue.json", "--request-log",
                                         dir_.file("requests.jsonl")};
        // With no keytab argument the emulator runs without single sign-on.
        if (!keytab.empty()) {
            args.push_back("--keytab");
            args.push_back(kdc_->dir() + "/" + keytab);
        }
        // The previous capture is destroyed before the new one is made, so no more than one exists
        // at a time.
        log_.reset();
        log_ = std::make_unique<LogCapture>();
        sim_ = std::make_unique<SimProcess>(args);
        ASSERT_TRUE(sim_->ok()) << sim_->errors();
        // The control is set up fresh on each Start, and its log goes to the new capture before
        // Connect, so the connection's messages are captured too.
        ZEPH10API_Init(&api_);
        api_.log = &log_->program;
        ASSERT_EQ(ZEPH10API_Connect(api_, sim_->host().c_str(), sim_->port().c_str()), 0) << log_->text();
    }
    // The emulator is stopped before its request log is read, so the file is read only after the
    // process has ended.
    std::vector<LoggedRequest> Requests() {
        sim_->Stop();
        return testsupport::readRequestLog(dir_.file("requests.jsonl"));
    }
    // The log lines after "Initiating Kerberos Single Sign-On" (none when it is missing).
    std::vector<std::string> SignOnLines() {
        std::vector<std::string> lines = log_->lines();
        // The marker must match a whole line. Without it the result is empty, which the failure
        // test uses for cases that never got that far.
        auto first = std::find(lines.begin(), lines.end(), "ZBT000N Initiating Kerberos Single Sign-On");
        if (first == lines.end()) return {};
        return std::vector<std::string>(first + 1, lines.end());
    }
    // The emulator's service principal, named in full.
    static std::string ServicePrincipal() {
        return "spoolmark/" + (host_.empty() ? std::string("localhost") : host_) + "@SPOOLMARK.TEST";
    }

    static std::unique_ptr<TestKdc> kdc_;
    // Without a name for 127.0.0.1 (host_ empty) there is no default target to test.
    static std::string NoLoopbackName() {
        return "127.0.0.1 has no name here and the test could not give it one (" + hostProblem_ +
               "), so there is no default target to test";
    }

    static std::string host_, hostProblem_, missingTools_, setupError_;
    static std::chrono::steady_clock::time_point expiredAt_;  // the tickets of expired.ccache are past
    std::vector<std::unique_ptr<ScopedEnv>> env_;
    TempDir dir_;
    std::unique_ptr<LogCapture> log_;
    std::unique_ptr<SimProcess> sim_;
    ZEPH10APIControl api_;
};

std::unique_ptr<TestKdc> KerberosLogon::kdc_;
std::string KerberosLogon::host_, KerberosLogon::hostProblem_, KerberosLogon::missingTools_,
    KerberosLogon::setupError_;
std::chrono::steady_clock::time_point KerberosLogon::expiredAt_;

TEST_F(KerberosLogon, UserSignsOnWithTheTicketFromKinitAndIsLoggedOn) {
    if (host_.empty()) SPOOLMARK_SKIP_UNLESS_CI(NoLoopbackName());
    const std::string target = "spoolmark/" + host_;
    // ZEPHKERBEROS "." and flag 0x4 ask for the default target; any other value is the target.
    struct Case {
        std::optional<std::string> variable;
        uint32_t flags;
        std::string shownTarget;
    } cases[] = {{".", 0, target}, {std::nullopt, ZEPH10API_KERBEROS, target}, {ServicePrincipal(), 0, ServicePrincipal()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable.value_or("flag 0x4"));
        ScopedEnv kerberos("ZEPHKERBEROS", c.variable);
        TempDir traceDir;
        // ZEPHAPILOGDIR sends the client's trace file into a directory of this case, where it is
        // found by the process id below.
        ScopedEnv trace("ZEPHAPILOGDIR", traceDir.path());
        Start("spoolmark.keytab");
        // The flag is set after Start, on the control as Start's ZEPH10API_Init left it.
        api_.flags |= c.flags;
        // Empty user and password: the logon rests on single sign-on alone.
        ASSERT_EQ(ZEPH10API_Logon(api_, "", "", 40, nullptr), 0) << log_->text() << sim_->errors();

        // A request only a logged-on user may make.
        ZEPH10APIRequest list = ZEPH10Function_Request(ZEPH10FN_LIST_CUSTOMER);
        ZEPH10APIReplyPtr customers = api_.Request(api_, list);
        EXPECT_EQ(customers->returnCode, 0);
        // The catalogue holds one customer, ACME, so one is returned.
        EXPECT_EQ(customers->returned, 1u);
        ZEPH10API_FreeReply(customers);
        ZEPH10API_Close(api_);
        char traceName[64];
        // %6.6u pads the process id with zeros to six digits, for example 4321 gives
        // ZEPHAPILOG-004321.txt.
        std::snprintf(traceName, sizeof traceName, "ZEPHAPILOG-%6.6u.txt", static_cast<unsigned>(getpid()));
        std::string traced = testsupport::readFile(traceDir.file(traceName));
        EXPECT_NE(traced.find("Initiating Kerberos login"), std::string::npos) << traced;
        EXPECT_NE(traced.find("Function(List-SSO)"), std::string::npos) << traced;

        std::vector<std::string> lines = SignOnLines();
        ASSERT_GE(lines.size(), 4u) << log_->text();
        EXPECT_EQ(lines[0], "ZBT000N Single Sign-On target is " + c.shownTarget);
        EXPECT_EQ(lines[1], "ZBT000N Single Sign-On was sucessful") << log_->text();
        EXPECT_EQ(lines[2].rfind("ZBT000N Last Logon was at ", 0), 0u) << log_->text();
        EXPECT_EQ(lines[3], "ZBT000N Welcome to Server: SPOOLMARK-SSO");

        std::vector<LoggedRequest> requests = Requests();
        ASSERT_EQ(Functions(requests),
                  (std::vector<std::string>{"List-SSO", "Logon", "ID-Server", "List-Customer"}));
        EXPECT_EQ(requests[0].option, 0u);
        // The size only shows that a token of some length was sent, since the logged bytes are
        // masked.
        EXPECT_GT(requests[0].payload.size(), 100u);  // an AP-REQ carrying the service ticket
        // The log keeps its size but not the ticket and authenticator: masked like the digest.
        EXPECT_TRUE(std::all_of(requests[0].payload.begin(), requests[0].payload.end(),
                                [](uint8_t b) { return b == '*'; }));
        const std::vector<uint8_t>& logon = requests[1].payload;
        // The Logon payload has a fixed size of 620 bytes. Byte 4 carries the 40 passed to Logon.
        // Everything from byte 8 on is zero, so no user-id or password was sent.
        ASSERT_EQ(logon.size(), 620u);
        EXPECT_EQ(logon[4], 40);
        EXPECT_EQ(logon[6], 100);
        EXPECT_TRUE(std::all_of(logon.begin() + 8, logon.end(), [](uint8_t b) { return b == 0; }));
        // The emulator reports on its error stream the principal it accepted.
        EXPECT_NE(sim_->errors().find("single sign-on of alice@SPOOLMARK.TEST"), std::string::npos) << sim_->errors();
    }
}

TEST_F(KerberosLogon, FailuresEndTheLogonWithReturnCode121AndSendNoLogon) {
    const std::string service = ServicePrincipal();
    struct Case {
        std::string name;
        std::string cache;                   // the user's credential cache
        std::string keytab;                  // the emulator's keys, "" for none
        std::string target;                  // ZEPHKERBEROS
        std::vector<std::string> messages;   // each line after "Initiating Kerberos Single Sign-On" contains its text
        std::vector<std::string> functions;  // the requests that reached the emulator
    } cases[] = {
        {"no ticket in the cache", "nobody.ccache", "spoolmark.keytab", ".",
         {"ZBT000E Unable to acquire credentials handle", "ZBT000E Kerberos: No credentials were supplied"},
         {}},
        {"ticket expired", "expired.ccache", "spoolmark.keytab", ".",
         {"ZBT000E Unable to acquire credentials handle", "ZBT000E Kerberos: The referenced credential has expired"},
         {}},
        {"target unknown to the KDC", "alice.ccache", "spoolmark.keytab", "spoolmark/nosuchhost",
         {"ZBT000N Single Sign-On target is spoolmark/nosuchhost",
          "ZBT000E InitializeSecurityContext failed with error code  0xd0000",
          "not found in Kerberos database", "ZBT000E Single Sign-On failed"},
         {}},
        {"server without single sign-on", "alice.ccache", "", service,
         {"ZBT000N Single Sign-On target is " + service,
          "ZBT000E Server returned error: Single Sign-On unsuccessful", "ZBT000E Single Sign-On failed"},
         {"List-SSO"}},
        {"server holding other keys", "alice.ccache", "other.keytab", service,
         {"ZBT000N Single Sign-On target is " + service,
          "ZBT000E Server returned error: Single Sign-On unsuccessful", "ZBT000E Single Sign-On failed"},
         {"List-SSO"}},
    };
    // Sleeping until expiredAt_ makes sure the ticket in expired.ccache has expired before its
    // case runs.
    std::this_thread::sleep_until(expiredAt_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseCache(c.cache);
        ScopedEnv kerberos("ZEPHKERBEROS", c.target);
        Start(c.keytab);
        // A user and a password are given, yet with ZEPHKERBEROS set the failed sign-on ends the
        // logon with 121, and no password logon follows.
        EXPECT_EQ(ZEPH10API_Logon(api_, "alice", "some password", 40, nullptr), 121);
        std::vector<std::string> lines = SignOnLines();
        // The counts must match exactly, so no extra message may follow the expected ones.
        ASSERT_EQ(lines.size(), c.messages.size()) << log_->text();
        for (size_t i = 0; i < lines.size(); ++i)
            EXPECT_NE(lines[i].find(c.messages[i]), std::string::npos) << lines[i] << "\n" << log_->text();
        ZEPH10API_Close(api_);
        // The first three cases fail before anything is sent. The last two reach the emulator only
        // with List-SSO.
        EXPECT_EQ(Functions(Requests()), c.functions);
    }
}

TEST_F(KerberosLogon, ServerAddressWithoutANameGivesTheErrorTarget) {
    // Never connected: the control has no server address to look up.
    LogCapture log;
    ZEPH10APIControl api;
    ZEPH10API_Init(&api);
    api.log = &log.program;
    // The control was never connected, so getnameinfo has no address to resolve, and the target's
    // host part becomes ***ERROR***.
    EXPECT_EQ(ZEPH10API_KerberosSSO(api, ""), 0);
    std::vector<std::string> lines = log.lines();
    auto first = std::find(lines.begin(), lines.end(), "ZBT000N Initiating Kerberos Single Sign-On");
    ASSERT_NE(first, lines.end()) << log.text();
    // At least four lines from the marker on, so first[1] to first[3] are in range.
    ASSERT_GE(lines.end() - first, 4) << log.text();
    EXPECT_EQ(first[1], "ZBT000E getnameinfo() unable to resolve address of remote server");
    EXPECT_EQ(first[2], "ZBT000N Single Sign-On target is spoolmark/***ERROR***");
    EXPECT_EQ(first[3], "ZBT000E InitializeSecurityContext failed with error code  0xd0000");
    EXPECT_EQ(lines.back(), "ZBT000E Single Sign-On failed");

    bool resolved = true;
    // resolved starts true, so the check below shows that DefaultTarget sets it, both to false and
    // to true. It must match whether the suite found a name for 127.0.0.1.
    std::strcpy(api.serverAddress, "127.0.0.1");
    std::string target = ZEPH10Kerberos_DefaultTarget(api, resolved);
    EXPECT_EQ(resolved, !host_.empty());
    if (resolved) {
        EXPECT_EQ(target, "spoolmark/" + host_);
    }
}

TEST_F(KerberosLogon, SendProgramLogsOnBySingleSignOn) {
    // The operator's way: kinit, ZEPHKERBEROS, and a logon string without a password to look for.
    if (host_.empty()) SPOOLMARK_SKIP_UNLESS_CI(NoLoopbackName());
    // batch's ticket is used. The demo catalogue below must hold an account for batch, since the
    // emulator with a keytab lets batch log on.
    UseCache("batch.ccache");
    Set("ZEPHKERBEROS", ".");
    for (bool withKeytab : {true, false}) {
        SCOPED_TRACE(withKeytab ? "emulator with keytab" : "emulator without single sign-on");
        std::vector<std::string> args = {"--catalogue", testsupport::sourcePath("sim/examples/demo.json")};
        if (withKeytab) args.insert(args.end(), {"--keytab", kdc_->dir() + "/spoolmark.keytab"});
        SimProcess sim(args);
        ASSERT_TRUE(sim.ok()) << sim.errors();
        testsupport::RunResult run =
            testsupport::run({testsupport::binPath("ZEPH10IRM_Send"), "-S", ":-@" + sim.address()});
        std::string errors = sim.errors();
        sim.Stop();
        std::vector<std::string> lines = testsupport::lines(run.err);
        // Compares each line after its first space, skipping the message id, so "ZBT000N Welcome
        // to Server: X" matches "Welcome to Server: X" exactly.
        auto has = [&](const std::string& text) {
            return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
                size_t space = l.find(' ');
                return space != std::string::npos && l.compare(space + 1, std::string::npos, text) == 0;
            });
        };
        EXPECT_TRUE(has("Single Sign-On target is spoolmark/" + host_)) << run.err;
        if (withKeytab) {
            // Both 0 and 100 count as a run that signed on and sent.
            EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 100) << run.exitCode << "\n" << run.err;
            EXPECT_TRUE(has("Single Sign-On was sucessful")) << run.err;
            EXPECT_TRUE(has("Welcome to Server: SPOOLMARK-DEMO")) << run.err;
            EXPECT_NE(errors.find("single sign-on of batch@SPOOLMARK.TEST"), std::string::npos) << errors;
        } else {
            // Without single sign-on on the emulator the program ends with exit code 1 and never
            // reaches the welcome.
            EXPECT_EQ(run.exitCode, 1) << run.err;
            EXPECT_TRUE(has("Server returned error: Single Sign-On unsuccessful")) << run.err;
            EXPECT_TRUE(has("Single Sign-On failed")) << run.err;
            EXPECT_FALSE(has("Welcome to Server: SPOOLMARK-DEMO")) << run.err;
        }
    }
}

// With several sessions (-j) each session signs on with a ticket of its own; the file is that of
// one session.
TEST_F(KerberosLogon, EverySessionOfAProgramSignsOn) {
    if (host_.empty()) SPOOLMARK_SKIP_UNLESS_CI(NoLoopbackName());
    UseCache("batch.ccache");
    Set("ZEPHKERBEROS", ".");
    std::string serialOutput;
    // One session first, then three. The output of the single session is kept to compare against
    // the three.
    for (unsigned sessions : {1u, 3u}) {
        SCOPED_TRACE(std::to_string(sessions) + " sessions");
        SimProcess sim({"--catalogue", testsupport::sourcePath("sim/examples/demo.json"), "--keytab",
                        kdc_->dir() + "/spoolmark.keytab"});
        ASSERT_TRUE(sim.ok()) << sim.errors();
        testsupport::RunResult run = testsupport::run({testsupport::binPath("ZEPH10IRM_Send"), "-S",
                                                       ":-@" + sim.address(), "-j", std::to_string(sessions), "-N"});
        sim.Stop();
        const std::string errors = sim.errors();
        EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 100) << run.exitCode << "\n" << run.err;
        // Each session signs on by itself, so the emulator reports the principal once per session.
        EXPECT_EQ(sessions, testsupport::occurrences(errors, "single sign-on of batch@SPOOLMARK.TEST")) << errors;
        if (sessions == 1)
            serialOutput = run.out;
        else
            EXPECT_EQ(serialOutput, run.out);
        EXPECT_FALSE(run.out.empty());
    }
}

TEST_F(KerberosLogon, PrincipalWithoutAnAccountIsRefusedAtLogon) {
    UseCache("bob.ccache");
    ScopedEnv kerberos("ZEPHKERBEROS", ServicePrincipal());
    Start("spoolmark.keytab");
    // bob's ticket passes the sign-on, but the catalogue has no account for bob, so the Logon that
    // follows fails with 23.
    EXPECT_EQ(ZEPH10API_Logon(api_, "", "", 40, nullptr), 23);
    std::vector<std::string> lines = log_->lines();
    EXPECT_TRUE(Contains(lines, "ZBT000N Single Sign-On was sucessful")) << log_->text();
    EXPECT_TRUE(Contains(lines, "ZBT000W Logon failed: Authorization failure")) << log_->text();
    EXPECT_FALSE(StartsWithLine(lines, "ZBT000N Welcome to Server"));
    // Only List-SSO and the refused Logon reach the emulator. Nothing after the logon is sent.
    EXPECT_EQ(Functions(Requests()), (std::vector<std::string>{"List-SSO", "Logon"}));
    EXPECT_NE(sim_->errors().find("bob@SPOOLMARK.TEST is no user"), std::string::npos) << sim_->errors();
}

}  // namespace

namespace {

TEST(KerberosEmulator, UnusableKeytabStopsTheEmulatorAtStart) {
    TempDir dir;
    testsupport::writeFile(dir.file("junk.keytab"), "not a keytab\n");
    // A keytab that does not exist and a file that is no keytab both stop the emulator with exit
    // code 2 before it listens, so nothing is written to its standard output.
    for (const std::string& keytab : {dir.file("missing.keytab"), dir.file("junk.keytab")}) {
        SCOPED_TRACE(keytab);
        testsupport::RunOptions options;
        options.timeoutSeconds = 30;
        testsupport::RunResult result = testsupport::run(
            {testsupport::binPath("spoolmark-sim"), "--catalogue", testsupport::sourcePath("sim/examples/demo.json"),
             "--listen", "127.0.0.1:0", "--keytab", keytab},
            options);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_NE(result.err.find("spoolmark-sim: single sign-on cannot use keytab " + keytab), std::string::npos)
            << result.err;
        EXPECT_EQ(result.out, "");  // it never listened
    }
}

}  // namespace
