// The "traversal" group of the configuration file: element selection at the customer, media and
// volume levels, skip, translations, every volume criterion and the trace on standard output.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "text/clock.h"
#include "traversal_fixture.h"
#include "volumes/traversal.h"

using namespace traversaltest;

namespace {

// What the walk saw of one volume: its identity, the effective ids and flags, and whether a
// volume element was selected for it.
struct Visit {
    std::string identity;
    std::string effective;  // customer.media.volume after translation
    uint32_t translated = 0;
    bool element = false;
};

std::string Effective(const char* field, size_t width) { return std::string(field, strnlen(field, width)); }

struct Walk {
    explicit Walk(ZEPH10APIControl& api, const char* filter = "") {
        ZEPH10Traversal_Init(t, api);
        t.volumeFilterText = filter;
        t.userContext = &visits;
        t.VolumeSubroutine = [](ZEPH10Traversal& t) {
            Visit v;
            v.identity = ZEPH10Traversal_VolumeIdentity(t);
            v.effective = Effective(t.customerId, 4) + "." + Effective(t.mediaId, 4) + "." + Effective(t.volumeId, 10);
            v.translated = t.flags & (ZEPH10TRAV_CUSTOMER_TRANSLATED | ZEPH10TRAV_MEDIA_TRANSLATED |
                                      ZEPH10TRAV_VOLUME_TRANSLATED);
            v.element = t.volumeElement != nullptr;
            t.Context<std::vector<Visit>>()->push_back(v);
            return 1;
        };
    }
    ~Walk() { ZEPH10Traversal_Close(t); }
    std::vector<std::string> Visited() const {
        std::vector<std::string> out;
        for (const Visit& v : visits) out.push_back(v.identity);
        return out;
    }
    std::vector<std::string> Selected() const {
        std::vector<std::string> out;
        for (const Visit& v : visits)
            if (v.element) out.push_back(v.identity);
        return out;
    }
    ZEPH10Traversal t;
    std::vector<Visit> visits;
};

std::set<std::string> Customers(const std::vector<std::string>& identities) {
    std::set<std::string> out;
    for (const std::string& i : identities) out.insert(i.substr(0, 4));
    return out;
}

TEST_F(TraversalTest, CustomerElementSkip) {
    Start();
    struct Case {
        const char* customers;  // the "customer" list
        std::set<std::string> visited;
    };
    const std::vector<Case> cases = {
        // An element without any criterion is never selected, so its skip skips nothing.
        {"( { skip = true; } )", {"ACME", "BETA", "GAMA"}},
        {"( { id = \"*\"; skip = true; } )", {}},
        {"( { id = \"B*\"; skip = true; } )", {"ACME", "GAMA"}},
        {"( { description = \"*Industries\"; skip = true; } )", {"ACME", "GAMA"}},
        {"( { category = \"1?\"; skip = true; } )", {"ACME", "BETA"}},
        // Every present criterion must match.
        {"( { id = \"A*\"; category = \"2\"; skip = true; } )", {"ACME", "BETA", "GAMA"}},
        // A key of the wrong type counts as absent.
        {"( { id = 5; skip = true; } )", {"ACME", "BETA", "GAMA"}},
        {"( { id = \"*\"; skip = \"yes\"; } )", {"ACME", "BETA", "GAMA"}},
        // The first selected element wins.
        {"( { id = \"ACME\"; skip = false; }, { id = \"*\"; skip = true; } )", {"ACME"}},
    };
    for (const Case& c : cases) {
        Configure(std::string("traversal = { customer = ") + c.customers + "; };");
        NewRequests();
        Walk walk(api);
        EXPECT_EQ(ZEPH10Traversal_Run(walk.t), 1);
        EXPECT_EQ(Customers(walk.Visited()), c.visited) << c.customers;
        // A skipped customer's media are not listed.
        size_t media = 0;
        for (const LoggedRequest& r : NewRequests()) media += r.function == "List-Media";
        EXPECT_EQ(media, c.visited.size()) << c.customers;
    }
}

TEST_F(TraversalTest, MediaAndVolumeElementSkip) {
    Start();
    Configure(R"(traversal = { customer = ( { id = "ACME";
        media = ( { id = "LTO6"; skip = true; },
                  { description = "LTO-4*"; volume = ( { id = "A0000[2-6]"; skip = true; } ); } ); } ); };)");
    Walk walk(api);
    EXPECT_EQ(ZEPH10Traversal_Run(walk.t), 1);
    EXPECT_EQ(walk.Visited(), (std::vector<std::string>{"ACME.LTO4.A00001", "ACME.LTO4.A123", "ACME.LTO4.C00001",
                                                        "BETA.LTO4.A00001", "GAMA.DLT1.D00001"}));
}

