// ZEPH10IRM_Send -N (preview): the transmission file of the run that would follow, with no volume
// marked requested on the server.
#include <gtest/gtest.h>

#include "support/catalogue_changes.h"
#include "support/e2e.h"

using namespace testsupport;

namespace {

std::vector<std::string> ChangingRequests(const std::vector<std::string>& functions) {
    std::vector<std::string> out;
    for (const std::string& f : functions)
        if (!(f == "Logon" || f == "ID-Server" || f.rfind("List-", 0) == 0 || f.rfind("Get-", 0) == 0)) out.push_back(f);
    return out;
}

struct SendCase {
    std::string name;
    std::vector<std::string> arguments;
};

class SendPreview : public ::testing::TestWithParam<SendCase> {};

// On the demo's catalogue: the preview writes the file the real run then writes, byte for byte,
// with its return code, and leaves the catalogue as it was.
TEST_P(SendPreview, WritesTheRealRunsFileAndMarksNothing) {
    const std::string catalogue = sourcePath("examples/catalogue.json");
    std::vector<std::string> previewArguments = GetParam().arguments;
    previewArguments.push_back("-N");
    RunOptions options;
    options.setEnv["TZ"] = "UTC";
    {
        E2EServer server(catalogue);
        ASSERT_TRUE(server.ok());
        const RunResult preview = server.runProgram("ZEPH10IRM_Send", previewArguments, options);
        ASSERT_EQ(0, preview.exitCode) << preview.err;
        EXPECT_EQ(std::vector<std::string>(), ChangingRequests(server.requestFunctions()));
        EXPECT_TRUE(logContains(preview.err, "Preview run: nothing is changed on the Spoolmark Server"));
        EXPECT_TRUE(logContains(preview.err, "Preview run ended: nothing was changed on the Spoolmark Server"));
        EXPECT_TRUE(logContains(preview.err, "Preview: Volume ("));
        EXPECT_FALSE(logContains(preview.err, "updated OK"));
        Json saved = server.savedCatalogue();
        ASSERT_TRUE(saved);
        for (const std::string& f : CatalogueChanges(CanonicalCatalogue(catalogue), saved.get(), "", ""))
            ADD_FAILURE() << f;
    }
    E2EServer server(catalogue);
    ASSERT_TRUE(server.ok());
    const RunResult preview = server.runProgram("ZEPH10IRM_Send", previewArguments, options);
    const RunResult real = server.runProgram("ZEPH10IRM_Send", GetParam().arguments, options);
    ASSERT_EQ(0, real.exitCode) << real.err;
    EXPECT_FALSE(real.out.empty());
    EXPECT_EQ(real.exitCode, preview.exitCode);
    EXPECT_EQ(real.out, preview.out);
    // The real run did mark them: a second preview finds nothing new to request.
    const RunResult after = server.runProgram("ZEPH10IRM_Send", previewArguments, options);
    EXPECT_NE(real.out, after.out);
}

INSTANTIATE_TEST_SUITE_P(Demo, SendPreview,
                         ::testing::Values(SendCase{"fixed", {}}, SendCase{"csv", {"-C"}},
                                           SendCase{"exclude_overdue", {"-d"}}),
                         [](const ::testing::TestParamInfo<SendCase>& info) { return info.param.name; });

}  // namespace
