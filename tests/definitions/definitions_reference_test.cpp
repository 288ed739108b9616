// docs/definitions.md, the reference of the definition language: its directive part must be what
// the directive table says (it is written from the table), every directive must be documented
// there, and the worked examples' output must be what the programs print for the example files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "definitions/definition_reference.h"
#include "definitions/import.h"
#include "support/e2e.h"
#include "support/support.h"

using namespace testsupport;

namespace {

std::string RightTrimmed(std::string line) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    return line;
}

std::string Page() { return readFile(sourcePath("docs/definitions.md")); }

TEST(DefinitionsReference, PageSaysWhatTheDirectiveTableSays) {
    OBQImport engine;
    engine.Init(nullptr);
    const std::string reference = OBQDefinition_Reference(engine.parser);
    const std::string page = Page();
    const std::string updated = OBQDefinition_ReplaceReference(page, reference);
    ASSERT_FALSE(updated.empty()) << "docs/definitions.md lacks the lines " << kOBQReferenceBegin << " and "
                                  << kOBQReferenceEnd;
    EXPECT_EQ(updated, page) << "docs/definitions.md differs from the directive table; rewrite it with "
                                "`cmake --build build --target definitions-reference`. The table says:\n"
                             << reference;
}

TEST(DefinitionsReference, EveryDirectiveIsOnThePageWithItsArgumentsNamedAndExplained) {
    OBQImport engine;
    engine.Init(nullptr);
    const std::string page = Page();
    ASSERT_FALSE(engine.parser.functions.empty());
    for (const auto& function : engine.parser.functions) {
        const std::string name(function->name);
        SCOPED_TRACE(name);
        EXPECT_NE(std::string::npos, page.find("\n#### " + name + "\n")) << name << " is missing from the page";
        EXPECT_FALSE(function->usage.empty()) << name << " has no text saying what it does";
        // One short name per argument, so the statement shown has the count the parser checks.
        size_t names = function->synopsis.empty() ? 0 : 1;
        for (char c : function->synopsis) names += c == ',';
        EXPECT_EQ(size_t(function->argumentCount), names) << "synopsis: " << function->synopsis;
    }
}

// Each "<!-- output of: PROGRAM ARGS < INPUT -->" is followed by a fenced block of lines that the
// command prints, in that order, one after another (run in the source tree with TZ=UTC).
TEST(DefinitionsReference, WorkedExamplesShowWhatTheProgramsPrint) {
    const std::vector<std::string> page = lines(Page());
    const std::string marker = "<!-- output of: ";
    std::vector<std::string> commands;
    for (size_t i = 0; i < page.size(); ++i) {
        if (page[i].rfind(marker, 0) != 0) continue;
        const std::string command = page[i].substr(marker.size(), page[i].size() - marker.size() - 4);
        SCOPED_TRACE(command);
        commands.push_back(command);
        ASSERT_LT(i + 1, page.size());
        ASSERT_EQ("```", page[i + 1]);
        std::vector<std::string> shown;
        for (size_t k = i + 2; k < page.size() && page[k] != "```"; ++k) shown.push_back(page[k]);
        ASSERT_FALSE(shown.empty());

        // "PROGRAM ARG ... < INPUT"
        std::vector<std::string> words;
        std::string input;
        size_t at = 0;
        bool redirect = false;
        while (at < command.size()) {
            const size_t next = command.find(' ', at);
            const std::string word = command.substr(at, next == std::string::npos ? std::string::npos : next - at);
            at = next == std::string::npos ? command.size() : next + 1;
            if (word.empty()) continue;
            if (word == "<") redirect = true;
            else if (redirect) input = word;
            else words.push_back(words.empty() ? binPath(word) : word);
        }
        RunOptions options;
        options.workDir = sourcePath("");
        options.stdinText = readFile(sourcePath(input));
        options.setEnv["TZ"] = "UTC";
        options.unsetEnv = {"ZEPHREPORTFORMAT", "ZEPHSTDERRDIR", "ZEPHVARFILE", "ZEPHSLACKURL", "ZEPHPRINTRAWINPUT",
                            "ZEPHREPORTCOLUMNDELETE", "ZEPHCSVNOHEADER"};
        RunResult r = run(words, options);
        ASSERT_EQ(0, r.exitCode) << r.err;
        std::vector<std::string> printed;
        for (const std::string& line : lines(r.out)) printed.push_back(RightTrimmed(line));
        bool found = false;
        for (size_t start = 0; !found && start + shown.size() <= printed.size(); ++start) {
            size_t k = 0;
            while (k < shown.size() && printed[start + k] == RightTrimmed(shown[k])) ++k;
            found = k == shown.size();
        }
        EXPECT_TRUE(found) << "the page shows lines the program does not print; it printed:\n" << r.out;
    }
    // Both worked examples are checked: the fixed-column one and the CSV one.
    const auto has = [&](const std::string& text) {
        for (const std::string& command : commands)
            if (command.find(text) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(has("examples/default.qxidef"));
    EXPECT_TRUE(has("examples/csv.qxidef"));
}

}  // namespace