TEST_F(TraversalTest, TranslationsOfCustomerMediaAndVolumeIds) {
    Start();
    Configure(R"(traversal = { customer = ( { id = "ACME";
        translation_id = ( { filter = "X*"; value = "NOPE"; },
                           { filter = "A*"; value = "Z~~~"; },
                           { filter = "*"; value = "LAST"; } );
        media = ( { id = "LTO4";
                    translation_id = ( { filter = "*"; value = "*"; } );
                    translation_customer_id = ( { filter = "Z*"; value = "Q~~~"; } );
                    volume = ( { id = "A123"; translation_id = ( { value = "NOFILTER"; }, { filter = "A*"; value = "Z~~~"; } ); } ); } ); },
      { id = "BETA"; translation_id = ( { filter = "Z*"; value = "NONE"; } ); } ); };)");
    Walk walk(api, "*.*.A123");
    walk.t.volumeFilterText = "";
    EXPECT_EQ(ZEPH10Traversal_Run(walk.t), 1);
    std::map<std::string, Visit> byId;
    for (const Visit& v : walk.visits) byId[v.identity] = v;

    // 'Z~~~' on 'A123' gives 'ZA12': the position restarts after the Z.
    EXPECT_EQ(byId["ACME.LTO4.A123"].effective, "QZAC.LTO4.ZA12");
    EXPECT_EQ(byId["ACME.LTO4.A123"].translated,
              ZEPH10TRAV_CUSTOMER_TRANSLATED | ZEPH10TRAV_MEDIA_TRANSLATED | ZEPH10TRAV_VOLUME_TRANSLATED);
    // A volume without a volume element keeps its id; the media's translations still apply.
    EXPECT_EQ(byId["ACME.LTO4.A00001"].effective, "QZAC.LTO4.A00001");
    EXPECT_EQ(byId["ACME.LTO4.A00001"].translated, ZEPH10TRAV_CUSTOMER_TRANSLATED | ZEPH10TRAV_MEDIA_TRANSLATED);
    // The customer translation of the LTO4 element belongs to that media only.
    EXPECT_EQ(byId["ACME.LTO6.B00001"].effective, "ZACM.LTO6.B00001");
    EXPECT_EQ(byId["ACME.LTO6.B00001"].translated, ZEPH10TRAV_CUSTOMER_TRANSLATED);
    // No item matched: nothing translated.
    EXPECT_EQ(byId["BETA.LTO4.A00001"].effective, "BETA.LTO4.A00001");
    EXPECT_EQ(byId["BETA.LTO4.A00001"].translated, 0u);

    EXPECT_EQ(log.count("ZBT000I Translating Customer-ID from 'ACME' to 'ZACM'"), 1u) << log.text();
    EXPECT_EQ(log.count("ZBT000I Translating Media-ID from 'LTO4' to 'LTO4'"), 1u);
    EXPECT_EQ(log.count("ZBT000I Translating Customer-ID from 'ZACM' to 'QZAC'"), 1u);
    EXPECT_EQ(log.count("ZBT000I Translating Volume-ID from 'A123' to 'ZA12'"), 1u);
}

TEST_F(TraversalTest, TheWalkGoesThroughTheCheckVolumeAndTranslateSlots) {
    Start();
    Configure(R"(traversal = { customer = ( { id = "ACME";
        translation_id = ( { filter = "A*"; value = "Z~~~"; } ); } ); };)");
    Walk walk(api, "ACME.LTO4.*");
    walk.t.volumeFilterText = "ACME.LTO4.*";
    // A replaced check-volume decides which volumes the walk hands on; the default still runs.
    walk.t.CheckVolume = [](ZEPH10Traversal& t) {
        return t.currentVolume->volumeId() == "A00001" ? 0 : ZEPH10Traversal_CheckVolume(t);
    };
    // A replaced translate is the one the walk applies.
    std::vector<std::string> asked;
    walk.t.Translate = [&asked](const char* name, config_setting_t* element, char* buffer, size_t width) {
        asked.push_back(name);
        return ZEPH10Traversal_Translate(name, element, buffer, width);
    };
    EXPECT_EQ(ZEPH10Traversal_Run(walk.t), 1);
    const std::vector<std::string> visited = walk.Visited();
    ASSERT_FALSE(visited.empty());
    EXPECT_EQ(std::count(visited.begin(), visited.end(), "ACME.LTO4.A00001"), 0);
    EXPECT_EQ(asked, std::vector<std::string>{"translation_id"});
    EXPECT_EQ(walk.visits[0].effective.substr(0, 4), "ZACM");
}

