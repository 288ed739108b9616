// Scan-files loaded from text files (plain and UTF-16) and scan-list definitions against the
// emulator's Split-BarCode, lookups with counting, and the two reports.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <regex>

#include "cache_fixture.h"
#include "reports/report.h"
#include "volumes/scan_file.h"

using cachetest::SimSession;
using testsupport::ScopedEnv;

namespace {

// Catalogue for the simulated session. ACME's three LTO4 volumes go to VLT1, LIB and VLT2, and
// BETA's one volume goes to LIB. Attribute 5, named LABEL, ties LABEL-1 to LABEL-3 to A00001 to
// A00003. The attribute tests depend on A00002's target being LIB, which a "VLT*" repository
// filter drops.
const char* kCatalogue = R"({
  "users": [ { "user_id": "batch", "password": "spoolmark" } ],
  "customers": [
    { "customer_id": "ACME", "description": "Acme Corporation" },
    { "customer_id": "BETA", "description": "Beta Industries" }
  ],
  "media": [
    { "customer_id": "ACME", "media_id": "LTO4", "description": "LTO-4" },
    { "customer_id": "BETA", "media_id": "LTO4", "description": "LTO-4" }
  ],
  "volumes": [
    { "customer_id": "ACME", "media_id": "LTO4", "volume_id": "A00001", "target_repository": "VLT1" },
    { "customer_id": "ACME", "media_id": "LTO4", "volume_id": "A00002", "target_repository": "LIB" },
    { "customer_id": "ACME", "media_id": "LTO4", "volume_id": "A00003", "target_repository": "VLT2" },
    { "customer_id": "BETA", "media_id": "LTO4", "volume_id": "B00001", "target_repository": "LIB" }
  ],
  "attributes": [
    { "customer_id": "ACME", "media_id": "LTO4", "volume_id": "A00001", "number": 5, "value": "LABEL-1" },
    { "customer_id": "ACME", "media_id": "LTO4", "volume_id": "A00002", "number": 5, "value": "LABEL-2" },
    { "customer_id": "ACME", "media_id": "LTO4", "volume_id": "A00003", "number": 5, "value": "LABEL-3" }
  ],
  "attribute_types": [ { "customer_id": "ACME", "number": 5, "name": "LABEL" } ]
})";

// Keys of the items as "customer.media.volume", in key order.
std::vector<std::string> Keys(const ZEPH10ScanFile& scanFile) {
    // One string per item, in the order ZEPH10ScanFile_Sorted returns the items.
    std::vector<std::string> out;
    for (const ZEPH10ScanFileItem* item : ZEPH10ScanFile_Sorted(scanFile)) {
        // The item's fields are fixed-width and need not end in a NUL, so strnlen stops at the
        // field width. An empty field gives an empty part, so an unqualified key reads "..A00001".
        auto field = [](const char* f, size_t w) { return std::string(f, strnlen(f, w)); };
        // The widths are 4 for customer, 4 for media and 10 for volume. A volume id longer than 10
        // characters shows only its first ten.
        out.push_back(field(item->customerId, 4) + "." + field(item->mediaId, 4) + "." + field(item->volumeId, 10));
    }
    return out;
}

// Fixture that starts the simulated session on kCatalogue and gives each test a fresh scan file.
// Its reports go to a temporary file the test can read back.
class ScanFileTest : public SimSession {
protected:
    void SetUp() override {
        // Clears the three variables that change how records are parsed, so the runner's
        // environment cannot change the results. They are held in unique_ptr members, so they stay
        // cleared until the fixture is destroyed. A ScopedEnv declared inside a test nests within
        // that scope and undoes itself when the test body ends.
        unqualified_ = std::make_unique<ScopedEnv>("ZEPSCANFILEUNQUALIFIED", std::nullopt);
        noParse_ = std::make_unique<ScopedEnv>("ZEPHSCANFILENOPARSE", std::nullopt);
        spaces_ = std::make_unique<ScopedEnv>("ZEPHBARCODEPARSESPACEOK", std::nullopt);
        // The session is started before the scan file is initialised with the program log.
        Start(kCatalogue);
        ZEPH10ScanFile_Init(scanFile, &log.program);
        // ZEPH10ScanFile_Report writes to scanFile.reportOutput. Tests that need a clean file
        // replace both this pointer and reportFile.
        reportFile = std::tmpfile();
        scanFile.reportOutput = reportFile;
    }
    void TearDown() override {
        // Closes whichever report file is current, including one swapped in by a test, before the
        // session is torn down.
        std::fclose(reportFile);
        SimSession::TearDown();
    }

