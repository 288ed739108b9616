// Split-BarCode fills an empty customer-id or media-id from the volumes that carry the volume-id,
// in catalogue order (customer, then media), including volumes added during the session.
#include <gtest/gtest.h>

#include "server/api_control.h"
#include "server/api_logon.h"
#include "server/functions.h"
#include "server/records/byte_order.h"
#include "server/records/request_payloads.h"
#include "server/records/volume.h"
#include "support/sim_process.h"
#include "support/support.h"

using testsupport::ScopedEnv;
using testsupport::SimProcess;
using testsupport::TempDir;

namespace {

// The same volume-id under two media of one customer and under a second customer; the lists are
// given out of order on purpose.
const char kCatalogue[] = R"({
  "users": [{"user_id": "batch", "password": "spoolmark"}],
  "customers": [{"customer_id": "BETA"}, {"customer_id": "ACME"}],
  "media": [{"customer_id": "BETA", "media_id": "LTO4"}, {"customer_id": "ACME", "media_id": "LTO6"},
            {"customer_id": "ACME", "media_id": "LTO4"}],
  "volumes": [{"customer_id": "BETA", "media_id": "LTO4", "volume_id": "A00001"},
              {"customer_id": "ACME", "media_id": "LTO6", "volume_id": "A00001"},
              {"customer_id": "ACME", "media_id": "LTO4", "volume_id": "A00001"},
              {"customer_id": "ACME", "media_id": "LTO6", "volume_id": "B00001"}]
})";

}  // namespace

TEST(SimVolumeHolders, SplitBarcodeTakesTheFirstHolderInCatalogueOrder) {
    ScopedEnv noMd5{"ZEPHNOMD5", std::nullopt};
    TempDir dir;
    testsupport::writeFile(dir.file("c.json"), kCatalogue);
    SimProcess sim({"--catalogue", dir.file("c.json")});
    ASSERT_TRUE(sim.ok()) << sim.errors();
    ZEPH10APIControl api;
    ZEPH10API_Init(&api);
    ASSERT_EQ(ZEPH10API_Connect(api, sim.host().c_str(), sim.port().c_str()), 0);
    ASSERT_EQ(ZEPH10API_Logon(api, "batch", "spoolmark", 40, nullptr), 0);
    auto call = [&](uint8_t function, const uint8_t* data, size_t size) {
        ZEPH10APIRequest request;
        request.function = function;
        request.size = uint32_t(size);
        request.payload = data;
        return api.Request(api, request);
    };

    // Z00001 joins the catalogue during the session.
    ZEPH10VolumeUpdateBuffer added;
    added.setCustomerId("BETA");
    added.setMediaId("LTO4");
    added.setVolumeId("Z00001");
    ASSERT_EQ(call(ZEPH10FN_ADD_VOLUME, added.data(), added.size())->returnCode, 0);

    struct Case {
        const char* barcode;
        const char* customer;
        const char* media;
        const char* outCustomer;
        const char* outMedia;
    };
    const std::vector<Case> cases = {
        {"A00001", "", "", "ACME", "LTO4"},
        {"A00001", "", "LTO6", "ACME", "LTO6"},
        {"A00001", "BETA", "", "BETA", "LTO4"},
        {"B00001", "", "LTO4", "", "LTO4"},  // no holder with that media: left as given
        {"B00001", "", "", "ACME", "LTO6"},
        {"Z00001", "", "", "BETA", "LTO4"},
        {"Z00001", "ACME", "", "ACME", ""},
        {"NONE01", "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.barcode) + " " + c.customer + "/" + c.media);
        ZEPH10SplitBarcodeRequest request(c.barcode, c.customer, c.media);
        ZEPH10APIReplyPtr reply = call(ZEPH10FN_SPLIT_BARCODE, request.data(), request.size());
        ASSERT_EQ(reply->returnCode, 0);
        ASSERT_EQ(reply->payloadSize, 72u);
        EXPECT_EQ(zeph10::GetText(reply->payload.data(), 4), c.outCustomer);
        EXPECT_EQ(zeph10::GetText(reply->payload.data() + 4, 4), c.outMedia);
        EXPECT_EQ(zeph10::GetText(reply->payload.data() + 8, 10), c.barcode);
    }
    ZEPH10API_Close(api);
}
