// The list caches against the emulator over loopback TCP: which lookups cause which List
// requests (read back from the emulator's request log), what they find, and their messages.
#include <gtest/gtest.h>

#include <cstring>

#include "cache_fixture.h"
#include "server/code_tables.h"
#include "server/functions.h"
#include "server/records/byte_order.h"
#include "volumes/attribute_cache.h"
#include "volumes/cluster_cache.h"
#include "volumes/container_cache.h"
#include "volumes/repository_cache.h"
#include "volumes/volume_cache.h"
#include "volumes/volume_read_update.h"

using cachetest::SimSession;

namespace {

// The repository flags drive the default tests. LIB has 0x80, VLT1 only 0x40, VLT2 both (192), and
// RACK neither, with an empty name. BETA.LTO4 has no repositories. A00001 and A00003 share the
// value "Monthly full" for attribute 0. The cluster name "Off site-A" holds both a space and a
// hyphen.
const char* kCatalogue = R"({
  "users": [ { "user_id": "batch", "password": "spoolmark" } ],
  "customers": [
    { "customer_id": "ACME", "description": "Acme Corporation" },
    { "customer_id": "BETA", "description": "Beta Industries" }
  ],
  "media": [
    { "customer_id": "ACME", "media_id": "LTO4", "description": "LTO-4" },
    { "customer_id": "ACME", "media_id": "LTO6", "description": "LTO-6" },
    { "customer_id": "BETA", "media_id": "LTO4", "description": "LTO-4" }
  ],
  "repositories": [
    { "customer_id": "ACME", "media_id": "LTO4", "repository_id": "LIB", "name": "Tape library", "flags": 128 },
    { "customer_id": "ACME", "media_id": "LTO4", "repository_id": "VLT1", "name": "Vault one", "flags": 64 },
    { "customer_id": "ACME", "media_id": "LTO4", "repository_id": "VLT2", "name": "Vault two", "flags": 192 },
    { "customer_id": "ACME", "media_id": "LTO4", "repository_id": "RACK", "name": "", "flags": 0 },
    { "customer_id": "ACME", "media_id": "LTO6", "repository_id": "LIB", "name": "Library six", "flags": 128 }
  ],
  "volumes": [
    { "customer_id": "ACME", "media_id": "LTO4", "volume_id": "A00001", "target_repository": "VLT1" },
    { "customer_id": "ACME", "media_id": "LTO4", "volume_id": "A00002", "target_repository": "LIB" },
    { "customer_id": "ACME", "media_id": "LTO4", "volume_id": "A00003", "target_repository": "VLT2" },
    { "customer_id": "ACME", "media_id": "LTO4", "volume_id": "A00004", "target_repository": "RACK" },
    { "customer_id": "ACME", "media_id": "LTO6", "volume_id": "B00001", "target_repository": "LIB", "flags": "B" }
  ],
  "attributes": [
    { "customer_id": "ACME", "media_id": "LTO4", "volume_id": "A00001", "number": 0, "value": "Monthly full" },
    { "customer_id": "ACME", "media_id": "LTO4", "volume_id": "A00002", "number": 0, "value": "Weekly" },
    { "customer_id": "ACME", "media_id": "LTO4", "volume_id": "A00003", "number": 0, "value": "Monthly full" },
    { "customer_id": "ACME", "media_id": "LTO4", "volume_id": "A00002", "number": 5, "value": "LABEL-77" }
  ],
  "attribute_types": [
    { "customer_id": "ACME", "number": 0, "name": "DESCRIPTION" },
    { "customer_id": "ACME", "number": 5, "name": "LABEL" }
  ],
  "data_clusters": [
    { "customer_id": "ACME", "number": 7, "name": "Off site-A" },
    { "customer_id": "ACME", "number": 3, "name": "Finance" }
  ],
  "containers": [
    { "number": 1, "customer_id": "ACME", "media_id": "LTO6", "volume_id": "B00001" }
  ]
})";

// A new emulator per test, so every request count below starts at zero after the logon.
class CacheTest : public SimSession {
protected:
    void SetUp() override { Start(kCatalogue); }
};

}  // namespace

