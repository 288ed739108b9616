// The table of environment variables against the code that reads them, README and the manual
// pages: a variable read anywhere but missing from the table would be undocumented, a row no code
// reads would document nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "runtime/environment.h"
#include "support/e2e.h"
#include "support/support.h"

using namespace testsupport;

namespace {

// Every C++ source of the framework, the programs, the emulator and the tools.
std::vector<std::string> Sources() {
    std::vector<std::string> files;
    for (const char* dir : {"framework", "programs", "sim", "tools"}) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(sourcePath(dir))) {
            const std::string ext = entry.path().extension().string();
            if (entry.is_regular_file() && (ext == ".cpp" || ext == ".h")) files.push_back(entry.path().string());
        }
    }
    return files;
}

// The names the code reads: getenv's literal arguments, and the literals of the system's own
// prefixes that reach getenv through a constant or a helper (ZEPHSERVERTIMEOUT, per-report
// settings, PDF fonts). A literal ending in "_" is the stem of names made for a child's
// environment, not a name read.
std::map<std::string, std::string> NamesRead() {
    static const std::regex getenvLiteral(R"re(getenv\("([A-Za-z_0-9]+)"\))re");
    static const std::regex prefixed(R"re("((?:ZEPH|ZEP|OBQ)[A-Z0-9_]*[A-Z0-9])")re");
    std::map<std::string, std::string> names;  // name -> a file that reads it
    for (const std::string& file : Sources()) {
        if (file.find("runtime/environment.cpp") != std::string::npos) continue;
        const std::string text = readFile(file);
        for (const std::regex* re : {&getenvLiteral, &prefixed})
            for (auto m = std::sregex_iterator(text.begin(), text.end(), *re); m != std::sregex_iterator(); ++m) {
                // A literal ending in "_" is the stem of names the program sets for a command it
                // runs (ZEPHSECRET_1 ...), not a variable it reads.
                if ((*m)[1].str().back() == '_') continue;
                names.emplace((*m)[1].str(), file);
            }
    }
    return names;
}

TEST(EnvironmentTable, EveryVariableTheCodeReadsHasARow) {
    const auto names = NamesRead();
    ASSERT_GT(names.size(), 40u) << "the scan of the sources found too little to mean anything";
    for (const auto& [name, file] : names)
        EXPECT_NE(OBQEnvironment_Find(name), nullptr) << name << " is read by " << file << " but has no row";
}

TEST(EnvironmentTable, EveryRowIsReadSomewhereAndOnce) {
    const auto names = NamesRead();
    std::set<std::string> seen;
    for (const OBQEnvironmentVariable& v : OBQEnvironment_Variables()) {
        EXPECT_TRUE(seen.insert(v.name).second) << v.name << " has two rows";
        EXPECT_TRUE(names.count(v.name)) << v.name << " has a row but no code reads it";
        EXPECT_NE(std::string(v.meaning), "") << v.name;
        const std::string layer = v.layer;
        EXPECT_TRUE(std::filesystem::is_directory(sourcePath("framework/" + layer))) << v.name << ": " << layer;
    }
}

// README's table stands between "<!-- environment -->" and "<!-- end environment -->" and is the
// one the table makes.
TEST(EnvironmentTable, ReadmeTableIsTheTable) {
    const std::string readme = readFile(sourcePath("README.md"));
    const std::string open = "<!-- environment -->\n";
    const size_t start = readme.find(open);
    ASSERT_NE(std::string::npos, start) << "README has no environment table";
    const size_t end = readme.find("<!-- end environment -->", start);
    ASSERT_NE(std::string::npos, end);
    RunOptions options;
    options.clearEnv = true;
    options.timeoutSeconds = 30;
    RunResult made = run({binPath("ZEPH10IRM_Send"), "--readme-environment"}, options);
    ASSERT_EQ(0, made.exitCode) << made.err;
    EXPECT_EQ(made.out, OBQEnvironment_Table());
    EXPECT_EQ(made.out, readme.substr(start + open.size(), end - start - open.size()))
        << "README's environment table differs; put this in its place:\n"
        << made.out;
}

// Each manual page shows the rows of the parts its program uses, and no test setting.
TEST(EnvironmentTable, ManualPagesShowTheGroupsOfTheirProgram) {
    const struct {
        const char* program;
        uint32_t groups;
    } cases[] = {
        {"ZEPH10IRM_Send", OBQENV_SERVER | OBQENV_VOLUMES | OBQENV_CHANGES},
        {"ZEPH10IRM_Sync", OBQENV_SERVER | OBQENV_VOLUMES | OBQENV_REPORTS | OBQENV_IMPORTS | OBQENV_CHANGES},
        {"ZEPH10IRM_Export", OBQENV_REPORTS | OBQENV_IMPORTS},
        {"ZEPH10IRM_Reconcile", OBQENV_SERVER},
    };
    for (const auto& c : cases) {
        const std::string page = readFile(std::string(SPOOLMARK_MAN_DIR) + "/" + c.program + ".1");
        ASSERT_FALSE(page.empty()) << c.program;
        const size_t section = page.find(".SH ENVIRONMENT\n");
        ASSERT_NE(std::string::npos, section) << c.program;
        const std::string environment = page.substr(section, page.find(".SH ", section + 1) - section);
        for (const OBQEnvironmentVariable& v : OBQEnvironment_Variables()) {
            const bool isShown = environment.find(std::string(".TP\n.B ") + v.name + "\n") != std::string::npos;
            if (v.group == OBQENV_RUNTIME || (v.group & c.groups))
                EXPECT_TRUE(isShown) << c.program << ": " << v.name;
            else if (v.group & (OBQENV_TESTS | OBQENV_SERVER | OBQENV_CHANGES))  // programs add remarks of their own on the others
                EXPECT_FALSE(isShown) << c.program << ": " << v.name;
        }
    }
}

}  // namespace
