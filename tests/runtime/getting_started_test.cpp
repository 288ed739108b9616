// docs/getting-started.md is run as a newcomer runs it: every "sh" block, in order, as one script
// in a home directory of its own, with this build's programs on PATH as a built tree has them; the
// "text" blocks are what the page says the commands print, and must be found, in order, in what
// the script printed. A page whose commands fail, or whose outputs have drifted from the
// programs, fails here. With SPOOLMARK_INSTALLED naming an installation's prefix (the install
// test sets it), the page runs with that installation's programs and examples instead.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <sstream>

#include "support/e2e.h"

using namespace testsupport;

namespace {

struct Page {
    std::string script;                 // the "sh" blocks, in order
    std::vector<std::string> expected;  // the lines of the "text" blocks, in order
};

std::string TrimEnd(std::string line) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    return line;
}

// Fenced blocks may be indented (inside a list item): the fence's indentation is taken off each
// line of the block.
Page ReadPage(const std::string& text) {
    Page page;
    std::istringstream in(text);
    std::string line, kind;
    size_t indent = 0;
    bool inside = false;
    while (std::getline(in, line)) {
        const size_t first = line.find_first_not_of(' ');
        const std::string body = first == std::string::npos ? std::string() : line.substr(first);
        if (body.rfind("```", 0) == 0) {
            if (!inside) {
                inside = true;
                kind = body.substr(3);
                indent = first;
            } else {
                inside = false;
            }
            continue;
        }
        if (!inside) continue;
        const std::string content = line.size() >= indent ? line.substr(indent) : std::string();
        if (kind == "sh") page.script += content + "\n";
        else if (kind == "text") page.expected.push_back(TrimEnd(content));
    }
    return page;
}

TEST(GettingStarted, EveryCommandRunsAndPrintsWhatThePageSays) {
    const Page page = ReadPage(readFile(sourcePath("docs/getting-started.md")));
    ASSERT_FALSE(page.script.empty());
    ASSERT_FALSE(page.expected.empty());

    // The page starts in the repository's root of a built tree: here a tree whose examples are the
    // sources' and whose build/ is this build, so the page's own paths are the ones run. For an
    // installation, examples/ and build/bin are its own: PATH and "ex" then point where the page
    // tells an installation's user to point them.
    TempDir home;
    const char* installed = std::getenv("SPOOLMARK_INSTALLED");
    if (installed && *installed) {
        const std::string prefix = installed;
        ASSERT_EQ(0, symlink((prefix + "/share/spoolmark-irm/examples").c_str(), home.file("examples").c_str()));
        ASSERT_EQ(0, mkdir(home.file("build").c_str(), 0700));
        ASSERT_EQ(0, symlink((prefix + "/bin").c_str(), home.file("build/bin").c_str()));
    } else {
        ASSERT_EQ(0, symlink(sourcePath("examples").c_str(), home.file("examples").c_str()));
        const std::string bin = binPath("ZEPH10IRM_Send");
        const std::string buildDir = bin.substr(0, bin.rfind("/bin/"));
        ASSERT_EQ(0, symlink(buildDir.c_str(), home.file("build").c_str()));
    }
    writeFile(home.file("page.sh"), "set -euo pipefail\n" + page.script);

    RunOptions options;
    options.clearEnv = true;
    options.workDir = home.path();
    options.setEnv["HOME"] = home.path();
    options.setEnv["TZ"] = "UTC";
    options.setEnv["LC_ALL"] = "C";
    // Not a Monday (Thursday, 13 March 2025): on Mondays Send leaves overdue volumes alone.
    options.setEnv["ZEPHTESTNOW"] = "1741860000";
    options.setEnv["ZEPHPROGRESSDISABLE"] = "1";
    // The password the page types at the prompt: with no terminal (setsid), from standard input.
    options.stdinText = "spoolmark\n";
    options.timeoutSeconds = 120;
    RunResult r = run({"setsid", "bash", home.file("page.sh")}, options);
    ASSERT_EQ(0, r.exitCode) << "stdout:\n" << r.out << "\nstderr:\n" << r.err;

    std::vector<std::string> printed;
    std::istringstream out(r.out);
    for (std::string line; std::getline(out, line);) printed.push_back(TrimEnd(line));
    size_t at = 0;
    for (const std::string& want : page.expected) {
        while (at < printed.size() && printed[at] != want) ++at;
        ASSERT_LT(at, printed.size()) << "the page shows a line the commands did not print (in this order):\n"
                                      << want << "\nprinted:\n" << r.out;
        ++at;
    }
}

}  // namespace