TEST_F(CacheTest, RepositoryListIsFetchedOncePerKeyChange) {
    ZEPH10RepositoryCache cache;
    ZEPH10RepositoryCache_Init(cache, &api);

    // The first lookup sends one List-Repository for ACME.LTO4, logged with its 4 entries. Further
    // lookups of the same key are answered from that list.
    const ZEPH10RepositoryRecord* lib = ZEPH10RepositoryCache_Find(cache, "ACME", "LTO4", "LIB");
    ASSERT_NE(lib, nullptr) << log.text();
    EXPECT_EQ(lib->name(), "Tape library");
    ASSERT_NE(ZEPH10RepositoryCache_Find(cache, "ACME", "LTO4", "VLT1"), nullptr);
    EXPECT_EQ(cache.status, 0);
    EXPECT_EQ(ZEPH10RepositoryCache_Find(cache, "ACME", "LTO4", "NONE"), nullptr);
    // Status 5 marks an id missing from a list that was read; a hit leaves 0.
    EXPECT_EQ(cache.status, 5);
    EXPECT_EQ(CountRequests("List-Repository"), 1u);
    EXPECT_TRUE(log.has("ZBT000I Refreshing Repository Cache for ACME.LTO4")) << log.text();
    EXPECT_TRUE(log.has("ZBT000N Repository Cache refreshed with 4 entries")) << log.text();

    // Alternating media: one list at every change, each answering for its own media.
    EXPECT_EQ(ZEPH10RepositoryCache_Find(cache, "ACME", "LTO6", "LIB")->name(), "Library six");
    // The cache holds one customer and media at a time. LTO6's list has only LIB, so VLT1 is not
    // found there although LTO4 has it. Traced, the calls give four lists in the order LTO4, LTO6,
    // LTO4, LTO6, with this lookup reusing the LTO6 list just read.
    EXPECT_EQ(ZEPH10RepositoryCache_Find(cache, "ACME", "LTO6", "VLT1"), nullptr);
    EXPECT_EQ(ZEPH10RepositoryCache_Find(cache, "ACME", "LTO4", "LIB")->name(), "Tape library");
    EXPECT_EQ(ZEPH10RepositoryCache_Find(cache, "ACME", "LTO6", "LIB")->name(), "Library six");

    std::vector<cachetest::Request> requests = Requests();
    ASSERT_EQ(requests.size(), 4u);
    const char* media[] = {"LTO4", "LTO6", "LTO4", "LTO6"};
    for (size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].function, "List-Repository");
        // Every List-Repository carries flag bit 0x4 and an 8-byte payload: the customer-id in
        // bytes 0-3 and the media-id in 4-7.
        EXPECT_EQ(requests[i].flags & 0x4u, 0x4u);
        ASSERT_EQ(requests[i].payload.size(), 8u);
        EXPECT_EQ(requests[i].text(0, 4), "ACME");
        EXPECT_EQ(requests[i].text(4, 4), media[i]);
    }
}

TEST_F(CacheTest, FailedRepositoryRefreshIsNotRepeatedAndFindsNothing) {
    ZEPH10RepositoryCache cache;
    ZEPH10RepositoryCache_Init(cache, &api);
    ASSERT_NE(ZEPH10RepositoryCache_Find(cache, "ACME", "LTO4", "LIB"), nullptr);

    // BETA.LTO4 exists but has no repositories; NOPE is unknown to the server.
    EXPECT_EQ(ZEPH10RepositoryCache_Find(cache, "NOPE", "LTO4", "LIB"), nullptr);
    // Status 2 is the server's answer for an unknown customer, logged once as "Unknown
    // Customer-ID". The failure is kept for that key, so repeated lookups and FindDefault get
    // nothing and send no further request.
    EXPECT_EQ(cache.status, 2);
    const size_t afterFailure = Requests().size();
    // Same key again: nothing is sent, and the list still held (ACME.LTO4) is not used for it.
    EXPECT_EQ(ZEPH10RepositoryCache_Find(cache, "NOPE", "LTO4", "LIB"), nullptr);
    EXPECT_EQ(cache.status, 2);
    EXPECT_EQ(ZEPH10RepositoryCache_FindDefault(cache, "NOPE", "LTO4", ZEPH10REPO_TYPE_ONSITE), nullptr);
    EXPECT_EQ(Requests().size(), afterFailure);
    EXPECT_EQ(log.count("ZBT000E Cache Refresh failed: Unknown Customer-ID"), 1u) << log.text();

    // The list held for the earlier key still answers without a request.
    EXPECT_NE(ZEPH10RepositoryCache_Find(cache, "ACME", "LTO4", "LIB"), nullptr);
    EXPECT_EQ(Requests().size(), afterFailure);

    // Empty ids are refused before any request.
    EXPECT_EQ(ZEPH10RepositoryCache_Find(cache, "", "LTO4", "LIB"), nullptr);
    // The cache refuses empty ids without a request. An empty customer-id gives 2 and an empty
    // media-id 3, the same codes an unknown customer and an unknown media get.
    EXPECT_EQ(cache.status, 2);
    EXPECT_EQ(ZEPH10RepositoryCache_Find(cache, "ACME", "", "LIB"), nullptr);
    EXPECT_EQ(cache.status, 3);
    EXPECT_EQ(Requests().size(), afterFailure);
}