    // Writes contents under name in the test directory, then loads that path. It returns the
    // load's own result, which the tests treat as 1 for success and 0 for failure. The load report
    // is optional.
    int LoadText(const std::string& contents, OBQReport* report = nullptr, const std::string& name = "scan.txt") {
        testsupport::writeFile(dir.file(name), contents);
        return ZEPH10ScanFile_Load(scanFile, &api, dir.file(name).c_str(), report);
    }
    // Everything the reports wrote so far.
    std::string ReportText(FILE* file = nullptr) {
        // Flushes, rewinds and reads to the end. It therefore returns everything written since the
        // file was opened, not only the latest report, which is why CountingLookupsAndStatistics
        // opens a new file for each report.
        FILE* f = file ? file : reportFile;
        std::fflush(f);
        std::rewind(f);
        std::string all;
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) all.append(buffer, n);
        return all;
    }
    // The report line that begins with label (after leading spaces), or "".
    static std::string LineWith(const std::string& text, const std::string& label) {
        // Takes the first line that contains label at any position, not only at its start. Labels
        // must therefore be unique enough not to hit an earlier line.
        for (const std::string& line : testsupport::lines(text))
            if (line.find(label) != std::string::npos) return line;
        return "";
    }

    // Initialised in SetUp. Tests that change an environment variable initialise it again
    // afterwards.
    ZEPH10ScanFile scanFile;
    FILE* reportFile = nullptr;

private:
    // Scoped clearings of ZEPSCANFILEUNQUALIFIED, ZEPHSCANFILENOPARSE and ZEPHBARCODEPARSESPACEOK
    // for the fixture's whole lifetime.
    std::unique_ptr<ScopedEnv> unqualified_, noParse_, spaces_;
};

}  // namespace

// Two identical lines make one entry whose loads is 2. The scan file's loaded count is 2 as well,
// one for each line read.
TEST_F(ScanFileTest, DuplicateLinesGiveOneItemLoadedTwice) {
    ASSERT_EQ(LoadText("A00001\nA00001\n"), 1) << log.text();
    ASSERT_EQ(scanFile.entries.size(), 1u);
    const ZEPH10ScanFileItem& item = scanFile.entries.begin()->second;
    EXPECT_EQ(item.loads, 2u);
    EXPECT_EQ(scanFile.loaded, 2u);
    EXPECT_TRUE(log.has("ZBT000N Loading Scan List File")) << log.text();
    // The completion message gives 1 here, the number of distinct items, while loaded is 2.
    EXPECT_TRUE(log.has("ZBT000N Scan-File load is now complete. 1 records loaded")) << log.text();

    // With both trailing flags 0, the report still lists the item and its duplicate note.
    ZEPH10ScanFile_Report(scanFile, &log.program, "Duplicates", 0, 0);
    std::string line = LineWith(ReportText(), "ACME.LTO4.A00001");
    EXPECT_NE(line.find("No lookup, Appears more than once in Scan-File"), std::string::npos) << ReportText();
    // Columns are item number 1, the key, loads 2 and lookups 0.
    EXPECT_TRUE(std::regex_search(line, std::regex(R"(^\s+1 ACME\.LTO4\.A00001\s+2\s+0 )"))) << line;
}

