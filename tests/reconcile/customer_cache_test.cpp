// The Reconcile program's customer list against the emulator: one List-Customer for many
// lookups, bisection over the listed order, names, a failing list, and the add and update
// requests with their messages.
#include <gtest/gtest.h>

#include "customer_cache.h"
#include "runtime/program.h"
#include "server/api_control.h"
#include "server/api_logon.h"
#include "support/e2e.h"

using namespace testsupport;

namespace {

// Each test calls Start; TearDown then closes the connection and the log.
class CustomerCacheTest : public ::testing::Test {
protected:
    // simArguments go to the emulator, such as a fault to inject. A failed ASSERT returns only
    // from Start, so the test body still runs on a half-built fixture.
    void Start(std::vector<std::string> simArguments = {}) {
        server = std::make_unique<E2EServer>(sourcePath("tests/reconcile/cases/catalogue.json"), false, simArguments);
        ASSERT_TRUE(server->ok()) << server->errors();
        // Log reads this file back to check the messages the cache writes through program.
        logFile = tmpfile();
        program.output = logFile;
        program.prefix = "ZBT";
        program.flags |= OBQPROG_NOTCONSOLE | OBQPROG_NOCOLOR;
        ZEPH10API_Init(&api);
        api.log = &program;
        ASSERT_EQ(ZEPH10API_Connect(api, server->host().c_str(), server->port().c_str()), 0);
        // Init sends nothing: the first Find loads the list, as the request list in
        // OneListServesEveryLookup shows.
        ASSERT_EQ(ZEPH10API_Logon(api, "batch", "spoolmark", 40, nullptr), 0);
        ZEPH10CustomerCache_Init(cache, api);
    }
    // Output goes back to stderr before the file is closed; logFile stays null if Start stopped
    // before creating it.
    void TearDown() override {
        ZEPH10API_Close(api);
        program.output = stderr;
        if (logFile) fclose(logFile);
    }
    // Flushes first, so that buffered messages are in the file, then reads it from the start.
    std::string Log() {
        fflush(logFile);
        rewind(logFile);
        std::string all;
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, logFile)) > 0) all.append(buffer, n);
        return all;
    }
    // Stopping the server first makes its list of functions complete; no request can be sent after
    // this.
    std::vector<std::string> Requests() {
        server->Stop();
        return server->requestFunctions();
    }

    std::unique_ptr<E2EServer> server;
    OBQProgram program;
    FILE* logFile = nullptr;
    ZEPH10APIControl api;
    ZEPH10CustomerCache cache;
};

}  // namespace

TEST_F(CustomerCacheTest, OneListServesEveryLookup) {
    Start();
    EXPECT_EQ(cache.state, ZEPH10CUSTOMERCACHE_CREATED);
    // A blank id finds nothing but makes the first Find load the whole list: 4 records of 336
    // bytes, a 1344-byte buffer.
    EXPECT_EQ(cache.Find(cache, "    "), nullptr);  // loads the list
    EXPECT_EQ(cache.state, ZEPH10CUSTOMERCACHE_MISSED);
    EXPECT_EQ(cache.count, 4u);
    EXPECT_EQ(cache.bufferSize, 4u * 336u);
    for (const char* id : {"ACME", "BET2", "BETA", "NOAC"}) {
        const ZEPH10CustomerRecord* c = cache.Find(cache, id);
        ASSERT_NE(c, nullptr) << id;
        EXPECT_EQ(c->customerId(), id);
        EXPECT_EQ(cache.state, ZEPH10CUSTOMERCACHE_FOUND);
    }
    // BET is a prefix of BET2 and BETA but no full id, so the search misses; so does an empty id.
    EXPECT_EQ(cache.Find(cache, "BET"), nullptr);
    EXPECT_EQ(cache.Find(cache, ""), nullptr);
    EXPECT_EQ(cache.state, ZEPH10CUSTOMERCACHE_MISSED);
    EXPECT_STREQ(cache.Name(cache, "BETA"), "Beta Industries");
    // An unknown id gives the fixed fallback name, not null.
    EXPECT_STREQ(cache.Name(cache, "ZZZZ"), "Unknown-Customer");
    EXPECT_EQ(cache.Find(cache, "ACME")->ironMountainAccount(), 70000u);
    cache.Destroy(cache);
    EXPECT_EQ(cache.count, 0u);
    EXPECT_TRUE(logContains(Log(), "ZBT000I Refreshing Customer Cache"));
    EXPECT_TRUE(logContains(Log(), "ZBT000N Customer Cache refreshed with 4 entries"));
    // Many Finds and Names, yet exactly one List-Customer reaches the server.
    EXPECT_EQ(Requests(), (std::vector<std::string>{"Logon", "ID-Server", "List-Customer"}));
}

TEST_F(CustomerCacheTest, FailingListLeavesItEmpty) {
    // The emulator returns 13 for List-Customer: the cache keeps that code, stays empty and logs
    // the failure.
    Start({"--fault-return", "13:List-Customer"});
    EXPECT_EQ(cache.Find(cache, "ACME"), nullptr);
    EXPECT_EQ(cache.lastReturnCode, 13);
    EXPECT_EQ(cache.count, 0u);
    EXPECT_TRUE(logContains(Log(), "ZBT000E Cache Refresh failed: ")) << Log();
}

TEST_F(CustomerCacheTest, AddAndUpdateSendTheRecord) {
    Start();
    ZEPH10CustomerRecord customer;
    customer.setCustomerId("NEW1");
    customer.setDescription("New customer");
    customer.setIronMountainAccount(70001);
    EXPECT_EQ(cache.Add(cache, customer), 0);
    customer.setDescription("Renamed customer");
    EXPECT_EQ(cache.Update(cache, customer), 0);
    // The first Add created NEW1, so a second Add with the same id fails.
    EXPECT_NE(cache.Add(cache, customer), 0);  // exists already
    std::string log = Log();
    EXPECT_TRUE(logContains(log, "ZBT000N Adding Customer: NEW1"));
    EXPECT_TRUE(logContains(log, "ZBT000N Updating Customer: NEW1"));
    EXPECT_TRUE(logContains(log, "ZBT000E Add failed: ")) << log;
    // The catalogue the emulator saved must hold NEW1 with the updated description, which shows
    // that Update reached the server.
    Json saved = server->savedCatalogue();
    ASSERT_TRUE(saved);
    bool found = false;
    const cJSON* c = nullptr;
    cJSON_ArrayForEach(c, cJSON_GetObjectItemCaseSensitive(saved.get(), "customers")) {
        if (jsonString(c, "customer_id") != "NEW1") continue;
        found = true;
        EXPECT_EQ(jsonString(c, "description"), "Renamed customer");
    }
    EXPECT_TRUE(found);
}
