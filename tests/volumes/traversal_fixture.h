// Shared by the traversal tests: a small catalogue served by the emulator over loopback TCP with
// a request log, a logged-on session whose messages are captured, configuration files written
// on the fly, and the requests the emulator saw.
#pragma once
#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "runtime/program.h"
#include "server/api_control.h"
#include "server/api_logon.h"
#include "support/request_log.h"
#include "support/sim_process.h"
#include "support/log_capture.h"
#include "support/support.h"
#include "volumes/traversal.h"

namespace traversaltest {

// The captured message log (support/log_capture.h).
using LogCapture = testsupport::LogCapture;
// A request as the emulator logged it (support/request_log.h).
using testsupport::LoggedRequest;

// The catalogue of the traversal tests. Customer HIDE carries the not-listed mark. In ACME.LTO4:
// A123 plain; A00001 with a description (flag N) in vault VLT1; A00002 moving to VLT1 by batch
// (program 40); A00003 with a move date (flag D) and an expiry date; A00004 in container 1 and
// data cluster 7; C00001 a container of 3; A00005 moving to VLT2 by operator with flag I; A00006
// last written on 15 December 2024 at noon UTC.
inline const char* kCatalogue = R"({
  "users": [ { "user_id": "batch", "password": "spoolmark" } ],
  "customers": [
    { "customer_id": "ACME", "description": "Acme Corporation", "first_count": 3, "second_count": 7, "category": 1 },
    { "customer_id": "BETA", "description": "Beta Industries", "category": 2 },
    { "customer_id": "GAMA", "description": "Gamma Storage", "category": 12 },
    { "customer_id": "HIDE", "description": "Not listed", "list_flags": 8 }
  ],
  "media": [
    { "customer_id": "ACME", "media_id": "LTO4", "description": "LTO-4 cartridges" },
    { "customer_id": "ACME", "media_id": "LTO6", "description": "LTO-6 cartridges" },
    { "customer_id": "BETA", "media_id": "LTO4", "description": "LTO-4 cartridges" },
    { "customer_id": "GAMA", "media_id": "DLT1", "description": "DLT tapes" },
    { "customer_id": "HIDE", "media_id": "LTO4", "description": "LTO-4 cartridges" }
  ],
  "repositories": [
    { "customer_id": "ACME", "media_id": "LTO4", "repository_id": "LIB", "name": "Tape library", "flags": 128 },
    { "customer_id": "ACME", "media_id": "LTO4", "repository_id": "VLT1", "name": "Vault", "flags": 192 }
  ],
  "volumes": [
    { "customer_id": "ACME", "media_id": "LTO4", "volume_id": "A123", "flags": "",
      "current_repository": "LIB", "target_repository": "LIB" },
    { "customer_id": "ACME", "media_id": "LTO4", "volume_id": "A00001", "flags": "N",
      "current_repository": "VLT1", "target_repository": "VLT1", "current_slot": 12 },
    { "customer_id": "ACME", "media_id": "LTO4", "volume_id": "A00002", "flags": "M",
      "current_repository": "LIB", "current_slot": 3, "target_repository": "VLT1", "target_slot": 0,
      "move_program": 40, "move_user": "batch", "move_start_time": 1735700000 },
    { "customer_id": "ACME", "media_id": "LTO4", "volume_id": "A00003", "flags": "D",
      "current_repository": "LIB", "target_repository": "LIB",
      "next_move_date": "2025-03-17", "expiry_date": "2026-01-31" },
    { "customer_id": "ACME", "media_id": "LTO4", "volume_id": "A00004", "flags": "",
      "current_repository": "LIB", "target_repository": "LIB", "data_cluster": 7, "container": 1 },
    { "customer_id": "ACME", "media_id": "LTO4", "volume_id": "C00001", "flags": "B",
      "current_repository": "LIB", "target_repository": "LIB", "content_count": 3 },
    { "customer_id": "ACME", "media_id": "LTO4", "volume_id": "A00005", "flags": "MI",
      "current_repository": "LIB", "target_repository": "VLT2",
      "move_program": 63, "move_user": "operator", "move_start_time": 1735700000 },
    { "customer_id": "ACME", "media_id": "LTO4", "volume_id": "A00006", "flags": "",
      "current_repository": "LIB", "target_repository": "LIB", "last_write_time": 1734264000 },
    { "customer_id": "ACME", "media_id": "LTO6", "volume_id": "B00001", "flags": "" },
    { "customer_id": "ACME", "media_id": "LTO6", "volume_id": "B00002", "flags": "" },
    { "customer_id": "BETA", "media_id": "LTO4", "volume_id": "A00001", "flags": "Mr",
      "current_repository": "LIB", "target_repository": "VLT1" },
    { "customer_id": "GAMA", "media_id": "DLT1", "volume_id": "D00001", "flags": "" },
    { "customer_id": "HIDE", "media_id": "LTO4", "volume_id": "H00001", "flags": "" }
  ],
  "attributes": [
    { "customer_id": "ACME", "media_id": "LTO4", "volume_id": "A00001", "number": 0, "value": "Monthly full backup" },
    { "customer_id": "ACME", "media_id": "LTO4", "volume_id": "A123", "number": 0, "value": "Should not be read" }
  ],
  "data_clusters": [ { "customer_id": "ACME", "number": 7, "name": "Finance backups" } ],
  "containers": [ { "number": 1, "customer_id": "ACME", "media_id": "LTO4", "volume_id": "C00001" } ]
})";

