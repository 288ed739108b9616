// The bash completion files the build makes from the programs' option tables, loaded into a plain
// bash (no bash-completion package) and asked as bash asks when TAB is pressed: COMP_WORDS and
// COMP_CWORD set, the function named by `complete -p` called, COMPREPLY read.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>

#include "support/support.h"

using namespace testsupport;

namespace {

std::string CompletionFile(const std::string& program) {
    return std::string(SPOOLMARK_COMPLETION_DIR) + "/" + program;
}

// What bash offers for the command line WORDS (the last one being completed), one candidate a
// line, sorted; run in DIR so that file names are those of the test.
std::vector<std::string> Offered(const std::string& program, const std::vector<std::string>& words,
                                 const std::string& dir = "") {
    std::string script = "set -e\nsource \"$1\"\nregistered=$(complete -p \"$2\")\nfunction=${registered#*-F }\n"
                         "function=${function%% *}\nshift 2\nCOMP_WORDS=(\"$@\")\nCOMP_CWORD=$(($# - 1))\n"
                         "COMP_LINE=\"$*\"\nCOMP_POINT=${#COMP_LINE}\n\"$function\"\n"
                         "printf '%s\\n' \"${COMPREPLY[@]}\" | LC_ALL=C sort\n";
    std::vector<std::string> argv{"bash", "--norc", "--noprofile", "-c", script, "completion", CompletionFile(program),
                                  program};
    argv.insert(argv.end(), words.begin(), words.end());
    RunOptions options;
    options.workDir = dir;
    options.timeoutSeconds = 30;
    const RunResult result = run(argv, options);
    EXPECT_EQ(0, result.exitCode) << result.err;
    std::vector<std::string> out;
    for (const std::string& line : lines(result.out))
        if (!line.empty()) out.push_back(line);
    return out;
}

TEST(BashCompletion, SyncOffersItsOptionsAfterADash) {
    const std::vector<std::string> expected = {"--help", "--undo", "--version", "-A", "-L", "-M", "-N", "-O",
                                               "-R",     "-S",     "-V",        "-c", "-d", "-j", "-m"};
    EXPECT_EQ(expected, Offered("ZEPH10IRM_Sync", {"ZEPH10IRM_Sync", "-"}));
    // After an option and its value the options are offered again; case tells -m from -M.
    EXPECT_EQ(std::vector<std::string>({"-m"}), Offered("ZEPH10IRM_Sync", {"ZEPH10IRM_Sync", "-d", "x", "-m"}));
}

// Every program's file offers exactly the options its table declares (README's option table is
// made from the same table), and --help and --version.
TEST(BashCompletion, EveryProgramOffersTheOptionsItDeclares) {
    for (const std::string program : {"ZEPH10IRM_Send", "ZEPH10IRM_Sync", "ZEPH10IRM_Export", "ZEPH10IRM_Reconcile"}) {
        SCOPED_TRACE(program);
        RunResult table = run({binPath(program), "--readme-options"});
        std::vector<std::string> expected = {"--help", "--version"};
        for (const std::string& line : lines(table.out))
            if (line.rfind("| `-", 0) == 0) expected.push_back(line.substr(3, line.find_first_of(" `", 3) - 3));
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, Offered(program, {program, "-"}));
    }
    const std::vector<std::string> sim = Offered("spoolmark-sim", {"spoolmark-sim", "--c"});
    EXPECT_EQ(std::vector<std::string>({"--catalogue", "--compress-up-to"}), sim);
}

// After an option that names a file: the names in the directory, a name with a space as one
// candidate; after a redirection likewise. After an option whose value is the operator's own (a
// logon string, a pattern, a number): nothing.
TEST(BashCompletion, FileOptionsOfferFileNamesOthersNothing) {
    TempDir dir;
    writeFile(dir.file("default.qxidef"), "");
    writeFile(dir.file("defs with space.qxidef"), "");
    writeFile(dir.file("inventory.txt"), "");
    mkdir(dir.file("definitions").c_str(), 0755);
    struct Case {
        std::string program;
        std::vector<std::string> words;
        std::vector<std::string> offered;
    };
    const std::vector<Case> cases = {
        {"ZEPH10IRM_Sync", {"ZEPH10IRM_Sync", "-d", "def"}, {"default.qxidef", "definitions", "defs with space.qxidef"}},
        {"ZEPH10IRM_Sync", {"ZEPH10IRM_Sync", "-S", "ba"}, {}},
        {"ZEPH10IRM_Sync", {"ZEPH10IRM_Sync", "-V", ""}, {}},
        {"ZEPH10IRM_Sync", {"ZEPH10IRM_Sync", "-m", "1"}, {}},
        {"ZEPH10IRM_Sync", {"ZEPH10IRM_Sync", "-d", "x", "<", "inv"}, {"inventory.txt"}},
        {"ZEPH10IRM_Send", {"ZEPH10IRM_Send", "-m", "inv"}, {"inventory.txt"}},
        {"ZEPH10IRM_Export", {"ZEPH10IRM_Export", "-f", "d"}, {"default.qxidef", "definitions", "defs with space.qxidef"}},
        {"spoolmark-sim", {"spoolmark-sim", "--catalogue", "inv"}, {"inventory.txt"}},
        {"spoolmark-sim", {"spoolmark-sim", "--listen", ""}, {}},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& w : c.words) shown += "[" + w + "]";
        SCOPED_TRACE(shown);
        EXPECT_EQ(c.offered, Offered(c.program, c.words, dir.path()));
    }
}

}  // namespace
