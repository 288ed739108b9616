// The walk of the traversal against the emulator: the requests it sends, the levels it visits,
// the volume filter, the flags, sub-routines that end their level, and list failures.
#include <gtest/gtest.h>

#include "traversal_fixture.h"
#include "volumes/traversal.h"

using namespace traversaltest;

namespace {

// The text form of reports, whatever the environment of the test run says.
struct ScopedEnvForReport {
    // Both variables are held at no value (std::nullopt) while the struct lives, so the report
    // comes out in text form on stdout whatever the run's environment is.
    testsupport::ScopedEnv format{"ZEPHREPORTFORMAT", std::nullopt};
    testsupport::ScopedEnv drop{"ZEPHDROPREPORT", std::nullopt};
};

// A traversal whose volume sub-routine records the identity of every volume it is given.
struct Walk {
    // Init sets the defaults and only the volume sub-routine is replaced. The default customer and
    // media sub-routines go on listing the next level.
    explicit Walk(ZEPH10APIControl& api) {
        ZEPH10Traversal_Init(t, api);
        t.userContext = &visited;
        t.VolumeSubroutine = [](ZEPH10Traversal& t) {
            t.Context<std::vector<std::string>>()->push_back(ZEPH10Traversal_VolumeIdentity(t));
            return 1;
        };
    }
    // Closing in the destructor gives each loop pass in the filter and level tests a fresh
    // traversal, closed before the next one starts.
    ~Walk() { ZEPH10Traversal_Close(t); }
    ZEPH10Traversal t;
    std::vector<std::string> visited;
};

TEST_F(TraversalTest, WalksEveryListedCustomerMediaAndVolumeWithOneListPerLevel) {
    Start();
    Walk walk(api);
    // Run returns 1 for a walk that completed.
    EXPECT_EQ(ZEPH10Traversal_Run(walk.t), 1);
    EXPECT_EQ(walk.visited, AllListedVolumes());

    EXPECT_TRUE(log.has("ZBT000I Initializaing Attribute Control: Index[0]")) << log.text();
    EXPECT_TRUE(log.has("ZBT000N Listing Customers"));
    EXPECT_TRUE(log.has("ZBT000N Customer List successful: Customers(4) Excluded(0)"));
    EXPECT_TRUE(log.has("ZBT000N Processing Customer: ACME-Acme Corporation (3/7)")) << log.text();
    EXPECT_TRUE(log.has("ZBT000N Listing Media"));
    EXPECT_TRUE(log.has("ZBT000N Media List successful: Media(2) Excluded(0)"));
    EXPECT_TRUE(log.has("ZBT000N Processing Media: LTO4-LTO-4 cartridges"));
    EXPECT_TRUE(log.has("ZBT000N Volume List successful: Volumes(8) Excluded(0)"));
    EXPECT_FALSE(log.has("ZBT000N Processing Customer: HIDE-Not listed (0/0)"));

    std::vector<LoggedRequest> requests = Requests();
    // One List-Customer, then one List-Media per customer and one List-Volume per media. ACME has
    // two media (LTO4 and LTO6) and BETA and GAMA one each, which gives these eight requests in
    // this order.
    ASSERT_EQ(Functions(requests),
              (std::vector<std::string>{"List-Customer", "List-Media", "List-Volume", "List-Volume", "List-Media",
                                        "List-Volume", "List-Media", "List-Volume"}));
    // The low byte of the flags is 0x4 on these list requests. With
    // ZEPH10TRAV_VOLUME_LIST_ARGUMENT, List-Volume gets 0x84 instead (see
    // QuietFlagsAndVolumeListArgument).
    EXPECT_EQ(requests[0].flags & 0xFF, 0x4u);
    EXPECT_TRUE(requests[0].payload.empty());
    EXPECT_EQ(requests[1].payload, std::vector<uint8_t>({'A', 'C', 'M', 'E'}));
    EXPECT_EQ(requests[1].flags & 0xFF, 0x4u);
    // requests[3] is the second List-Volume, for ACME's LTO6. Its payload is the customer and
    // media ids, and its option is 0 because no volume list argument was asked for.
    ASSERT_EQ(requests[3].payload.size(), 8u);
    EXPECT_EQ(requests[3].text(0, 4), "ACME");
    EXPECT_EQ(requests[3].text(4, 4), "LTO6");
    EXPECT_EQ(requests[3].flags & 0xFF, 0x4u);
    EXPECT_EQ(requests[3].option, 0u);
    // requests[7] is the last List-Volume, the one for GAMA's only media.
    EXPECT_EQ(requests[7].text(0, 4), "GAMA");
}

// No VolumeSubroutine is set, so the default one runs and logs each volume by its bare id
// ("D00001"), not its qualified identity.
TEST_F(TraversalTest, DefaultVolumeSubroutineLogsEachVolume) {
    Start();
    ZEPH10Traversal t;
    ZEPH10Traversal_Init(t, api);
    t.volumeFilterText = "GAMA.*.*";
    EXPECT_EQ(ZEPH10Traversal_Run(t), 1);
    ZEPH10Traversal_Close(t);
    EXPECT_TRUE(log.has("ZBT000N Processing Volume: D00001")) << log.text();
    EXPECT_TRUE(log.has("ZBT000N Processing Media: DLT1-DLT tapes"));
}

TEST_F(TraversalTest, QuietFlagsAndVolumeListArgument) {
    Start();
    Walk walk(api);
    // The quiet flags drop the "Listing" and "List successful" lines at all three levels. The
    // list-argument flag puts volumeListArgument into the List-Volume option and raises that
    // request's flags low byte from 0x4 to 0x84.
    walk.t.flags |= ZEPH10TRAV_QUIET_CUSTOMERS | ZEPH10TRAV_QUIET_MEDIA | ZEPH10TRAV_QUIET_VOLUMES |
                    ZEPH10TRAV_VOLUME_LIST_ARGUMENT;
    walk.t.volumeListArgument = 77;
    // With the walk kept to BETA, only three requests go out, so media and volumes of customers
    // outside the pattern are never listed.
    walk.t.volumeFilterText = "BETA.*.*";
    EXPECT_EQ(ZEPH10Traversal_Run(walk.t), 1);
    EXPECT_EQ(walk.visited, std::vector<std::string>{"BETA.LTO4.A00001"});
    for (const std::string& line : log.lines()) {
        EXPECT_EQ(line.find("Listing"), std::string::npos) << line;
        EXPECT_EQ(line.find("List successful"), std::string::npos) << line;
    }
    std::vector<LoggedRequest> requests = Requests();
    ASSERT_EQ(Functions(requests), (std::vector<std::string>{"List-Customer", "List-Media", "List-Volume"}));
    EXPECT_EQ(requests[2].flags & 0xFF, 0x84u);
    EXPECT_EQ(requests[2].option, 77u);
}

// One case: the filter text, extra traversal flags, the data cluster pattern, and the identities
// expected in walk order.
struct FilterCase {
    const char* filter;
    uint32_t flags;
    const char* clusterFilter;
    std::vector<std::string> expected;
};

TEST_F(TraversalTest, VolumeFilterSelectsAtEachLevel) {
    Start();
    // An empty text and "*" both select all volumes. "+M!I" requires M and excludes I. With
    // IGNORE_VOLUME_PATTERN the "X*" volume part stops filtering, so all eight ACME.LTO4 volumes
    // come back, while "@LIB+M" still cuts them to two.
    const std::vector<FilterCase> cases = {
        {"", 0, "", AllListedVolumes()},
        {"*", 0, "", AllListedVolumes()},
        {"ACME.LTO4.A0000[1-3]", 0, "", {"ACME.LTO4.A00001", "ACME.LTO4.A00002", "ACME.LTO4.A00003"}},
        {"*.*.*@VLT1", 0, "", {"ACME.LTO4.A00001"}},
        {"+M!I", 0, "", {"ACME.LTO4.A00002", "BETA.LTO4.A00001"}},
        {"ACME.*.B*", 0, "", {"ACME.LTO6.B00001", "ACME.LTO6.B00002"}},
        // Flag 0x2: the volume pattern is ignored, customer, media, repository and flags still apply.
        {"ACME.LTO4.X*", ZEPH10TRAV_IGNORE_VOLUME_PATTERN, "",
         {"ACME.LTO4.A00001", "ACME.LTO4.A00002", "ACME.LTO4.A00003", "ACME.LTO4.A00004", "ACME.LTO4.A00005",
          "ACME.LTO4.A00006", "ACME.LTO4.A123", "ACME.LTO4.C00001"}},
        {"ACME.LTO4.X*@LIB+M", ZEPH10TRAV_IGNORE_VOLUME_PATTERN, "", {"ACME.LTO4.A00002", "ACME.LTO4.A00005"}},
        {"ACME.LTO4.X*", 0, "", {}},
        // The data cluster filter: volumes without a cluster or of another cluster are skipped.
        {"", 0, "Fin*", {"ACME.LTO4.A00004"}},
        {"", 0, "Payroll*", {}},
    };
    // Each case gets a new Walk on the same session, so visited starts empty and the filter is
    // parsed by that case's own Run.
    for (const FilterCase& c : cases) {
        Walk walk(api);
        walk.t.volumeFilterText = c.filter;
        walk.t.flags |= c.flags;
        walk.t.dataClusterFilter = c.clusterFilter;
        EXPECT_EQ(ZEPH10Traversal_Run(walk.t), 1);
        EXPECT_EQ(walk.visited, c.expected) << "filter '" << c.filter << "' flags " << c.flags;
    }
    // The log keeps the interpretation from every case. This checks the third case's, where the
    // unset repository shows as "*" and the missing flags as an empty "Flags()".
    EXPECT_TRUE(log.has("ZBT001N Volume filter interpreted as: Customer(ACME) Media(LTO4) Volume(A0000[1-3]) "
                        "Repository(*) Flags()"))
        << log.text();
}

// A sub-routine returning 0 ends its level: the customer walk, this customer's media, this
// media's volumes. The run still returns 1.
TEST_F(TraversalTest, SubroutineReturningZeroEndsItsLevel) {
    Start();
    struct Case {
        const char* level;
        std::vector<std::string> visited;
        const char* message;
        size_t messages;
    };
    // messages counts the exit line. The customer case stops after ACME once. The media case
    // leaves each of the three customers' media lists after the first media. The volume case
    // leaves each of the four volume lists after its first volume.
    const std::vector<Case> cases = {
        {"customer", {}, "ZBT000W Exiting Customer List on request from sub-routine", 1},
        {"media",
         {"ACME.LTO4.A00001", "ACME.LTO4.A00002", "ACME.LTO4.A00003", "ACME.LTO4.A00004", "ACME.LTO4.A00005",
          "ACME.LTO4.A00006", "ACME.LTO4.A123", "ACME.LTO4.C00001", "BETA.LTO4.A00001", "GAMA.DLT1.D00001"},
         "ZBT000W Exiting Media List on request from sub-routine", 3},
        {"volume", {"ACME.LTO4.A00001", "ACME.LTO6.B00001", "BETA.LTO4.A00001", "GAMA.DLT1.D00001"},
         "ZBT000W Exiting Volume List on request from sub-routine", 4},
    };
    for (const Case& c : cases) {
        log.clear();
        NewRequests();
        Walk walk(api);
        const std::string level = c.level;
        std::vector<std::string> customers;
        if (level == "customer") {
            // Captures customers by reference. Returning 0 ends the customer walk after ACME, so
            // no media list is ever requested.
            walk.t.CustomerSubroutine = [&customers](ZEPH10Traversal& t) {
                customers.push_back(t.currentCustomer->customerId());
                return 0;
            };
        } else if (level == "media") {
            // Keeps the default media sub-routine, which lists the volumes, and calls it before
            // returning 0, so the first media's volumes are still walked.
            auto listVolumes = walk.t.MediaSubroutine;
            walk.t.MediaSubroutine = [listVolumes](ZEPH10Traversal& t) {
                listVolumes(t);
                return 0;
            };
        } else {
            walk.t.VolumeSubroutine = [](ZEPH10Traversal& t) {
                t.Context<std::vector<std::string>>()->push_back(ZEPH10Traversal_VolumeIdentity(t));
                return 0;
            };
        }
        // Run returns 1 in all three cases even though a level was ended early.
        EXPECT_EQ(ZEPH10Traversal_Run(walk.t), 1) << c.level;
        EXPECT_EQ(walk.visited, c.visited) << c.level;
        EXPECT_EQ(log.count(c.message), c.messages) << c.level << "\n" << log.text();
        if (level == "customer") {
            EXPECT_EQ(customers, std::vector<std::string>{"ACME"});
            EXPECT_EQ(Functions(NewRequests()), std::vector<std::string>{"List-Customer"});
        }
    }
}

TEST_F(TraversalTest, RunWithoutCustomerSubroutineSendsNothing) {
    Start();
    ZEPH10Traversal t;
    ZEPH10Traversal_Init(t, api);
    t.CustomerSubroutine = nullptr;
    // With no customer sub-routine, Run logs a warning and returns 0 before sending any request.
    EXPECT_EQ(ZEPH10Traversal_Run(t), 0);
    ZEPH10Traversal_Close(t);
    EXPECT_TRUE(log.has("ZBT000W No Customer Sub-routine passed"));
    EXPECT_TRUE(Requests().empty());
}

TEST_F(TraversalTest, CustomerPreFilterSkipsCustomers) {
    Start();
    Walk walk(api);
    // The pre-filter returns false for ACME, so none of ACME's volumes is visited.
    walk.t.CustomerPreFilter = [](ZEPH10Traversal&, const ZEPH10CustomerRecord& c) { return c.customerId() != "ACME"; };
    EXPECT_EQ(ZEPH10Traversal_Run(walk.t), 1);
    EXPECT_EQ(walk.visited, (std::vector<std::string>{"BETA.LTO4.A00001", "GAMA.DLT1.D00001"}));
}

TEST_F(TraversalTest, FailingCustomerListEndsTheRunWithZero) {
    // The emulator answers List-Customer with code 2, logged as Unknown Customer-ID. Run returns
    // 0, and no success line with zero counts may appear.
    Start({"--fault-return", "2:List-Customer"});
    Walk walk(api);
    EXPECT_EQ(ZEPH10Traversal_Run(walk.t), 0);
    EXPECT_TRUE(walk.visited.empty());
    EXPECT_TRUE(log.has("ZBT000E Customer List Failed: Unknown Customer-ID")) << log.text();
    EXPECT_FALSE(log.has("ZBT000N Customer List successful: Customers(0) Excluded(0)"));
}

// A failing List-Media ends the whole walk (the default customer sub-routine returns 0).
TEST_F(TraversalTest, FailingMediaListEndsTheWalk) {
    // Code 3 on List-Media makes the default customer sub-routine return 0, so the walk ends after
    // the first customer while Run still returns 1.
    Start({"--fault-return", "3:List-Media"});
    Walk walk(api);
    EXPECT_EQ(ZEPH10Traversal_Run(walk.t), 1);
    EXPECT_TRUE(log.has("ZBT000E Media List Failed: Unknown Media-ID")) << log.text();
    EXPECT_TRUE(log.has("ZBT000W Exiting Customer List on request from sub-routine"));
    EXPECT_EQ(Functions(Requests()), (std::vector<std::string>{"List-Customer", "List-Media"}));
}

// A failing List-Volume ends the media walk of that customer only.
TEST_F(TraversalTest, FailingVolumeListEndsThatCustomersMediaOnly) {
    // Code 4 on each List-Volume makes the default media sub-routine return 0, so each customer
    // stops after its first media. ACME's LTO6 is never listed, which leaves three List-Volume
    // requests and three exit lines.
    Start({"--fault-return", "4:List-Volume"});
    Walk walk(api);
    EXPECT_EQ(ZEPH10Traversal_Run(walk.t), 1);
    EXPECT_EQ(log.count("ZBT000E Volume List Failed: Unknown Volume-ID"), 3u) << log.text();
    EXPECT_EQ(log.count("ZBT000W Exiting Media List on request from sub-routine"), 3u);
    EXPECT_EQ(Functions(Requests()),
              (std::vector<std::string>{"List-Customer", "List-Media", "List-Volume", "List-Media", "List-Volume",
                                        "List-Media", "List-Volume"}));
}

// Each run lists the server afresh and reparses the filter text.
TEST_F(TraversalTest, SecondRunListsAgainWithTheNewFilter) {
    Start();
    Walk walk(api);
    walk.t.volumeFilterText = "GAMA.*.*";
    EXPECT_EQ(ZEPH10Traversal_Run(walk.t), 1);
    // visited accumulates across both runs on the same traversal. The attribute-control line
    // appears only once in the log for both runs.
    walk.t.volumeFilterText = "BETA.*.*";
    EXPECT_EQ(ZEPH10Traversal_Run(walk.t), 1);
    EXPECT_EQ(walk.visited, (std::vector<std::string>{"GAMA.DLT1.D00001", "BETA.LTO4.A00001"}));
    EXPECT_EQ(log.count("ZBT000I Initializaing Attribute Control: Index[0]"), 1u);
}

// Programs fill "Main-Report" during the walk; the traversal closes it.
TEST_F(TraversalTest, MainReportIsFilledByTheProgramAndClosedByTheTraversal) {
    Start();
    ScopedEnvForReport textForm;
    // Stdout is captured because the report's output is looked for there after the traversal
    // closes.
    testing::internal::CaptureStdout();
    {
        ZEPH10Traversal t;
        ZEPH10Traversal_Init(t, api);
        EXPECT_EQ(t.reportName, "Main-Report");
        t.volumeFilterText = "ACME.LTO6.*";
        // The program sets up the report's column and header before Run and adds one row per
        // volume from the sub-routine.
        t.report.AddColumn(20, "Volume", 0);
        t.report.Header(nullptr, "Volumes seen", nullptr);
        t.VolumeSubroutine = [](ZEPH10Traversal& t) {
            t.report.Row("%s", ZEPH10Traversal_VolumeIdentity(t).c_str());
            return 1;
        };
        EXPECT_EQ(ZEPH10Traversal_Run(t), 1);
        EXPECT_EQ(ZEPH10Traversal_Close(t), 0);
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Volumes seen"), std::string::npos) << out;
    EXPECT_NE(out.find("ACME.LTO6.B00001"), std::string::npos) << out;
    EXPECT_NE(out.find("ACME.LTO6.B00002"), std::string::npos) << out;
}

TEST_F(TraversalTest, WithoutLogNothingIsWritten) {
    Start();
    // With api.log null, the log is cleared after building the Walk, so only Run's output could
    // appear there, and nothing does even though every volume is visited.
    api.log = nullptr;
    Walk walk(api);
    log.clear();
    EXPECT_EQ(ZEPH10Traversal_Run(walk.t), 1);
    EXPECT_EQ(walk.visited.size(), AllListedVolumes().size());
    EXPECT_TRUE(log.lines().empty()) << log.text();
}

}  // namespace