// Every volume of the catalogue that the traversal visits (HIDE is not listed), in walk order.
inline std::vector<std::string> AllListedVolumes() {
    return {"ACME.LTO4.A00001", "ACME.LTO4.A00002", "ACME.LTO4.A00003", "ACME.LTO4.A00004", "ACME.LTO4.A00005",
            "ACME.LTO4.A00006", "ACME.LTO4.A123",   "ACME.LTO4.C00001", "ACME.LTO6.B00001", "ACME.LTO6.B00002",
            "BETA.LTO4.A00001", "GAMA.DLT1.D00001"};
}

// The emulator with the catalogue (or extra arguments), a request log and a saved catalogue at
// exit, and a session logged on as batch.
class TraversalTest : public ::testing::Test {
protected:
    void SetUp() override { unsetenv("ZEPHUNQUALIFIEDVOLUME"); }

    void Start(std::vector<std::string> extra = {}, const std::string& catalogue = kCatalogue) {
        testsupport::writeFile(dir.file("catalogue.json"), catalogue);
        std::vector<std::string> args = {"--catalogue", dir.file("catalogue.json"), "--request-log",
                                         dir.file("requests.jsonl"), "--save", dir.file("saved.json")};
        args.insert(args.end(), extra.begin(), extra.end());
        sim = std::make_unique<testsupport::SimProcess>(args);
        ASSERT_TRUE(sim->ok()) << sim->errors();
        ZEPH10API_Init(&api);
        api.log = &log.program;
        ASSERT_EQ(ZEPH10API_Connect(api, sim->host().c_str(), sim->port().c_str()), 0) << log.text();
        ASSERT_EQ(ZEPH10API_Logon(api, "batch", "spoolmark", 40, nullptr), 0) << log.text();
    }

    // Writes a configuration file and loads it into the control record.
    void Configure(const std::string& text) {
        testsupport::writeFile(dir.file("traversal.cfg"), text);
        ASSERT_EQ(log.program.ReadConfiguration(dir.file("traversal.cfg")), 1) << log.text();
    }

    // The requests after logon (Logon and ID-Server left out); stops the emulator.
    std::vector<LoggedRequest> Requests() {
        ZEPH10API_Close(api);
        sim->Stop();
        std::vector<LoggedRequest> all = testsupport::readRequestLog(dir.file("requests.jsonl"));
        std::vector<LoggedRequest> out;
        for (const LoggedRequest& r : all)
            if (r.function != "Logon" && r.function != "ID-Server") out.push_back(r);
        return out;
    }

    // Requests since the last call (the emulator keeps running).
    std::vector<LoggedRequest> NewRequests() {
        std::vector<LoggedRequest> all = testsupport::readRequestLog(dir.file("requests.jsonl"));
        std::vector<LoggedRequest> out;
        for (size_t i = seen_; i < all.size(); ++i)
            if (all[i].function != "Logon" && all[i].function != "ID-Server") out.push_back(all[i]);
        seen_ = all.size();
        return out;
    }

    static std::vector<std::string> Functions(const std::vector<LoggedRequest>& requests) {
        std::vector<std::string> out;
        for (const LoggedRequest& r : requests) out.push_back(r.function);
        return out;
    }

    testsupport::TempDir dir;
    LogCapture log;
    std::unique_ptr<testsupport::SimProcess> sim;
    ZEPH10APIControl api;

private:
    size_t seen_ = 0;
};

}  // namespace traversaltest