// One file covers comments, blank lines, a defaults line, CRLF, a trailing "|" note and an
// over-long barcode.
TEST_F(ScanFileTest, CommentsDefaultsLinesAndIdentities) {
    OBQReport report;
    OBQReport_Init(&report);
    FILE* loadReport = std::tmpfile();
    report.output = loadReport;
    ASSERT_EQ(LoadText("# scanned at the vault\n"
                       "\n"
                       "ACME.LTO4.A00002     # Volume is OK\n"
                       ".BETA.LTO4\n"
                       "B00001\r\n"
                       "   # indented comment\n"
                       "A00001 # under BETA by the defaults line\n"
                       "A00003 | shelf 4\n"
                       "TOOLONGBARCODE1\n",
                       &report),
              1)
        << log.text();
    // ".BETA.LTO4" applies to the lines after it, so A00001 and A00003 are keyed under BETA.
    // Nothing checks them against the catalogue, where BETA has only B00001. The first line is
    // fully qualified and keeps ACME.
    EXPECT_EQ(Keys(scanFile), (std::vector<std::string>{"ACME.LTO4.A00002", "BETA.LTO4.A00001", "BETA.LTO4.A00003",
                                                         "BETA.LTO4.B00001"}));
    EXPECT_EQ(scanFile.loaded, 4u);
    EXPECT_EQ(scanFile.rejected, 1u);
    EXPECT_TRUE(log.has("ZBT000E Error parsing Scan-File record at line: 9")) << log.text();

    // What went to the server: the barcode without its comment, the defaults with later lines.
    std::vector<std::vector<std::string>> sent;
    // Each Split-BarCode request carries the barcode in its first 20 bytes, then a 4-byte customer
    // and a 4-byte media. The defaults line itself sends no request.
    for (const cachetest::Request& r : Requests())
        if (r.function == "Split-BarCode") sent.push_back({r.text(0, 20), r.text(20, 4), r.text(24, 4)});
    // The first record comes before any defaults line, so it goes out with empty defaults. The
    // over-long barcode is still sent and is refused on the answer.
    EXPECT_EQ(sent, (std::vector<std::vector<std::string>>{{"ACME.LTO4.A00002", "", ""},
                                                            {"B00001", "BETA", "LTO4"},
                                                            {"A00001", "BETA", "LTO4"},
                                                            {"A00003", "BETA", "LTO4"},
                                                            {"TOOLONGBARCODE1", "BETA", "LTO4"}}));

    std::string text = ReportText(loadReport);
    std::fclose(loadReport);
    EXPECT_NE(text.find("Scan-File Load Report"), std::string::npos) << text;
    // The load report is the one numbered 108.
    EXPECT_NE(text.find("Report ID: 108"), std::string::npos) << text;
    std::string ok = LineWith(text, "ACME.LTO4.A00002     # Volume is OK");
    EXPECT_TRUE(std::regex_search(ok, std::regex(R"(^\s+3\s+1 ACME\.LTO4\.A00002 .*ACME\.LTO4\.A00002\s+OK)"))) << text;
    // A "|" in a line stays inside the barcode column.
    EXPECT_TRUE(std::regex_search(LineWith(text, "A00003 | shelf 4"),
                                  std::regex(R"(^\s+8\s+4 A00003 \| shelf 4\s+BETA\.LTO4\.A00003\s+OK)")))
        << text;
    std::string refused = LineWith(text, "TOOLONGBARCODE1");
    EXPECT_NE(refused.find("NOT-OK"), std::string::npos) << text;
    EXPECT_NE(refused.find("Failed barcode resolution"), std::string::npos) << text;
}

TEST_F(ScanFileTest, RejectionHookSeesRefusedRecords) {
    std::vector<std::string> seen;
    scanFile.rejectionHook = [&](ZEPH10ScanFile&, uint32_t line, const char* record, int, const char* reason) {
        seen.push_back(std::to_string(line) + ":" + record + ":" + reason);
    };
    ASSERT_EQ(LoadText("A00001\nNOPE,A00001\nA00002\n"), 1);
    EXPECT_EQ(seen, (std::vector<std::string>{"2:NOPE,A00001:Failed barcode resolution"}));
    EXPECT_EQ(scanFile.entries.size(), 2u);
}