TEST_F(CacheTest, RepositoryDescriptionsDefaultsAndInit) {
    ZEPH10RepositoryCache cache;
    ZEPH10RepositoryCache_Init(cache, &api);
    char buffer[64];
    EXPECT_STREQ(ZEPH10RepositoryCache_Describe(cache, "ACME", "LTO4", "INIT", buffer, sizeof buffer), "Initial Repository");
    EXPECT_EQ(Requests().size(), 0u);

    // A repository with an empty name, like RACK, and an id not in the list, like ZZZZ, are both
    // described as "ID(" plus the id plus ")". INIT is described without any list.
    struct Case {
        const char* id;
        const char* text;
    } cases[] = {{"VLT1", "Vault one"}, {"RACK", "ID(RACK)"}, {"ZZZZ", "ID(ZZZZ)"}, {"LIB", "Tape library"}};
    for (const Case& c : cases) EXPECT_STREQ(ZEPH10RepositoryCache_Describe(cache, "ACME", "LTO4", c.id, buffer, sizeof buffer), c.text);

    // Defaults: 0x80 set, offsite bit 0x40 equal to the type; first in repository-id order.
    const ZEPH10RepositoryRecord* offsite = ZEPH10RepositoryCache_FindDefault(cache, "ACME", "LTO4", ZEPH10REPO_TYPE_OFFSITE);
    ASSERT_NE(offsite, nullptr);
    EXPECT_EQ(offsite->repositoryId(), "VLT2");
    // LIB (0x80) and VLT2 (0xC0) carry the default bit. The offsite type keeps VLT2, whose 0x40
    // bit is set; type 7 gives LIB, whose 0x40 bit is clear. VLT1 has 0x40 without 0x80 and is not
    // picked.
    const ZEPH10RepositoryRecord* onsite = ZEPH10RepositoryCache_FindDefault(cache, "ACME", "LTO4", 7);
    ASSERT_NE(onsite, nullptr);
    EXPECT_EQ(onsite->repositoryId(), "LIB");

    const ZEPH10RepositoryRecord* byName = ZEPH10RepositoryCache_FindByDescription(cache, "ACME", "LTO4", "Vault two");
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(byName->repositoryId(), "VLT2");
    // Descriptions match whole: "Vault" is the start of two names and finds neither. The whole
    // test used one list.
    EXPECT_EQ(ZEPH10RepositoryCache_FindByDescription(cache, "ACME", "LTO4", "Vault"), nullptr);
    EXPECT_EQ(CountRequests("List-Repository"), 1u);
}

