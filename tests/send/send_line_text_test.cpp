// Texts from the catalogue in the transmission file: a volume description is written into a line
// of the file Iron Mountain reads, so a line feed in it must not start a line of its own (an
// entry Iron Mountain would act on), and a comma or quote must not shift the fields of the -C
// form. Control characters become spaces; -C fields are quoted as the CSV reports quote them.
#include <gtest/gtest.h>

#include "support/catalogue_changes.h"
#include "support/e2e.h"

using namespace testsupport;

namespace {

// One volume moving into the vault, its description holding CR, LF, tab, comma and quotes.
const char* kCatalogue = R"({
  "users": [ { "user_id": "batch", "password": "spoolmark" } ],
  "customers": [ { "customer_id": "ACME", "description": "Acme Corporation", "account": 70000 } ],
  "media": [ { "customer_id": "ACME", "media_id": "LTO4", "description": "LTO-4 cartridges" } ],
  "repositories": [
    { "customer_id": "ACME", "media_id": "LTO4", "repository_id": "LIB", "name": "Tape library", "flags": 128 },
    { "customer_id": "ACME", "media_id": "LTO4", "repository_id": "VLT", "name": "Iron Mountain vault", "flags": 192 }
  ],
  "volumes": [
    { "customer_id": "ACME", "media_id": "LTO4", "volume_id": "DIST01", "flags": "M",
      "current_repository": "LIB", "current_slot": 3, "target_repository": "VLT", "target_slot": 17 }
  ],
  "attributes": [
    { "customer_id": "ACME", "media_id": "LTO4", "volume_id": "DIST01", "number": 0,
      "value": "Weekly\r\nZ99999L7       00001 INJECTED\tcopy, \"B\"" }
  ]
})";

struct LineTextCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* output;
};

void PrintTo(const LineTextCase& c, std::ostream* out) { *out << c.name; }

class SendLineTexts : public ::testing::TestWithParam<LineTextCase> {};

TEST_P(SendLineTexts, DescriptionCannotForgeLinesOrFields) {
    TempDir dir;
    writeFile(dir.file("catalogue.json"), kCatalogue);
    E2EServer server(dir.file("catalogue.json"));
    ASSERT_TRUE(WaitUntilServing(server));
    RunResult run = server.runProgram("ZEPH10IRM_Send", GetParam().arguments);
    EXPECT_EQ(0, run.exitCode) << run.err;
    EXPECT_EQ(GetParam().output, run.out);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, SendLineTexts,
    ::testing::Values(
        LineTextCase{"fixed_columns",
                     {},
                     "StartHeaderText~D~70000~LTO4~EndHeaderText\n"
                     "DIST01           00017 Weekly  Z99999L7       00001 INJECTED copy, \"B\"\n"
                     "StartfooterText~D~70000~LTO4~EndFooterText\n"},
        LineTextCase{"csv_C", {"-C"}, "DIST01,00017,\"Weekly  Z99999L7       00001 INJECTED copy, \"\"B\"\"\"\n"}),
    [](const ::testing::TestParamInfo<LineTextCase>& info) { return std::string(info.param.name); });

// A reader that takes the file as UTF-8 also ends lines at NEL and at the line and paragraph
// separators: each becomes one space, like the C0 controls. (The description field is cut to its
// width in bytes before that: its three characters take 8 bytes.)
TEST(SendLineTexts, UnicodeLineBreaksCannotForgeLines) {
    TempDir dir;
    std::string catalogue = kCatalogue;
    const std::string plain = "Weekly\\r\\nZ99999L7";
    catalogue.replace(catalogue.find(plain), plain.size(), "Weekly\\u0085\\u2028\\u2029Z99999L7");
    writeFile(dir.file("catalogue.json"), catalogue);
    E2EServer server(dir.file("catalogue.json"));
    ASSERT_TRUE(WaitUntilServing(server));
    RunResult run = server.runProgram("ZEPH10IRM_Send", {});
    EXPECT_EQ(0, run.exitCode) << run.err;
    EXPECT_EQ("StartHeaderText~D~70000~LTO4~EndHeaderText\n"
              "DIST01           00017 Weekly   Z99999L7       00001 INJECTED copy, \n"
              "StartfooterText~D~70000~LTO4~EndFooterText\n",
              run.out);
}

}  // namespace