// The same text written as UTF-16 must produce the same keys as the plain file, for both byte
// orders.
TEST_F(ScanFileTest, Utf16FilesReadLikeTheirPlainText) {
    const std::string plain = "# comment\r\n.ACME.LTO4\r\nA00001\r\nA00003  # note\r\n";
    // The plain load is the reference and must not log the UNICODE detection message.
    ASSERT_EQ(LoadText(plain), 1);
    const std::vector<std::string> expected = Keys(scanFile);
    ASSERT_EQ(expected.size(), 2u);
    EXPECT_FALSE(log.has("ZBT000I Input file detected as UNICODE. Records will be converted to ASCII"));

    // Each loop builds the byte-order mark (FF FE for little-endian, FE FF for big-endian) and
    // then every character as two bytes, with the zero byte after it in little-endian and before
    // it in big-endian.
    for (bool littleEndian : {true, false}) {
        std::string wide = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
        for (char c : plain) {
            if (littleEndian) wide += std::string{c, '\0'};
            else wide += std::string{'\0', c};
        }
        // A separate scan file per byte order keeps keys from earlier loads out of the comparison.
        ZEPH10ScanFile other;
        ZEPH10ScanFile_Init(other, &log.program);
        testsupport::writeFile(dir.file("wide.txt"), wide);
        ASSERT_EQ(ZEPH10ScanFile_Load(other, &api, dir.file("wide.txt").c_str(), nullptr), 1) << log.text();
        EXPECT_EQ(Keys(other), expected) << (littleEndian ? "LE" : "BE");
        EXPECT_EQ(other.rejected, 0u);
    }
    // The plain load logs nothing, so the count of 2 means one detection message per wide file.
    EXPECT_EQ(log.count("ZBT000I Input file detected as UNICODE. Records will be converted to ASCII"), 2u);
}

// The fixture initialised scanFile while the variable was cleared, so it is initialised again here
// with the variable set.
TEST_F(ScanFileTest, UnqualifiedLookupsIgnoreCustomerAndMedia) {
    ScopedEnv unqualified("ZEPSCANFILEUNQUALIFIED", "1");
    ZEPH10ScanFile_Init(scanFile, &log.program);
    ASSERT_EQ(LoadText("ACME,LTO4,A00001\n"), 1);
    // The key keeps only the volume id, so any customer and media, including empty ones, find it.
    EXPECT_EQ(Keys(scanFile), (std::vector<std::string>{"..A00001"}));
    EXPECT_EQ(ZEPH10ScanFile_Find(scanFile, "BETA", "LTO6", "A00001", 1, nullptr), 1);
    EXPECT_EQ(ZEPH10ScanFile_Find(scanFile, "", "", "A00001", 1, nullptr), 1);
    EXPECT_EQ(ZEPH10ScanFile_Find(scanFile, "ACME", "LTO4", "A00002", 1, nullptr), 0);
}

// The defaults come from the configuration file read below. Each record's first ten characters
// become the volume id, so "A00001XXXXYYYY" keeps "A00001XXXX" and "B1" stays whole.
TEST_F(ScanFileTest, NoParseTakesTheFirstTenCharacters) {
    ScopedEnv noParse("ZEPHSCANFILENOPARSE", "1");
    testsupport::writeFile(dir.file("zeph.cfg"), "barcodes = { defaults = { customer-id = \"ACME\"; media-id = \"LTO4\"; }; };\n");
    ASSERT_EQ(log.program.ReadConfiguration(dir.file("zeph.cfg")), 1);
    ZEPH10ScanFile_Init(scanFile, &log.program);
    ASSERT_EQ(LoadText("A00001XXXXYYYY\nB1\n"), 1);
    EXPECT_EQ(Keys(scanFile), (std::vector<std::string>{"ACME.LTO4.A00001XXXX", "ACME.LTO4.B1"}));
    // Without parsing, no Split-BarCode request is made.
    EXPECT_EQ(CountRequests("Split-BarCode"), 0u);
}