TEST_F(CacheTest, AddAndUpdateRepositoryUseTheLoadedKey) {
    ZEPH10RepositoryCache cache;
    ZEPH10RepositoryCache_Init(cache, &api);
    ASSERT_NE(ZEPH10RepositoryCache_Find(cache, "ACME", "LTO4", "LIB"), nullptr);
    ZEPH10RepositoryRecord fresh = *ZEPH10RepositoryCache_Find(cache, "ACME", "LTO4", "VLT1");
    fresh.setRepositoryId("NEW1");
    fresh.setName("New vault");
    EXPECT_EQ(ZEPH10RepositoryCache_AddRepository(cache, fresh), 0) << log.text();
    EXPECT_TRUE(log.has("ZBT000N Adding Repository: ACME.LTO4.NEW1")) << log.text();
    // Adding the same id again returns the server's 11, which is logged with the text
    // ZEPH10API_ReturnCodeText gives for it.
    EXPECT_EQ(ZEPH10RepositoryCache_AddRepository(cache, fresh), 11);
    char text[ZEPH10_CODE_TEXT_SIZE];
    EXPECT_TRUE(log.has(std::string("ZBT000E Add failed: ") + ZEPH10API_ReturnCodeText(11, text))) << log.text();
    fresh.setName("Renamed vault");
    EXPECT_EQ(ZEPH10RepositoryCache_UpdateRepository(cache, fresh), 0) << log.text();
    EXPECT_TRUE(log.has("ZBT000N Updating Repository: ACME.LTO4.NEW1")) << log.text();
    // The items held are not changed by either.
    EXPECT_EQ(ZEPH10RepositoryCache_Find(cache, "ACME", "LTO4", "NEW1"), nullptr);

    std::vector<cachetest::Request> requests = Requests();
    // The four requests are the list, the two adds and the update; no list follows the writes. The
    // update payload is 3172 bytes. It holds the loaded key's customer-id and media-id in 8 bytes,
    // then the 3164-byte record copied from VLT1, with the repository-id at its start and the
    // 20-character name at offset 40.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[1].function, "Add-Repository");
    EXPECT_EQ(requests[3].function, "Update-Repository");
    ASSERT_EQ(requests[3].payload.size(), 3172u);
    EXPECT_EQ(requests[3].text(0, 4), "ACME");
    EXPECT_EQ(requests[3].text(4, 4), "LTO4");
    EXPECT_EQ(requests[3].text(8, 4), "NEW1");
    EXPECT_EQ(requests[3].text(8 + 40, 20), "Renamed vault");
    // Bytes of the record the client does not interpret travel as they were read.
    EXPECT_EQ(0, std::memcmp(requests[3].payload.data() + 8 + 68, fresh.data() + 68, 3164 - 68));
}

TEST_F(CacheTest, ContainerCacheRefreshesAgainAfterAMiss) {
    ZEPH10ContainerCache cache;
    ZEPH10ContainerCache_Init(cache, &api);
    const ZEPH10ContainerRecord* c = ZEPH10ContainerCache_FindByNumber(cache, 1);
    ASSERT_NE(c, nullptr) << log.text();
    EXPECT_EQ(c->volumeId(), "B00001");
    EXPECT_NE(ZEPH10ContainerCache_FindByNumber(cache, 1), nullptr);
    EXPECT_EQ(CountRequests("List-Container"), 1u);
    EXPECT_TRUE(log.has("ZBT000I Refreshing Container Cache")) << log.text();
    EXPECT_TRUE(log.has("ZBT000N Container Cache refreshed with 1 entries")) << log.text();

    // A miss sends nothing at once, but the cache lists again at its next lookup. The following
    // lookup of 1 raises the count to 2, and the one after is answered from that list.
    EXPECT_EQ(ZEPH10ContainerCache_FindByNumber(cache, 99), nullptr);
    EXPECT_EQ(cache.status, 2);
    EXPECT_EQ(CountRequests("List-Container"), 1u);
    EXPECT_NE(ZEPH10ContainerCache_FindByNumber(cache, 1), nullptr);
    EXPECT_EQ(CountRequests("List-Container"), 2u);
    EXPECT_NE(ZEPH10ContainerCache_FindByNumber(cache, 1), nullptr);
    EXPECT_EQ(CountRequests("List-Container"), 2u);
    for (const cachetest::Request& r : Requests()) EXPECT_TRUE(r.payload.empty());
}