TEST_F(TraversalTest, TranslateOperationCutsAndPadsToWidth) {
    config_t configuration;
    config_init(&configuration);
    ASSERT_EQ(config_read_string(&configuration, R"(element = { translation_id = (
        { filter = "A*"; value = "*LONGER"; } ); };)"),
              CONFIG_TRUE);
    config_setting_t* element = config_lookup(&configuration, "element");
    char id[4] = {'A', 'B', 0, 0};
    EXPECT_EQ(ZEPH10Traversal_Translate("translation_id", element, id, sizeof id), 1);
    EXPECT_EQ(std::string(id, 4), "ABLO");
    char other[4] = {'B', 'C', 'D', 'E'};  // fills its field, no NUL
    EXPECT_EQ(ZEPH10Traversal_Translate("translation_id", element, other, sizeof other), 0);
    EXPECT_EQ(ZEPH10Traversal_Translate("missing", element, other, sizeof other), 0);
    EXPECT_EQ(ZEPH10Traversal_Translate("translation_id", nullptr, other, sizeof other), 0);
    config_destroy(&configuration);
}

struct CriterionCase {
    const char* element;  // one volume element
    std::vector<std::string> selected;
};

// Each case puts one volume element under ACME / LTO4 and lists the volumes it selects. The clock
// stands 90 minutes after the moves of A00002 and A00005 started.
TEST_F(TraversalTest, VolumeCriteriaSelectElements) {
    Start();
    OBQClock_Set([] { return time_t(1735700000 + 90 * 60); });
    const std::string L = "ACME.LTO4.";
    const std::vector<CriterionCase> cases = {
        {"id = \"A0000[12]\";", {L + "A00001", L + "A00002"}},
        {"iscontainer = true;", {L + "C00001"}},
        {"iscontainer = true; contentcount = \"3\";", {L + "C00001"}},
        {"iscontainer = true; contentcount = \"4\";", {}},
        {"iscontainer = false; id = \"A0000[12]\";", {L + "A00001", L + "A00002"}},
        {"iscontainer = \"yes\";", {}},
        {"repository = \"VLT1\";", {L + "A00001"}},
        // The description comes from attribute 0, and only for volumes with flag N.
        {"description = \"Monthly*\";", {L + "A00001"}},
        {"description = \"Should*\";", {}},
        {"datacluster = \"Finance*\";", {L + "A00004"}},
        {"datacluster = \"\";", {L + "A00001", L + "A00002", L + "A00003", L + "A00005", L + "A00006", L + "A123",
                                 L + "C00001"}},
        {"container = \"ACME.LTO4.C00001\";", {L + "A00004"}},
        // A container volume is never selected by a container criterion.
        {"container = \"*\";", {L + "A00001", L + "A00002", L + "A00003", L + "A00004", L + "A00005",
                                L + "A00006", L + "A123"}},
        {"move = { };", {L + "A00002", L + "A00005"}},
        {"move = { repository = \"VLT1\"; };", {L + "A00002"}},
        {"move = { userid = \"oper*\"; program = \"*\"; };", {L + "A00005"}},
        {"move = { userid = \"batch\"; };", {L + "A00002"}},
        // The move time counts only while flag I is clear (A00005 has it).
        {"move = { time = \"60:120\"; };", {L + "A00002", L + "A00005"}},
        {"move = { time = \"100:200\"; };", {L + "A00005"}},
        {"move = { time = \"90:120\"; };", {L + "A00005"}},
        {"move = { time = \"60\"; };", {L + "A00002", L + "A00005"}},
        {"move = { time = \":80\"; };", {L + "A00005"}},
        {"move = { time = \"soon\"; };", {L + "A00005"}},
        // The move date only while flag D is set.
        {"movedate = \"2025-03-01:2025-03-31\";", {L + "A00003"}},
        {"movedate = \"2025-03-17\";", {L + "A00003"}},
        {"movedate = \"2024\";", {}},
        // Past and future are measured from the clock (1 January 2025).
        {"movedate = \"P\";", {}},
        {"movedate = \"F\";", {L + "A00003"}},
        {"movedate = \"not a date\";", {}},
        {"expirydate = \"2026\";", {L + "A00003"}},
        {"expirydate = \"P:2025-12-31\";", {}},
        {"lastwritetime = \"2024-12-15\";", {L + "A00006"}},
        {"lastwritetime = \"2024-12-01:2024-12-31\";", {L + "A00006"}},
        // A time of 0 counts as now (today by the clock).
        {"lastwritetime = \"*\";", {L + "A00001", L + "A00002", L + "A00003", L + "A00004", L + "A00005",
                                     L + "A123", L + "C00001"}},
        // Every present criterion must match.
        {"id = \"A00002\"; move = { repository = \"LIB\"; };", {}},
        {"scanfile = false; id = \"A123\";", {L + "A123"}},
        {"scanfile = true;", {}},
    };
    for (const CriterionCase& c : cases) {
        Configure(std::string("traversal = { customer = ( { id = \"ACME\"; media = ( { id = \"LTO4\"; volume = ( { ") +
                  c.element + " } ); } ); } ); };");
        Walk walk(api, "ACME.LTO4.*");
        EXPECT_EQ(ZEPH10Traversal_Run(walk.t), 1);
        EXPECT_EQ(walk.Visited().size(), 8u);
        EXPECT_EQ(walk.Selected(), c.selected) << c.element;
    }
    OBQClock_Set(nullptr);
}