// A flag of 1 makes a lookup count, and 0 only tests presence. A miss with the flag set adds to
// notInScanFile: Z99999, and A00001 under BETA, make 2.
TEST_F(ScanFileTest, CountingLookupsAndStatistics) {
    ASSERT_EQ(LoadText(".ACME.LTO4\nA00001\nA00002\nA00003\nA00003\n"), 1);
    ZEPH10ScanFileItem* item = nullptr;
    EXPECT_EQ(ZEPH10ScanFile_Find(scanFile, "ACME", "LTO4", "A00001", 1, &item), 1);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->lookups, 1u);
    EXPECT_EQ(ZEPH10ScanFile_Find(scanFile, "ACME", "LTO4", "A00001", 1, nullptr), 1);
    EXPECT_EQ(ZEPH10ScanFile_Find(scanFile, "ACME", "LTO4", "A00002", 0, nullptr), 1);  // not counted
    EXPECT_EQ(ZEPH10ScanFile_Find(scanFile, "ACME", "LTO4", "A00003", 1, nullptr), 1);
    EXPECT_EQ(ZEPH10ScanFile_Find(scanFile, "ACME", "LTO4", "Z99999", 1, nullptr), 0);
    EXPECT_EQ(ZEPH10ScanFile_Find(scanFile, "BETA", "LTO4", "A00001", 1, nullptr), 0);
    EXPECT_EQ(scanFile.notInScanFile, 2u);

    // The key block is zero-filled, then holds customer at offset 0, media at 4 and the volume id
    // from 8.
    uint8_t block[ZEPH10SCAN_KEY_SIZE] = {};
    std::memcpy(block, "ACME", 4);
    std::memcpy(block + 4, "LTO4", 4);
    std::memcpy(block + 8, "A00002", 6);
    // A counted lookup by key, so A00002 now has one lookup.
    EXPECT_EQ(ZEPH10ScanFile_FindByKey(scanFile, block, 1, &item), 1);
    EXPECT_EQ(item->lookups, 1u);
    // Adding by key a volume that is already loaded gives it a second load, which makes A00002 a
    // duplicate next to A00003.
    EXPECT_EQ(ZEPH10ScanFile_AddByKey(scanFile, block, 0), 1u);
    // The last argument becomes the new item's lookup count, which is why B00009 counts as looked
    // up 4 times.
    EXPECT_EQ(ZEPH10ScanFile_Add(scanFile, "BETA", "LTO4", "B00009", 4), 0u);

    // Worked totals: A00001 has 2 lookups, A00002 1, A00003 1 and B00009 4. That makes 4 looked
    // up, 0 never looked up and 2 looked up more than once. A00002 and A00003 each have 2 loads,
    // so 2 are loaded more than once.
    ZEPH10ScanFile_Statistics(scanFile);
    EXPECT_EQ(scanFile.lookedUp, 4u);        // A00001, A00002, A00003, B00009
    EXPECT_EQ(scanFile.neverLookedUp, 0u);
    EXPECT_EQ(scanFile.lookedUpMoreThanOnce, 2u);  // A00001 (2), B00009 (4)
    EXPECT_EQ(scanFile.loadedMoreThanOnce, 2u);    // A00002, A00003

    // The report runs twice, each time into a new temporary file, so ReportText holds only that
    // round's output. The second round shows that reporting leaves the totals unchanged.
    for (int round = 0; round < 2; ++round) {
        std::fclose(reportFile);
        reportFile = std::tmpfile();
        scanFile.reportOutput = reportFile;
        ZEPH10ScanFile_Report(scanFile, &log.program, "Vault check", 1, 1);
        const std::string text = ReportText();
        EXPECT_NE(text.find("Vault check"), std::string::npos);
        EXPECT_NE(text.find("Scan-File Statistics"), std::string::npos);
        struct Row {
            const char* label;
            const char* total;
        } rows[] = {{"Total scanned at least once", "4"},
                    {"Total with no looked-up", "0"},
                    {"Total scanned multiple times", "2"},
                    {"Total Scan-File duplicates", "2"},
                    {"Total scanned but not in Scan-File", "2"}};
        // A second report shows the same totals as the first.
        for (const Row& r : rows)
            EXPECT_TRUE(std::regex_search(LineWith(text, r.label), std::regex(std::string("\\s") + r.total + "\\s*$")))
                << r.label << " in round " << round << "\n" << text;
        EXPECT_NE(LineWith(text, "ACME.LTO4.A00003").find("Appears more than once in Scan-File"), std::string::npos);
        // A00001 was loaded once, so its line carries no "Appears" note.
        EXPECT_EQ(LineWith(text, "ACME.LTO4.A00001").find("Appears"), std::string::npos);
    }
}

