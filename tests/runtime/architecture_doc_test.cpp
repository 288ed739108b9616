// docs/architecture.md names files and folders so that a reader can open them; a name that no
// longer exists would send the reader nowhere.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "support/support.h"

using namespace testsupport;

TEST(ArchitectureDoc, EveryPathItNamesExists) {
    const std::string doc = readFile(sourcePath("docs/architecture.md"));
    ASSERT_FALSE(doc.empty());
    // A path is a code span with a folder in it, or one that names a file by its extension.
    static const std::regex span("`([^`\\s]+)`");
    static const std::regex fileName(R"(.*\.(cpp|h|md|sh|txt|json|cmake|py)$)");
    size_t paths = 0;
    for (auto m = std::sregex_iterator(doc.begin(), doc.end(), span); m != std::sregex_iterator(); ++m) {
        const std::string text = (*m)[1].str();
        const bool isPath = text.find('/') != std::string::npos || std::regex_match(text, fileName);
        if (!isPath || text.find("://") != std::string::npos) continue;
        ++paths;
        EXPECT_TRUE(std::filesystem::exists(sourcePath(text))) << "docs/architecture.md names " << text;
    }
    EXPECT_GT(paths, 30u) << "the scan found too few paths to mean anything";
}