TEST_F(TraversalTest, TraceOfElementSelection) {
    Start();
    Configure(R"(traversal = { trace = true; customer = ( { id = "ACME"; category = "1";
        media = ( { id = "LTO4"; volume = ( { id = "A123"; }, { iscontainer = true; contentcount = "3"; },
                                            { movedate = "2025-03-17"; } ); } ); } ); };)");
    testing::internal::CaptureStdout();
    {
        Walk walk(api);
        EXPECT_TRUE(walk.t.flags & ZEPH10TRAV_TRACE);
        EXPECT_EQ(ZEPH10Traversal_Run(walk.t), 1);
    }
    std::fflush(stdout);
    const std::string out = testing::internal::GetCapturedStdout();
    std::vector<std::string> lines = testsupport::lines(out);
    auto has = [&](const std::string& wanted) { return std::find(lines.begin(), lines.end(), wanted) != lines.end(); };
    EXPECT_TRUE(has("TRACE: Looking for element 'customer'")) << out;
    EXPECT_TRUE(has("TRACE: There are 1 items in the 'customer' element"));
    EXPECT_TRUE(has("TRACE: Element(id) Filter(ACME) Value(ACME): true"));
    EXPECT_TRUE(has("TRACE: Element(category) Filter(1) Value(1): true"));
    EXPECT_TRUE(has("TRACE: Element(id) Filter(ACME) Value(BETA): false"));
    EXPECT_TRUE(has("TRACE: Looking for element 'media'"));
    EXPECT_TRUE(has("TRACE: There are 1 items in the 'media' element"));
    EXPECT_TRUE(has("TRACE: no 'media' element found"));  // BETA has no customer element
    EXPECT_TRUE(has("TRACE: Looking for element 'volume'"));
    EXPECT_TRUE(has("TRACE: There are 3 items in the 'volume' element"));
    EXPECT_TRUE(has("TRACE: no 'volume' element found"));  // LTO6 has no media element
    EXPECT_TRUE(has("TRACE: Element(id) Filter(A123) Value(A123): true"));
    EXPECT_TRUE(has("TRACE: Element(id) Filter(A123) Value(C00001): false"));
    EXPECT_TRUE(has("TRACE: Element(iscontainer) Value(true): true"));
    EXPECT_TRUE(has("TRACE: Element(contentcount) Value(3): true"));
    EXPECT_TRUE(has("TRACE: Element(movedate) Filter(2025-03-17) Value(Monday, March 17, 2025): true"));
    // The date range's interpretation is logged once, not for every volume.
    EXPECT_EQ(log.count("ZBT000N Explicit date range requested as: 2025-03-17"), 1u) << log.text();
}