// A missing file makes the load return 0 and leaves no entries.
TEST_F(ScanFileTest, MissingFileFailsTheLoad) {
    EXPECT_EQ(ZEPH10ScanFile_Load(scanFile, &api, dir.file("absent.txt").c_str(), nullptr), 0);
    EXPECT_TRUE(scanFile.entries.empty());
}

// A read that fails part way is not the end of the list: a short scan file would make the
// volume rules select volumes it should have named.
TEST_F(ScanFileTest, ReadErrorFailsTheLoad) {
    // A directory opens for reading, but every read of it fails with EISDIR. The load must then
    // fail and skip the completion message.
    const std::string path = dir.file("scan.txt");
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);  // opens for reading; every read fails with EISDIR
    EXPECT_EQ(ZEPH10ScanFile_Load(scanFile, &api, path.c_str(), nullptr), 0);
    EXPECT_NE(log.text().find(std::string("Error reading file: ") + strerror(EISDIR)), std::string::npos) << log.text();
    EXPECT_EQ(log.text().find("Scan-File load is now complete"), std::string::npos) << log.text();
}

// A definition file that never extracts BARCODE fails the load, even though its input file exists.
TEST_F(ScanFileTest, DefinitionWithoutBarcodeFails) {
    testsupport::writeFile(dir.file("input.txt"), "ACME LTO4 A00001\n");
    testsupport::writeFile(dir.file("list.qxidef"), "SETFILE(\"" + dir.file("input.txt") + "\");\nEXTRACT(CUSTOMER,0,4,0);\n");
    EXPECT_EQ(ZEPH10ScanFile_Load(scanFile, &api, dir.file("list.qxidef").c_str(), nullptr), 0);
    EXPECT_TRUE(log.has("ZBT000N Loading Scan List from definition file")) << log.text();
    EXPECT_TRUE(log.has("ZBT000E Field 'BARCODE' has not been referenced")) << log.text();
}

// Input columns: customer at 0, 4 wide; media at 5, 4 wide; barcode at 10, 20 wide, with spaces
// removed. Barcodes matching "LABEL-*" are looked up as values of attribute 5. Each found volume
// must have a target repository matching "VLT*".
TEST_F(ScanFileTest, ScanListDefinitionWithAttributeResolution) {
    testsupport::writeFile(dir.file("input.txt"),
                           "ACME LTO4 LABEL-1\n"
                           "ACME LTO4 LABEL-2\n"
                           "ACME LTO4 LABEL-3\n"
                           "ACME LTO4 LABEL-9\n"
                           "ACME LTO4 A00002\n"
                           "BETA LTO4 B00001\n"
                           "BETA LTO4 B00001\n");
    testsupport::writeFile(dir.file("list.qxidef"),
                           "SETFILE(\"" + dir.file("input.txt") + "\");\n"
                           "EXTRACT(CUSTOMER,0,4,0);\nEXTRACT(MEDIA,5,4,0);\nEXTRACT(BARCODE,10,20,0);\n"
                           "REMOVESPACES(BARCODE);\n"
                           "AddAttributeResolution(5,\"LABEL-*\",\"VLT*\");\n");
    OBQReport report;
    OBQReport_Init(&report);
    FILE* loadReport = std::tmpfile();
    report.output = loadReport;
    std::vector<std::string> refused;
    scanFile.rejectionHook = [&](ZEPH10ScanFile&, uint32_t line, const char* record, int, const char* reason) {
        refused.push_back(std::to_string(line) + ":" + record + ":" + reason);
    };
    ASSERT_EQ(ZEPH10ScanFile_Load(scanFile, &api, dir.file("list.qxidef").c_str(), &report), 1) << log.text();

    // LABEL-2 belongs to a volume moving to LIB: the repository filter keeps it out of the map.
    EXPECT_EQ(Keys(scanFile),
              (std::vector<std::string>{"ACME.LTO4.A00001", "ACME.LTO4.A00002", "ACME.LTO4.A00003", "BETA.LTO4.B00001"}));
    EXPECT_TRUE(log.has("ZBT000N Resolved attribute on line 1 (LABEL-1) to Volume-ID(A00001)")) << log.text();
    EXPECT_TRUE(log.has("ZBT000E failed to lookup barcode as attribute (LABEL) at line: 2 (LABEL-2)")) << log.text();
    EXPECT_TRUE(log.has("ZBT000I Removed 1 items using filter: VLT*")) << log.text();
    EXPECT_EQ(refused, (std::vector<std::string>{"2:LABEL-2:Failed to resolve attribute (LABEL)",
                                                 "4:LABEL-9:Failed to resolve attribute (LABEL)",
                                                 "7:B00001:Duplicate"}));
    // Four items load and three lines are refused: the LIB volume, the unknown label and the
    // duplicate.
    EXPECT_EQ(scanFile.loaded, 4u);
    EXPECT_EQ(scanFile.rejected, 3u);
    EXPECT_TRUE(log.has("ZBT000N Scan-File load is now complete. 4 records loaded")) << log.text();
    // Three labels resolved through one rule need a single attribute listing and a single volume
    // listing.
    EXPECT_EQ(CountRequests("List-Attributes"), 1u);
    EXPECT_EQ(CountRequests("List-Volume"), 1u);

    std::string text = ReportText(loadReport);
    std::fclose(loadReport);
    EXPECT_NE(LineWith(text, "B00001").find("OK"), std::string::npos) << text;
    std::string duplicate = LineWith(text, "Duplicate");
    // The duplicate line is marked NOT-OK but still shows the key it resolved to.
    EXPECT_NE(duplicate.find("NOT-OK"), std::string::npos) << text;
    EXPECT_NE(duplicate.find("BETA.LTO4.B00001"), std::string::npos) << text;
}