TEST_F(CacheTest, VolumeCacheTargetFilterKeepsMatchingVolumes) {
    ZEPH10VolumeCache cache;
    ZEPH10VolumeCache_Init(cache, &api);
    // With VLT*, A00001 (VLT1) and A00003 (VLT2) stay, and A00002 (LIB) and A00004 (RACK) are
    // dropped, which gives count 2 and "Removed 2 items". A dropped volume is not found, with
    // status 4.
    cache.targetFilter = "VLT*";
    EXPECT_EQ(ZEPH10VolumeCache_Refresh(cache, "ACME", "LTO4"), 0) << log.text();
    EXPECT_EQ(cache.count, 2u);
    EXPECT_TRUE(log.has("ZBT000I Removed 2 items using filter: VLT*")) << log.text();
    EXPECT_NE(ZEPH10VolumeCache_Find(cache, "ACME", "LTO4", "A00001"), nullptr);
    EXPECT_NE(ZEPH10VolumeCache_Find(cache, "ACME", "LTO4", "A00003"), nullptr);
    EXPECT_EQ(ZEPH10VolumeCache_Find(cache, "ACME", "LTO4", "A00002"), nullptr);
    EXPECT_EQ(cache.status, 4);
    EXPECT_EQ(ZEPH10VolumeCache_Find(cache, "ACME", "LTO4", "A00004"), nullptr);
    EXPECT_EQ(CountRequests("List-Volume"), 1u);

    // The force flag fetches the same key again, once.
    cache.targetFilter.clear();
    // forceRefresh makes the next lookup read the held ACME.LTO4 again and is cleared by it. With
    // no filter, all four volumes stay.
    cache.forceRefresh = true;
    EXPECT_NE(ZEPH10VolumeCache_Find(cache, "ACME", "LTO4", "A00002"), nullptr);
    EXPECT_FALSE(cache.forceRefresh);
    EXPECT_EQ(cache.count, 4u);
    EXPECT_NE(ZEPH10VolumeCache_Find(cache, "ACME", "LTO4", "A00004"), nullptr);
    EXPECT_EQ(CountRequests("List-Volume"), 2u);

    // An unknown media: the refresh result is the server's code and nothing is found.
    EXPECT_EQ(ZEPH10VolumeCache_Find(cache, "ACME", "NONE", "A00002"), nullptr);
    EXPECT_EQ(cache.status, 3);
    // The lookup's list request for ACME.NONE gave 3. The explicit Refresh of that key returns 3
    // again without sending anything, as the count of three lists shows.
    EXPECT_EQ(ZEPH10VolumeCache_Refresh(cache, "ACME", "NONE"), 3);
    EXPECT_EQ(CountRequests("List-Volume"), 3u);
}

// Lookups that go back and forth between media read each media's list once, and a list whose
// read failed is not asked for again; the answers are those of the list of the media asked for.
TEST_F(CacheTest, VolumeListsAreReadOncePerMediaInAnyOrder) {
    ZEPH10VolumeCache cache;
    ZEPH10VolumeCache_Init(cache, &api);
    struct Lookup {
        const char *customer, *media, *volume;
        int status;
    };
    // Four distinct keys over three rounds, with ACME.NONE failing with 3. Four List-Volume
    // requests in all show that each list, failed or not, is kept alongside the others, and that a
    // miss with status 4 sends no Get-Volume.
    const Lookup lookups[] = {{"ACME", "LTO4", "A00001", 0}, {"ACME", "LTO6", "B00001", 0},
                              {"ACME", "LTO6", "A00001", 4}, {"BETA", "LTO4", "A00001", 4},
                              {"ACME", "NONE", "A00001", 3}, {"ACME", "LTO4", "B00001", 4}};
    for (int round = 0; round < 3; ++round)
        for (const Lookup& l : lookups) {
            const ZEPH10VolumeRecord* found = ZEPH10VolumeCache_Find(cache, l.customer, l.media, l.volume);
            EXPECT_EQ(cache.status, l.status) << l.customer << "." << l.media << "." << l.volume << " round " << round;
            EXPECT_EQ(found != nullptr, l.status == 0);
            if (found) EXPECT_EQ(found->volumeId(), l.volume);
        }
    EXPECT_EQ(CountRequests("List-Volume"), 4u);
    EXPECT_EQ(CountRequests("Get-Volume"), 0u);
    // Destroy drops the held lists, so the next lookup reads ACME.LTO6 again as the fifth list.
    ZEPH10VolumeCache_Destroy(cache);
    EXPECT_NE(ZEPH10VolumeCache_Find(cache, "ACME", "LTO6", "B00001"), nullptr);
    EXPECT_EQ(CountRequests("List-Volume"), 5u);
}