// "traversal.scanfile": the file is loaded at initialisation, the scanfile criterion looks the
// volumes up (counting), and "list" reports the scan-file at close.
TEST_F(TraversalTest, ScanFileCriterionAndReportAtClose) {
    Start();
    testsupport::writeFile(dir.file("scan.txt"), "ACME.LTO4.A00001\nACME.LTO4.A00003 # on the shelf\nACME.LTO4.ZZZ999\n");
    Configure("traversal = { scanfile = { file = \"" + dir.file("scan.txt") +
              "\"; list = true; }; customer = ( { id = \"ACME\"; media = ( { id = \"LTO4\"; volume = ( "
              "{ scanfile = true; skip = true; } ); } ); } ); };");
    testing::internal::CaptureStdout();
    std::vector<std::string> visited;
    {
        Walk walk(api, "ACME.LTO4.*");
        EXPECT_TRUE(walk.t.flags & ZEPH10TRAV_SCANFILE_LIST);
        EXPECT_EQ(walk.t.scanFile.entries.size(), 3u);
        EXPECT_EQ(ZEPH10Traversal_Run(walk.t), 1);
        visited = walk.Visited();
    }
    const std::string out = testing::internal::GetCapturedStdout();
    // The volumes in the scan file are skipped by the element.
    EXPECT_EQ(visited, (std::vector<std::string>{"ACME.LTO4.A00002", "ACME.LTO4.A00004", "ACME.LTO4.A00005",
                                                 "ACME.LTO4.A00006", "ACME.LTO4.A123", "ACME.LTO4.C00001"}));
    EXPECT_NE(out.find("Traversal Scan-File"), std::string::npos) << out;
    EXPECT_NE(out.find("ACME.LTO4.ZZZ999"), std::string::npos) << out;  // never looked up
    EXPECT_NE(out.find("No lookup"), std::string::npos) << out;
    EXPECT_TRUE(log.has("ZBT000N Scan-File load is now complete. 3 records loaded")) << log.text();
}

// A scan file the configuration names but that cannot be loaded (a text file or a scan-list
// definition that is not there): the initialisation says so and returns 0, so that the program
// does not walk with volume rules that would look the volumes up in an empty scan-file. The load
// report is closed once, by the load.
TEST_F(TraversalTest, ScanFileThatCannotBeLoadedFailsTheInitialisation) {
    Start();
    for (const std::string name : {"missing.txt", "missing.qxidef"}) {
        SCOPED_TRACE(name);
        Configure("traversal = { scanfile = { file = \"" + dir.file(name) + "\"; list = true; }; };");
        ZEPH10Traversal t;
        EXPECT_EQ(ZEPH10Traversal_Init(t, api), 0);
        EXPECT_TRUE(t.flags & ZEPH10TRAV_SCANFILE_LIST);
        EXPECT_TRUE(t.scanFile.entries.empty());
        EXPECT_TRUE(log.has("ZBT000E Scan-File " + dir.file(name) + " named in the configuration could not be loaded"))
            << log.text();
        testing::internal::CaptureStdout();
        ZEPH10Traversal_Close(t);
        testing::internal::GetCapturedStdout();
    }
    // A scan file that loads leaves the initialisation successful.
    testsupport::writeFile(dir.file("scan.txt"), "ACME.LTO4.A00001\n");
    Configure("traversal = { scanfile = { file = \"" + dir.file("scan.txt") + "\"; }; };");
    ZEPH10Traversal t;
    EXPECT_EQ(ZEPH10Traversal_Init(t, api), 1);
    EXPECT_EQ(t.scanFile.entries.size(), 1u);
    ZEPH10Traversal_Close(t);
}

TEST_F(TraversalTest, WithoutConfigurationNoElementIsSelected) {
    Start();
    Walk walk(api);
    EXPECT_EQ(ZEPH10Traversal_Run(walk.t), 1);
    EXPECT_EQ(walk.Visited(), AllListedVolumes());
    EXPECT_TRUE(walk.Selected().empty());
}

}  // namespace
