// The Kerberos exchange itself, client context against the emulator's acceptor, tokens passed in
// memory, with tickets from a real KDC on loopback.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "server/kerberos_sso.h"
#include "sso_acceptor.h"
#include "support/kdc.h"
#include "support/required_tool.h"
#include "support/support.h"

using testsupport::ScopedEnv;
using testsupport::TestKdc;

namespace {

// The user and password are given to the KDC and to kinit alike, so the cache written in
// SetUpTestSuite holds a ticket for this user in the realm SPOOLMARK.TEST.
constexpr char kUser[] = "alice";
constexpr char kPassword[] = "alice-Secret-1";
// The service principal whose keys go into spoolmark.keytab, which SetUp opens in service_; the
// tests target it in several spellings.
constexpr char kService[] = "spoolmark/localhost";

class KerberosGss : public ::testing::Test {
protected:
    // Runs once for the suite, so every test shares one KDC. Problems are recorded in
    // missingTools_ or setupError_ instead of failing here, and SetUp turns them into a skip or a
    // failure in each test.
    static void SetUpTestSuite() {
        kdc_ = std::make_unique<TestKdc>();
        missingTools_ = TestKdc::MissingTools();
        if (!missingTools_.empty()) return;
        std::string error;
        if (!kdc_->Start(error)) {
            setupError_ = "the Kerberos KDC did not start although its tools are installed: " + error;
            return;
        }
        // The && chain stops at the first step that fails and leaves that step's message in error.
        // The key for other/localhost exists so that a ticket for a service the acceptor holds no
        // key for can be made.
        bool ok = kdc_->AddUser(kUser, kPassword, error) &&
                  kdc_->AddService(kService, kdc_->dir() + "/spoolmark.keytab", error) &&
                  kdc_->AddService("other/localhost", kdc_->dir() + "/other.keytab", error) &&
                  kdc_->Kinit(kUser, kPassword, kdc_->dir() + "/alice.ccache", error);
        if (!ok) setupError_ = error;
    }
    static void TearDownTestSuite() { kdc_.reset(); }

    void SetUp() override {
        // Without the KDC tools nothing was started, so the test goes no further than this check.
        if (!missingTools_.empty()) SPOOLMARK_SKIP_UNLESS_CI(missingTools_);
        // The KDC's log is added to the message to show why the suite setup failed.
        ASSERT_TRUE(setupError_.empty()) << setupError_ << kdc_->Log();
        // The ScopedEnv objects are kept in env_ so that the variables stay set as long as the
        // fixture lives.
        for (const auto& [name, value] : kdc_->Environment())
            env_.push_back(std::make_unique<ScopedEnv>(name, value));
        // KRB5CCNAME points the Kerberos library at the cache that kinit filled for the user, so
        // AcquireCredentials finds that ticket.
        env_.push_back(std::make_unique<ScopedEnv>("KRB5CCNAME", "FILE:" + kdc_->dir() + "/alice.ccache"));
        // Open returns an empty string on success and a message otherwise.
        ASSERT_EQ(service_.Open(kdc_->dir() + "/spoolmark.keytab"), "");
    }

    // Runs the exchange to its end; returns the acceptor's last answer.
    sim::SsoAnswer Exchange(ZEPH10KerberosInitiator& initiator, sim::SsoSession& session) {
        std::vector<uint8_t> input, output;
        sim::SsoAnswer answer;
        // Eight passes bound the loop. The pass number goes to Accept, which refuses passes out of
        // turn. The first call has empty input, and each later one gets the acceptor's last token.
        for (uint32_t pass = 0; pass < 8; ++pass) {
            auto step = initiator.Next(input, output);
            EXPECT_NE(step, ZEPH10KerberosInitiator::Step::Failed) << initiator.StatusText();
            if (step == ZEPH10KerberosInitiator::Step::Failed) break;
            answer = session.Accept(&service_, pass, output);
            // Complete is checked only after Accept, so the initiator's last token still reaches
            // the acceptor before the loop ends.
            if (answer.returnCode != 0 || step == ZEPH10KerberosInitiator::Step::Complete) break;
            input = answer.token;
        }
        return answer;
    }

