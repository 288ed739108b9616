// The catalogue client against the emulator over loopback TCP: each call's request is taken, a
// list comes back read by its row, a failed call frees its reply, and a code is classed as a read
// or as a change refuses it.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/api_control.h"
#include "server/api_logon.h"
#include "server/catalogue_client.h"
#include "server/session_failure.h"
#include "support/sim_process.h"
#include "support/support.h"

using testsupport::ScopedEnv;
using testsupport::SimProcess;

namespace {

using C = ZEPH10ReturnCodeClass;

class CatalogueClient : public ::testing::Test {
protected:
    void Start(std::vector<std::string> extra = {}) {
        std::vector<std::string> args{"--catalogue", testsupport::sourcePath("sim/examples/demo.json")};
        args.insert(args.end(), extra.begin(), extra.end());
        sim = std::make_unique<SimProcess>(args);
        ASSERT_TRUE(sim->ok()) << sim->errors();
        ZEPH10API_Init(&api);
        ASSERT_EQ(ZEPH10API_Connect(api, sim->host().c_str(), sim->port().c_str()), 0);
        ASSERT_EQ(ZEPH10API_Logon(api, "batch", "spoolmark", 40, nullptr), 0);
        started = true;
    }
    void TearDown() override {
        if (started) ZEPH10API_Close(api);
    }

    ScopedEnv noMd5{"ZEPHNOMD5", std::nullopt};
    ScopedEnv inherit{"ZEPHUSERINHERIT", std::nullopt};
    std::unique_ptr<SimProcess> sim;
    ZEPH10APIControl api;
    bool started = false;
};

}  // namespace

TEST_F(CatalogueClient, ListsComeBackReadByTheirRows) {
    Start();
    ZEPH10CatalogueReply customers = ZEPH10Catalogue_ListCustomers(&api);
    ASSERT_TRUE(customers.ok()) << customers.code;
    EXPECT_EQ(customers.codeClass, C::Success);
    ASSERT_NE(customers.reply, nullptr);
    EXPECT_EQ(customers.records.recordSize(), ZEPH10CustomerRecord::kSize);
    EXPECT_GT(customers.records.count(), 0u);
    EXPECT_EQ(customers.records.count(), customers.reply->returned);
    EXPECT_EQ(customers.records.decode<ZEPH10CustomerRecord>(0).customerId(), "ACME");

    ZEPH10CatalogueReply volumes = ZEPH10Catalogue_ListVolumes(&api, ZEPH10CustomerMediaKey("ACME", "LTO4"));
    ASSERT_TRUE(volumes.ok()) << volumes.code;
    EXPECT_EQ(volumes.records.recordSize(), ZEPH10VolumeRecord::kSize);
    EXPECT_GT(volumes.records.count(), 0u);

    // A list the server does not know the key of: the reply is freed, the code is an answer.
    ZEPH10CatalogueReply none = ZEPH10Catalogue_ListMedia(&api, ZEPH10CustomerKey("ZZZZ"));
    EXPECT_EQ(none.code, ZEPH10API_RC_UNKNOWN_CUSTOMER);
    EXPECT_EQ(none.codeClass, C::Answer);
    EXPECT_EQ(none.reply, nullptr);
    EXPECT_EQ(none.records.count(), 0u);
}

TEST_F(CatalogueClient, ReadsAndChangesOfOneVolume) {
    Start();
    ZEPH10VolumeBody body;
    ZEPH10CatalogueOutcome read = ZEPH10Catalogue_GetVolume(&api, ZEPH10VolumeKey("ACME", "LTO4", "A00001"), body);
    ASSERT_TRUE(read.ok()) << read.code;
    EXPECT_NE(body.flags(), 0u);

    // The body goes back unchanged: the server takes it.
    const ZEPH10VolumeUpdateBuffer update = ZEPH10VolumeUpdateBuffer::FromBody("ACME", "LTO4", "A00001", body);
    ZEPH10CatalogueOutcome written = ZEPH10Catalogue_UpdateVolume(&api, update);
    EXPECT_TRUE(written.ok()) << written.code;

    ZEPH10VolumeBody untouched;
    ZEPH10CatalogueOutcome unknown =
        ZEPH10Catalogue_GetVolume(&api, ZEPH10VolumeKey("ACME", "LTO4", "NOSUCH"), untouched);
    EXPECT_EQ(unknown.code, ZEPH10API_RC_UNKNOWN_VOLUME);
    EXPECT_EQ(unknown.codeClass, C::Answer);
    EXPECT_EQ(untouched.flags(), 0u);

    ZEPH10VolumeKey found;
    ZEPH10CatalogueOutcome generic =
        ZEPH10Catalogue_GetGenericVolume(&api, ZEPH10GenericVolumeRequest("ACME", "A00001"), found);
    ASSERT_TRUE(generic.ok()) << generic.code;
    EXPECT_EQ(found.mediaId(), "LTO4");
}

// The same return code reads differently: a code that refuses a change is a failure of a read.
TEST_F(CatalogueClient, ACodeIsClassedAsAReadOrAsAChange) {
    Start({"--fault-return", "16:List-Media", "--fault-return", "16:Update-Volume"});
    // A change the server would not make is refused, and the session goes on.
    ZEPH10VolumeBody body;
    ASSERT_TRUE(ZEPH10Catalogue_GetVolume(&api, ZEPH10VolumeKey("ACME", "LTO4", "A00001"), body).ok());
    ZEPH10CatalogueOutcome change =
        ZEPH10Catalogue_UpdateVolume(&api, ZEPH10VolumeUpdateBuffer::FromBody("ACME", "LTO4", "A00001", body));
    EXPECT_EQ(change.code, 16);
    EXPECT_EQ(change.codeClass, C::Refused);
    EXPECT_FALSE(ZEPH10API_SessionFailed(api));

    // The same code answering a list is a failure of the read: it ends the session.
    ZEPH10CatalogueReply list = ZEPH10Catalogue_ListMedia(&api, ZEPH10CustomerKey("ACME"));
    EXPECT_EQ(list.code, 16);
    EXPECT_EQ(list.codeClass, C::Failure);
    EXPECT_EQ(list.reply, nullptr);
    EXPECT_TRUE(ZEPH10API_SessionFailed(api));
    EXPECT_FALSE(ZEPH10Catalogue_GetVolume(&api, ZEPH10VolumeKey("ACME", "LTO4", "A00001"), body).ok());
}

// Without a session no request goes out, and every call says so with 24.
TEST(CatalogueClientWithoutSession, AnswersConnectionFailed) {
    ZEPH10VolumeBody body;
    EXPECT_EQ(ZEPH10Catalogue_ListCustomers(nullptr).code, ZEPH10API_RC_CONNECT_FAILED);
    EXPECT_EQ(ZEPH10Catalogue_GetVolume(nullptr, ZEPH10VolumeKey("A", "B", "C"), body).code,
              ZEPH10API_RC_CONNECT_FAILED);
    ZEPH10APIControl api;
    ZEPH10API_Init(&api);
    api.Request = nullptr;
    const ZEPH10CatalogueOutcome outcome = ZEPH10Catalogue_AddVolume(&api, ZEPH10VolumeUpdateBuffer());
    EXPECT_EQ(outcome.code, ZEPH10API_RC_CONNECT_FAILED);
    EXPECT_EQ(outcome.codeClass, C::Failure);
}