// With 33 AddAttributeResolution calls, the load fails on the limit of 32 rules.
TEST_F(ScanFileTest, ThirtyThirdResolutionRuleIsRefused) {
    std::string definition = "EXTRACT(BARCODE,0,10,0);\n";
    for (int i = 0; i < 33; ++i) definition += "AddAttributeResolution(1,\"R" + std::to_string(i) + "*\",\"*\");\n";
    testsupport::writeFile(dir.file("input.txt"), "A00001\n");
    testsupport::writeFile(dir.file("rules.qxidef"), "SETFILE(\"" + dir.file("input.txt") + "\");\n" + definition);
    EXPECT_EQ(ZEPH10ScanFile_Load(scanFile, &api, dir.file("rules.qxidef").c_str(), nullptr), 0);
    EXPECT_TRUE(log.has("ZBT000E Exceeded maximum of 32")) << log.text();
}

// Each rule uses its own filter. LABEL-1 meets VLT1, LABEL-2 meets LIB, which keeps A00002 this
// time, and LABEL-3 matches only the catch-all rule with filter "*".
TEST_F(ScanFileTest, EachRuleResolvesWithItsOwnRepositoryFilter) {
    testsupport::writeFile(dir.file("input.txt"), "ACME LTO4 LABEL-1\nACME LTO4 LABEL-2\nACME LTO4 LABEL-3\n");
    testsupport::writeFile(dir.file("list.qxidef"),
                           "SETFILE(\"" + dir.file("input.txt") + "\");\n"
                           "EXTRACT(CUSTOMER,0,4,0);\nEXTRACT(MEDIA,5,4,0);\nEXTRACT(BARCODE,10,20,0);\n"
                           "REMOVESPACES(BARCODE);\n"
                           "AddAttributeResolution(5,\"LABEL-1\",\"VLT1\");\n"
                           "AddAttributeResolution(5,\"LABEL-2\",\"LIB\");\n"
                           "AddAttributeResolution(5,\"LABEL-*\",\"*\");\n");
    ASSERT_EQ(ZEPH10ScanFile_Load(scanFile, &api, dir.file("list.qxidef").c_str(), nullptr), 1) << log.text();
    EXPECT_EQ(Keys(scanFile), (std::vector<std::string>{"ACME.LTO4.A00001", "ACME.LTO4.A00002", "ACME.LTO4.A00003"}))
        << log.text();
    EXPECT_EQ(scanFile.rejected, 0u);
    // The three rules share one attribute listing, and the test expects two volume listings.
    EXPECT_EQ(CountRequests("List-Attributes"), 1u);
    EXPECT_EQ(CountRequests("List-Volume"), 2u);
}
