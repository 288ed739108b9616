// The update-volume round trip: Get-Volume, the callback's change, Update-Volume with the whole
// record. The emulator refuses an update whose unknown bytes differ from what it sent, and its
// saved catalogue shows what was stored.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "server/records/volume.h"
#include "traversal_fixture.h"
#include "volumes/traversal.h"
#include "volumes/volume_read_update.h"

using namespace traversaltest;

namespace {

// Shared between WalkAndUpdate's volume sub-routine, which reaches it through userContext, and the
// test. Both results stay -1 unless the target volume was visited and the update was called, so a
// -1 after the walk means the target was never reached.
struct UpdateRun {
    std::string target;  // identity of the volume to update
    // Passed to ZEPH10Traversal_UpdateVolume with the run itself as its argument, so in these
    // walks the callback's argument parameter is never null.
    ZEPH10Traversal::ModifyCallback modify;
    // The return of ZEPH10Traversal_UpdateVolume. The tests below expect 1 when the update went
    // through or the callback declined, and 0 when the server refused the read or the update.
    int result = -1;
    // Copied from the traversal right after the call. It is 0 on success or decline, and otherwise
    // the server's return code, e.g. 4 when Get-Volume is faulted with code 4.
    int lastUpdateResult = -1;
};

// Walks ACME.LTO4 and calls the update-volume operation on the one volume named by the run.
void WalkAndUpdate(ZEPH10APIControl& api, UpdateRun& run) {
    ZEPH10Traversal t;
    ZEPH10Traversal_Init(t, api);
    // Only ACME's LTO4 volumes reach the sub-routine, so a target outside that media is never
    // visited.
    t.volumeFilterText = "ACME.LTO4.*";
    t.userContext = &run;
    // The lambda captures nothing, so the run travels through userContext and Context<UpdateRun>()
    // casts it back.
    t.VolumeSubroutine = [](ZEPH10Traversal& t) {
        UpdateRun& run = *t.Context<UpdateRun>();
        if (ZEPH10Traversal_VolumeIdentity(t) == run.target) {
            // Called from inside the sub-routine, while the traversal has a current volume.
            // UpdateOutsideTheWalkDoesNothing shows the same call with no current volume returning
            // 0 and sending nothing.
            run.result = ZEPH10Traversal_UpdateVolume(t, run.modify, &run);
            run.lastUpdateResult = t.lastUpdateResult;
        }
        // Returning 1 keeps the volume list going after the target, so the walk completes
        // normally.
        return 1;
    };
    // Run's return is not checked here; the tests judge the outcome from the run's fields and the
    // log.
    ZEPH10Traversal_Run(t);
    ZEPH10Traversal_Close(t);
}

// Reads the body straight through the API, outside any walk. A nonzero return fails the current
// test, but the body is returned either way.
ZEPH10VolumeBody ReadBody(ZEPH10APIControl& api, const char* volume) {
    ZEPH10VolumeBody body;
    EXPECT_EQ(ZEPH10Volume_Read(api, "ACME", "LTO4", volume, body), 0);
    return body;
}

// Scans the "volumes" array of a parsed catalogue for the ACME/LTO4 entry with this volume id, and
// returns null when none matches. The volume_id comparison works because its right side is a
// std::string.
cJSON* SavedVolume(cJSON* root, const std::string& volume) {
    cJSON* v = nullptr;
    cJSON_ArrayForEach(v, cJSON_GetObjectItem(root, "volumes")) {
        if (std::string(cJSON_GetObjectItem(v, "customer_id")->valuestring) == "ACME" &&
            std::string(cJSON_GetObjectItem(v, "media_id")->valuestring) == "LTO4" &&
            cJSON_GetObjectItem(v, "volume_id")->valuestring == volume)
            return v;
    }
    return nullptr;
}

TEST_F(TraversalTest, UpdateVolumeChangesOnlyTheCallbacksFields) {
    Start();
    // The body read before the walk is the baseline. NewRequests then clears that read from the
    // request window, so the later NewRequests holds only the walk's requests.
    const ZEPH10VolumeBody before = ReadBody(api, "A00002");
    NewRequests();

    UpdateRun run;
    run.target = "ACME.LTO4.A00002";
    // Checks that the buffer comes prefilled with the key of the volume just read. It then changes
    // only two fields: it adds flag r and sets target slot 42.
    run.modify = [](ZEPH10VolumeUpdateBuffer& buffer, void* argument, OBQProgram* log) {
        EXPECT_NE(argument, nullptr);
        EXPECT_NE(log, nullptr);
        EXPECT_EQ(buffer.customerId(), "ACME");
        EXPECT_EQ(buffer.mediaId(), "LTO4");
        EXPECT_EQ(buffer.volumeId(), "A00002");
        buffer.setFlags(buffer.flags() | ZEPH10VOLFLAG_r);
        buffer.setTargetSlot(42);
        // Returning 1 asks for the update to be sent; DecliningCallbackSendsNoUpdate covers
        // returning 0.
        return 1;
    };
    WalkAndUpdate(api, run);
    EXPECT_EQ(run.result, 1) << log.text();
    EXPECT_EQ(run.lastUpdateResult, 0);
    EXPECT_TRUE(log.has("ZBT000N Volume (ACME.LTO4.A00002) updated OK")) << log.text();

    // What went over the wire: Get-Volume with the 18-byte key, Update-Volume with the 320-byte
    // buffer holding the body just read, changed in the two fields only.
    std::vector<LoggedRequest> requests = NewRequests();
    std::vector<LoggedRequest> writes;
    // Drops the walk's list requests, leaving only the read and update pair.
    for (const LoggedRequest& r : requests)
        if (r.function == "Get-Volume" || r.function == "Update-Volume") writes.push_back(r);
    ASSERT_EQ(Functions(writes), (std::vector<std::string>{"Get-Volume", "Update-Volume"}));
    // The 18-byte key is 4 customer bytes, 4 media bytes and 10 volume bytes, as the text offsets
    // below show.
    ASSERT_EQ(writes[0].payload.size(), 18u);
    EXPECT_EQ(writes[0].text(0, 4), "ACME");
    EXPECT_EQ(writes[0].text(4, 4), "LTO4");
    EXPECT_EQ(writes[0].text(8, 10), "A00002");
    const std::vector<uint8_t>& sent = writes[1].payload;
    // The 320-byte update is the 18-byte key, two bytes at 18 and 19 that must be zero, and the
    // 300-byte body starting at offset 20.
    ASSERT_EQ(sent.size(), 320u);
    EXPECT_EQ(writes[1].text(0, 4), "ACME");
    EXPECT_EQ(writes[1].text(8, 10), "A00002");
    EXPECT_EQ(sent[18], 0);
    EXPECT_EQ(sent[19], 0);
    ZEPH10VolumeBody expected = before;
    expected.setFlags(before.flags() | ZEPH10VOLFLAG_r);
    expected.setTargetSlot(42);
    // The baseline with the same two fields changed must equal the body that was sent, so a change
    // to any other byte by the buffer shows here.
    EXPECT_EQ(std::memcmp(sent.data() + 20, expected.data(), 300), 0);

    // The server now holds exactly that body: every other byte is as it was.
    const ZEPH10VolumeBody after = ReadBody(api, "A00002");
    // Every body byte outside the 4-byte flags field and the 4-byte target-slot field must read
    // back unchanged from the server.
    for (size_t i = 0; i < 300; ++i) {
        const bool changed = (i >= ZEPH10VolumeBodyLayout::kFlags && i < ZEPH10VolumeBodyLayout::kFlags + 4) ||
                             (i >= ZEPH10VolumeBodyLayout::kTargetSlot && i < ZEPH10VolumeBodyLayout::kTargetSlot + 4);
        if (!changed) EXPECT_EQ(after.data()[i], before.data()[i]) << "body byte " << i;
    }
    EXPECT_EQ(after.flags(), before.flags() | ZEPH10VOLFLAG_r);
    EXPECT_EQ(after.targetSlot(), 42);

    // The saved catalogue: the changed volume shows the two changes, its other fields and every
    // other volume are as loaded.
    ZEPH10API_Close(api);
    // The session is closed and the emulator stopped before saved.json is read.
    sim->Stop();
    cJSON* saved = cJSON_Parse(testsupport::readFile(dir.file("saved.json")).c_str());
    // kCatalogue is the JSON the emulator loaded, used as the reference for the volumes that must
    // be unchanged.
    cJSON* loaded = cJSON_Parse(kCatalogue);
    ASSERT_NE(saved, nullptr);
    cJSON* a2 = SavedVolume(saved, "A00002");
    ASSERT_NE(a2, nullptr);
    std::string a2Flags = cJSON_GetObjectItem(a2, "flags")->valuestring;
    // Flag letters are sorted before comparing, so their order in the saved string does not
    // matter. "Mr" is A00002's M flag plus the r added by the callback.
    std::sort(a2Flags.begin(), a2Flags.end());
    EXPECT_EQ(a2Flags, "Mr");
    EXPECT_EQ(cJSON_GetObjectItem(a2, "target_slot")->valueint, 42);
    // Fields the callback did not touch keep their catalogue values.
    EXPECT_EQ(cJSON_GetObjectItem(a2, "current_slot")->valueint, 3);
    EXPECT_STREQ(cJSON_GetObjectItem(a2, "move_user")->valuestring, "batch");
    EXPECT_STREQ(cJSON_GetObjectItem(a2, "target_repository")->valuestring, "VLT1");
    EXPECT_EQ(cJSON_GetObjectItem(a2, "move_start_time")->valuedouble, 1735700000.0);
    cJSON* v = nullptr;
    // Every other ACME.LTO4 volume of the loaded catalogue must appear in the saved one with the
    // same set of flag letters.
    cJSON_ArrayForEach(v, cJSON_GetObjectItem(loaded, "volumes")) {
        const std::string id = cJSON_GetObjectItem(v, "volume_id")->valuestring;
        if (id == "A00002" || std::string(cJSON_GetObjectItem(v, "media_id")->valuestring) != "LTO4" ||
            std::string(cJSON_GetObjectItem(v, "customer_id")->valuestring) != "ACME")
            continue;
        cJSON* s = SavedVolume(saved, id);
        ASSERT_NE(s, nullptr) << id;
        std::string savedFlags = cJSON_GetObjectItem(s, "flags")->valuestring;
        std::string loadedFlags = cJSON_GetObjectItem(v, "flags")->valuestring;
        std::sort(savedFlags.begin(), savedFlags.end());
        std::sort(loadedFlags.begin(), loadedFlags.end());
        EXPECT_EQ(savedFlags, loadedFlags) << id;
    }
    cJSON_Delete(saved);
    cJSON_Delete(loaded);
}

TEST_F(TraversalTest, DecliningCallbackSendsNoUpdate) {
    Start();
    NewRequests();
    UpdateRun run;
    run.target = "ACME.LTO4.A00001";
    // The callback changes the buffer but returns 0, so the change is not sent. Only Get-Volume
    // goes out, the result is still 1 and lastUpdateResult is 0.
    run.modify = [](ZEPH10VolumeUpdateBuffer& buffer, void*, OBQProgram*) {
        buffer.setTargetSlot(99);
        return 0;
    };
    WalkAndUpdate(api, run);
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(run.lastUpdateResult, 0);
    size_t reads = 0, updates = 0;
    for (const LoggedRequest& r : NewRequests()) {
        reads += r.function == "Get-Volume";
        updates += r.function == "Update-Volume";
    }
    EXPECT_EQ(reads, 1u);
    EXPECT_EQ(updates, 0u);
    // The change made in the declined buffer never reached the server.
    EXPECT_EQ(ReadBody(api, "A00001").targetSlot(), 0);
}

TEST_F(TraversalTest, FailedReadIsLoggedAndReturned) {
    // The emulator answers Get-Volume with code 4, which is logged as Unknown Volume-ID. The
    // update returns 0, keeps 4 as lastUpdateResult and never calls the callback.
    Start({"--fault-return", "4:Get-Volume"});
    UpdateRun run;
    run.target = "ACME.LTO4.A00002";
    bool called = false;
    run.modify = [&called](ZEPH10VolumeUpdateBuffer&, void*, OBQProgram*) {
        called = true;
        return 1;
    };
    WalkAndUpdate(api, run);
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.lastUpdateResult, 4);
    EXPECT_FALSE(called);
    EXPECT_TRUE(log.has("ZBT000E Read of Volume failed (ACME.LTO4.A00002): Unknown Volume-ID")) << log.text();
    for (const LoggedRequest& r : Requests()) EXPECT_NE(r.function, "Update-Volume");
}