// A volume changed or added on the server after its list was read is read again at its next
// lookup, once, so the answer is the one a fresh list would give (target filter included).
TEST_F(CacheTest, ChangedVolumesAreReadAgainOnce) {
    ZEPH10VolumeCache cache;
    ZEPH10VolumeCache_Init(cache, &api);
    cache.targetFilter = "VLT*";
    ASSERT_NE(ZEPH10VolumeCache_Find(cache, "ACME", "LTO4", "A00001"), nullptr);
    ASSERT_EQ(ZEPH10VolumeCache_Find(cache, "ACME", "LTO4", "A00002"), nullptr);
    // VLT* drops A00002 and B00001, both at LIB, yet both lists are read and held. The later count
    // of two lists rests on that.
    ASSERT_EQ(ZEPH10VolumeCache_Find(cache, "ACME", "LTO6", "B00001"), nullptr);  // the LTO6 list is held now

    // A00001 moves to LIB, A00002 to VLT9; N00001 is added with target VLT3.
    auto retarget = [&](const char* volume, const char* target) {
        // Builds the update from the body just read, so the other fields go back as read and only
        // the target changes. Each call sends one Get-Volume before the baseline count.
        ZEPH10VolumeBody body;
        ASSERT_EQ(ZEPH10Volume_Read(api, "ACME", "LTO4", volume, body), 0);
        ZEPH10VolumeUpdateBuffer update = ZEPH10VolumeUpdateBuffer::FromBody("ACME", "LTO4", volume, body);
        update.setTargetRepository(target);
        ASSERT_EQ(ZEPH10Volume_Update(api, update), 0);
    };
    retarget("A00001", "LIB");
    retarget("A00002", "VLT9");
    ZEPH10VolumeUpdateBuffer added;
    added.setCustomerId("ACME");
    added.setMediaId("LTO4");
    added.setVolumeId("N00001");
    added.setTargetRepository("VLT3");
    ZEPH10APIRequest add;
    add.function = ZEPH10FN_ADD_VOLUME;
    add.size = ZEPH10VolumeUpdateBuffer::kSize;
    add.payload = added.data();
    ZEPH10APIReplyPtr reply = api.Request(api, add);
    ASSERT_EQ(reply->returnCode, 0);
    ZEPH10API_FreeReply(reply);
    const size_t reads = CountRequests("Get-Volume");

    // Each named volume is marked to be read again at its next lookup, A00003 included though it
    // did not change.
    for (const char* volume : {"A00001", "A00002", "N00001", "A00003"})
        ZEPH10VolumeCache_VolumeChanged(cache, "ACME", "LTO4", volume);
    // The first round reads each marked volume once; the second is answered from the cache. A00001
    // now points at LIB and falls out under VLT*, while A00002 at VLT9 and N00001 at VLT3 pass.
    // That gives count 3, four reads and no new list.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(ZEPH10VolumeCache_Find(cache, "ACME", "LTO4", "A00001"), nullptr);
        EXPECT_EQ(cache.status, 4);
        const ZEPH10VolumeRecord* retargeted = ZEPH10VolumeCache_Find(cache, "ACME", "LTO4", "A00002");
        ASSERT_NE(retargeted, nullptr);
        EXPECT_EQ(retargeted->targetRepository(), "VLT9");
        const ZEPH10VolumeRecord* fresh = ZEPH10VolumeCache_Find(cache, "ACME", "LTO4", "N00001");
        ASSERT_NE(fresh, nullptr);
        EXPECT_EQ(fresh->volumeId(), "N00001");
        EXPECT_NE(ZEPH10VolumeCache_Find(cache, "ACME", "LTO4", "A00003"), nullptr);
        EXPECT_EQ(cache.count, 3u);
    }
    EXPECT_EQ(CountRequests("Get-Volume") - reads, 4u);
    EXPECT_EQ(CountRequests("List-Volume"), 2u);
}

