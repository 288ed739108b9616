// Shared by the cache, barcode and scan-file tests: an emulator with a catalogue written by the
// test, served over loopback TCP with a request log; a logged-on session whose messages are
// captured; and the requests the emulator saw after the logon.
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

namespace cachetest {

// The captured message log (support/log_capture.h).
using Log = testsupport::LogCapture;
// A request as the emulator logged it (support/request_log.h).
using Request = testsupport::LoggedRequest;

// An emulator with the test's catalogue and a logged-on session.
class SimSession : public ::testing::Test {
protected:
    void Start(const std::string& catalogueJson, std::vector<std::string> extra = {}) {
        testsupport::writeFile(dir.file("catalogue.json"), catalogueJson);
        std::vector<std::string> args = {"--catalogue", dir.file("catalogue.json"), "--request-log",
                                         dir.file("requests.jsonl")};
        args.insert(args.end(), extra.begin(), extra.end());
        sim = std::make_unique<testsupport::SimProcess>(args);
        ASSERT_TRUE(sim->ok()) << sim->errors();
        ZEPH10API_Init(&api);
        api.log = &log.program;
        ASSERT_EQ(ZEPH10API_Connect(api, sim->host().c_str(), sim->port().c_str()), 0) << log.text();
        ASSERT_EQ(ZEPH10API_Logon(api, "batch", "spoolmark", 40, nullptr), 0) << log.text();
    }

    // The requests after logon (Logon and ID-Server left out), as far as the emulator logged them.
    std::vector<Request> Requests() {
        std::vector<Request> out;
        for (Request& r : testsupport::readRequestLog(dir.file("requests.jsonl")))
            if (r.function != "Logon" && r.function != "ID-Server") out.push_back(std::move(r));
        return out;
    }
    size_t CountRequests(const std::string& function) {
        std::vector<Request> all = Requests();
        return static_cast<size_t>(
            std::count_if(all.begin(), all.end(), [&](const Request& r) { return r.function == function; }));
    }

    void TearDown() override {
        if (sim) sim->Stop();
    }

    testsupport::TempDir dir;
    Log log;
    std::unique_ptr<testsupport::SimProcess> sim;
    ZEPH10APIControl api;
};

}  // namespace cachetest