    static std::unique_ptr<TestKdc> kdc_;
    static std::string missingTools_, setupError_;
    std::vector<std::unique_ptr<ScopedEnv>> env_;
    sim::SsoService service_;
};

std::unique_ptr<TestKdc> KerberosGss::kdc_;
std::string KerberosGss::missingTools_, KerberosGss::setupError_;

TEST_F(KerberosGss, UserIsAuthenticatedForEachFormOfTheTarget) {
    // The same service named as service/host, as service@host and as a full principal with realm.
    // Each must resolve to the key in spoolmark.keytab.
    for (const char* target : {"spoolmark/localhost", "spoolmark@localhost", "spoolmark/localhost@SPOOLMARK.TEST"}) {
        SCOPED_TRACE(target);
        ZEPH10KerberosInitiator initiator;
        std::string error;
        ASSERT_TRUE(initiator.AcquireCredentials(error)) << error;
        ASSERT_TRUE(initiator.SetTarget(target, error)) << error;
        sim::SsoSession session;
        sim::SsoAnswer answer = Exchange(initiator, session);
        EXPECT_EQ(answer.returnCode, 0) << answer.error;
        EXPECT_NE(answer.feedback, 0);
        EXPECT_TRUE(session.authenticated());
        // The local name is the principal without its realm.
        EXPECT_EQ(session.principal(), "alice@SPOOLMARK.TEST");
        EXPECT_EQ(session.localName(), "alice");
    }
}

// The KDC has no principal for this host, so the initiator fails on the first Next, before it has
// any token to send.
TEST_F(KerberosGss, TargetUnknownToTheKdcFailsInTheFirstPass) {
    ZEPH10KerberosInitiator initiator;
    std::string error;
    ASSERT_TRUE(initiator.AcquireCredentials(error)) << error;
    ASSERT_TRUE(initiator.SetTarget("spoolmark/nosuchhost", error)) << error;
    std::vector<uint8_t> output;
    EXPECT_EQ(initiator.Next({}, output), ZEPH10KerberosInitiator::Step::Failed);
    EXPECT_TRUE(GSS_ERROR(initiator.major()));
    EXPECT_NE(initiator.StatusText().find("not found in Kerberos database"), std::string::npos)
        << initiator.StatusText();
}

TEST_F(KerberosGss, EmptyCredentialCacheIsNoCredentials) {
    // Declared after SetUp's variables, so for this test KRB5CCNAME names a cache file that kinit
    // never wrote.
    ScopedEnv empty("KRB5CCNAME", "FILE:" + kdc_->dir() + "/nobody.ccache");
    ZEPH10KerberosInitiator initiator;
    std::string error;
    EXPECT_FALSE(initiator.AcquireCredentials(error));
    EXPECT_NE(error.find("No Kerberos credentials available"), std::string::npos) << error;
}

TEST_F(KerberosGss, AcceptorRefusesWhatIsNotAFreshTicketForItsService) {
    // A ticket for another service, a replayed token and bytes that are no token at all.
    ZEPH10KerberosInitiator initiator;
    std::string error;
    ASSERT_TRUE(initiator.AcquireCredentials(error)) << error;
    ASSERT_TRUE(initiator.SetTarget("other/localhost", error)) << error;
    std::vector<uint8_t> otherToken;
    // A single Next call completes here, so otherToken holds the whole token for the other
    // service.
    ASSERT_EQ(initiator.Next({}, otherToken), ZEPH10KerberosInitiator::Step::Complete) << initiator.StatusText();

    ZEPH10KerberosInitiator fresh;
    ASSERT_TRUE(fresh.AcquireCredentials(error)) << error;
    ASSERT_TRUE(fresh.SetTarget(kService, error)) << error;
    std::vector<uint8_t> token;
    ASSERT_EQ(fresh.Next({}, token), ZEPH10KerberosInitiator::Step::Complete) << fresh.StatusText();
    sim::SsoSession first;
    // Accepting the token once is what makes the same bytes a replay in the cases below.
    ASSERT_EQ(first.Accept(&service_, 0, token).feedback, 1);

    struct Case {
        const char* name;
        std::vector<uint8_t> token;
        // An empty reason matches any message, because find("") returns 0 and not npos.
        const char* reason;  // part of the library's reason, "" when any
    } cases[] = {
        {"ticket for another service", otherToken, "not found in keytab"},
        {"replayed token", token, "replay"},
        {"not a token", {0x60, 0x01, 0x00, 0x42}, ""},
        {"empty token", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::SsoSession session;
        sim::SsoAnswer answer = session.Accept(&service_, 0, c.token);
        // Every case is refused with the same return code, and no principal is set on the session.
        EXPECT_EQ(answer.returnCode, 121);
        EXPECT_EQ(answer.feedback, 0);
        EXPECT_FALSE(answer.error.empty());
        EXPECT_NE(answer.error.find(c.reason), std::string::npos) << answer.error;
        EXPECT_FALSE(session.authenticated());
        EXPECT_EQ(session.principal(), "");
    }
}

TEST_F(KerberosGss, PassesOutOfTurnAndMissingKeytabAreRefused) {
    sim::SsoSession session;
    // Pass 3 on a new session is out of turn. A service that never opened a keytab and a null
    // service are refused in the same way.
    EXPECT_EQ(session.Accept(&service_, 3, {1, 2, 3}).returnCode, 121);
    sim::SsoService closed;
    EXPECT_EQ(session.Accept(&closed, 0, {1, 2, 3}).returnCode, 121);
    EXPECT_EQ(session.Accept(nullptr, 0, {1, 2, 3}).returnCode, 121);

    sim::SsoService missing;
    // Opening a keytab file that does not exist returns a message and leaves the service closed.
    EXPECT_NE(missing.Open(kdc_->dir() + "/no-such.keytab", "spoolmark/localhost@SPOOLMARK.TEST"), "");
    EXPECT_FALSE(missing.open());
}

}  // namespace
