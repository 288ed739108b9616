// ZEPH10IRM_Send end to end: the emulator on a catalogue fixture, the program run as an operator
// runs it, and its picking and distribution file, its requests and the catalogue it leaves
// behind checked. Each directory under cases/ is one run (see support/e2e.h for its files, and
// support/catalogue_changes.h for expected-volumes).
#include <gtest/gtest.h>

#include "support/catalogue_changes.h"
#include "support/e2e.h"

using namespace testsupport;

namespace {

std::string CasesDir() { return sourcePath("tests/send/cases"); }

// Every Update-Volume writes back the volume the request just before it read.
std::vector<std::string> UpdatesFollowReads(const std::vector<LoggedRequest>& requests) {
    std::vector<std::string> failures;
    for (size_t i = 0; i < requests.size(); ++i) {
        if (requests[i].function != "Update-Volume") continue;
        if (i == 0 || requests[i - 1].function != "Get-Volume") {
            failures.push_back("Update-Volume without a Get-Volume before it");
            continue;
        }
        const std::string read = fieldText(requests[i - 1].payload, 0, 4) + "." +
                                 fieldText(requests[i - 1].payload, 4, 4) + "." + fieldText(requests[i - 1].payload, 8, 10);
        const std::string written = fieldText(requests[i].payload, 0, 4) + "." + fieldText(requests[i].payload, 4, 4) +
                                    "." + fieldText(requests[i].payload, 8, 10);
        if (read != written) failures.push_back("read " + read + " but updated " + written);
    }
    return failures;
}

struct SendCase {
    std::string name;
    bool encrypt;
};

void PrintTo(const SendCase& c, std::ostream* out) { *out << c.name; }

class SendCases : public ::testing::TestWithParam<SendCase> {};

TEST_P(SendCases, RunsAsDescribed) {
    const std::string dir = CasesDir() + "/" + GetParam().name;
    E2ECaseResult result = RunE2ECase("ZEPH10IRM_Send", dir, GetParam().encrypt, CasesDir() + "/catalogue.json");
    for (const std::string& f : result.failures) ADD_FAILURE() << f;
    for (const std::string& f : UpdatesFollowReads(result.requests)) ADD_FAILURE() << f;

    const cJSON* original = CanonicalCatalogue(CasesDir() + "/catalogue.json");
    for (const std::string& f :
         CatalogueChanges(original, result.saved.get(), dir + "/expected-volumes", dir + "/expected-attributes"))
        ADD_FAILURE() << f << " (case " << GetParam().name << ")";
}

std::vector<SendCase> AllCases() {
    std::vector<SendCase> out;
    for (bool encrypt : {false, true})
        for (const std::string& name : caseNames(CasesDir())) out.push_back({name, encrypt});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Cases, SendCases, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<SendCase>& info) {
                             std::string name = info.param.name + (info.param.encrypt ? "_encrypted" : "");
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

}  // namespace