TEST_F(CacheTest, ClusterNamesCompareWithoutCaseSpacesOrHyphens) {
    ZEPH10ClusterCache cache;
    ZEPH10ClusterCache_Init(cache, &api);
    // Case is ignored, and space, hyphen and underscore compare as one kind of character, so both
    // variants find "Off site-A". Separators are not dropped: "Offsite A" has one separator fewer
    // and finds nothing.
    for (const char* name : {"Off site-A", "OFF_SITE_A", "off-site_a"}) {
        const ZEPH10DataClusterRecord* r = ZEPH10ClusterCache_FindByName(cache, "ACME", name);
        ASSERT_NE(r, nullptr) << name;
        EXPECT_EQ(r->number(), 7u);
    }
    EXPECT_EQ(ZEPH10ClusterCache_FindByName(cache, "ACME", "Offsite A"), nullptr);
    // Status 79 follows any miss in a list that was read, by name, by empty name or by number.
    EXPECT_EQ(cache.status, 79);
    EXPECT_EQ(ZEPH10ClusterCache_FindByName(cache, "ACME", ""), nullptr);
    EXPECT_EQ(cache.status, 79);
    ASSERT_NE(ZEPH10ClusterCache_FindByNumber(cache, "ACME", 3), nullptr);
    EXPECT_EQ(ZEPH10ClusterCache_FindByNumber(cache, "ACME", 3)->name(), "Finance");
    EXPECT_EQ(ZEPH10ClusterCache_FindByNumber(cache, "ACME", 4), nullptr);
    EXPECT_EQ(cache.status, 79);
    EXPECT_EQ(CountRequests("List-Cluster"), 1u);
    EXPECT_TRUE(log.has("ZBT000I Refreshing Data Cluster Cache for ACME")) << log.text();
    EXPECT_TRUE(log.has("ZBT000N Cluster Cache refreshed with 2 entries")) << log.text();

    // A customer whose list cannot be had finds nothing, even though ACME's list is still held.
    EXPECT_EQ(ZEPH10ClusterCache_FindByNumber(cache, "NOPE", 3), nullptr);
    // NOPE gives 2, and ACME's held list is not used for it. The second NOPE lookup sends nothing
    // more, as the count stays at two lists.
    EXPECT_EQ(cache.status, 2);
    EXPECT_EQ(ZEPH10ClusterCache_FindByName(cache, "NOPE", "Finance"), nullptr);
    EXPECT_EQ(CountRequests("List-Cluster"), 2u);
}