// An update the server refuses: the emulator rejects a record whose reserved bytes are not zero.
TEST_F(TraversalTest, RefusedUpdateIsLoggedAndReturned) {
    Start();
    UpdateRun run;
    run.target = "ACME.LTO4.A00001";
    run.modify = [](ZEPH10VolumeUpdateBuffer& buffer, void*, OBQProgram*) {
        // Writes 0x0101 into the reserved 16-bit field, which the emulator refuses. Only the start
        // of the log line is checked, since the reason that follows comes from the server's return
        // code.
        buffer.SetU16(ZEPH10VolumeUpdateBuffer::kReserved, 0x0101);
        return 1;
    };
    WalkAndUpdate(api, run);
    EXPECT_EQ(run.result, 0);
    EXPECT_NE(run.lastUpdateResult, 0);
    bool logged = false;
    for (const std::string& line : log.lines())
        logged |= line.rfind("ZBT000E Volume (ACME.LTO4.A00001) update failed: ", 0) == 0;
    EXPECT_TRUE(logged) << log.text();
}

TEST_F(TraversalTest, UpdateOutsideTheWalkDoesNothing) {
    Start();
    ZEPH10Traversal t;
    ZEPH10Traversal_Init(t, api);
    NewRequests();
    EXPECT_EQ(
        ZEPH10Traversal_UpdateVolume(t, [](ZEPH10VolumeUpdateBuffer&, void*, OBQProgram*) { return 1; }, nullptr), 0);
    EXPECT_TRUE(NewRequests().empty());
    EXPECT_EQ(ZEPH10Traversal_VolumeIdentity(t), "");
    ZEPH10Traversal_Close(t);
}

}  // namespace