TEST_F(CacheTest, AttributeLookupsByVolumeAndByValue) {
    ZEPH10AttributeCache cache;
    ZEPH10AttributeCache_Init(cache, &api);
    // The first lookup sends Get-AttributeType for the customer, then the list of attribute 0 for
    // ACME.LTO4. A00004 has no attribute 0 and gives status 4.
    const ZEPH10AttributeRecord* a = ZEPH10AttributeCache_FindByVolume(cache, "ACME", "LTO4", "A00002", 0);
    ASSERT_NE(a, nullptr) << log.text();
    EXPECT_EQ(a->value(), "Weekly");
    EXPECT_EQ(ZEPH10AttributeCache_FindByVolume(cache, "ACME", "LTO4", "A00004", 0), nullptr);
    EXPECT_EQ(cache.status, 4);

    // Two volumes with the same value: the first one wins.
    const ZEPH10AttributeRecord* first = ZEPH10AttributeCache_FindByValue(cache, "ACME", "LTO4", "Monthly full", 0);
    // The value map is keyed by value, so its three attributes make two items, and the first
    // volume, A00001, keeps "Monthly full". Value lookups are case-exact by default, and the map
    // is built only once.
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->volumeId(), "A00001");
    EXPECT_EQ(ZEPH10AttributeCache_FindByValue(cache, "ACME", "LTO4", "MONTHLY FULL", 0), nullptr);
    EXPECT_TRUE(log.has("ZBT000I Building Attribute Value Map")) << log.text();
    EXPECT_TRUE(log.has("ZBT000I Attribute Value Map build with 2 item")) << log.text();
    EXPECT_EQ(log.count("ZBT000I Building Attribute Value Map"), 1u);

    // The key block form.
    uint8_t block[ZEPH10ATTR_KEY_BLOCK_SIZE] = {};
    // The key block holds the customer-id at bytes 0-3 and the media-id at 4-7. The volume-id runs
    // from byte 8, zero-filled through byte 17, and the attribute number is a little-endian 32-bit
    // value at byte 18.
    std::memcpy(block, "ACME", 4);
    std::memcpy(block + 4, "LTO4", 4);
    std::memcpy(block + 8, "A00003", 6);
    zeph10::PutLE32(block + 18, 0);
    ASSERT_NE(ZEPH10AttributeCache_FindByKey(cache, block), nullptr);
    EXPECT_EQ(ZEPH10AttributeCache_FindByKey(cache, block)->value(), "Monthly full");

    // Another attribute number is another list; the type table is fetched once per customer.
    ASSERT_NE(ZEPH10AttributeCache_FindByValue(cache, "ACME", "LTO4", "LABEL-77", 5), nullptr);
    // Attribute 5 is a second List-Attributes; the type table is not asked for again. Number 0
    // gives "Description" though the table holds DESCRIPTION, and a number missing from the table
    // gives "Attribute" and the number.
    EXPECT_EQ(ZEPH10AttributeCache_AttributeName(cache, 5), "LABEL");
    EXPECT_EQ(ZEPH10AttributeCache_AttributeName(cache, 0), "Description");
    EXPECT_EQ(ZEPH10AttributeCache_AttributeName(cache, 9), "Attribute 9");
    EXPECT_EQ(CountRequests("List-Attributes"), 2u);
    EXPECT_EQ(CountRequests("Get-AttributeType"), 1u);

    std::vector<cachetest::Request> requests = Requests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[0].function, "Get-AttributeType");
    EXPECT_EQ(requests[1].function, "List-Attributes");
    // A List-Attributes payload is 12 bytes: the customer-id, the media-id and the attribute
    // number as a little-endian 32-bit value.
    ASSERT_EQ(requests[1].payload.size(), 12u);
    EXPECT_EQ(requests[1].text(0, 4), "ACME");
    EXPECT_EQ(requests[1].text(4, 4), "LTO4");
    EXPECT_EQ(zeph10::GetLE32(requests[1].payload.data() + 8), 0u);

    testing::internal::CaptureStdout();
    // Dump prints the list held last, attribute 5's, one volume per line with its value in
    // brackets.
    ZEPH10AttributeCache_Dump(cache);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ZEPH10AttributeCache_Dump: A00002(LABEL-77)\n");
}

TEST_F(CacheTest, AttributeCacheQuietCaselessAndNoTypes) {
    testsupport::ScopedEnv nocase("ZEPHATTRIBUTENOCASELOOKUP", "1");
    ZEPH10AttributeCache cache;
    ZEPH10AttributeCache_Init(cache, &api);
    // Init sets NOCASE from the environment variable; QUIET and NO_TYPES are then added to the
    // flags by hand.
    EXPECT_EQ(cache.flags, uint32_t(ZEPH10ATTR_NOCASE));
    cache.flags |= ZEPH10ATTR_QUIET | ZEPH10ATTR_NO_TYPES;
    // NOCASE lets "monthly FULL" find A00001. With NO_TYPES no Get-AttributeType is sent, and with
    // QUIET no log line mentions an attribute.
    const ZEPH10AttributeRecord* r = ZEPH10AttributeCache_FindByValue(cache, "ACME", "LTO4", "monthly FULL", 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->volumeId(), "A00001");
    EXPECT_EQ(CountRequests("Get-AttributeType"), 0u);
    EXPECT_EQ(log.text().find("Attribute"), std::string::npos) << log.text();

    // After a destroy the cache fetches again.
    ZEPH10AttributeCache_Destroy(cache);
    // After Destroy the list of attribute 0 is read again, making two List-Attributes.
    EXPECT_NE(ZEPH10AttributeCache_FindByVolume(cache, "ACME", "LTO4", "A00001", 0), nullptr);
    EXPECT_EQ(CountRequests("List-Attributes"), 2u);
}
