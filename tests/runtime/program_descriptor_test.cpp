// What the programs say about themselves: the checks of whole-number options, --help and
// --version (answered before anything else runs), the manual pages the build makes, and README's
// option tables, which must be what the programs declare.
#include <gtest/gtest.h>

#include <cstdlib>

#include "runtime/options.h"
#include "runtime/program.h"
#include "support/e2e.h"
#include "log_capture.h"

using namespace testsupport;

namespace {

using utiltest::CommandLine;

// One row of the WholeNumbers table: the text given to -A, whether the option must take it, and
// the value it must then store. number is read only when accepted is true.
struct NumberCase {
    const char* name;
    const char* value;
    bool accepted;
    unsigned long number;  // when accepted
};
// gtest prints a failing parameter through this, so a failure names the case, such as "huge",
// instead of dumping the struct's bytes.
void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.name; }

class WholeNumbers : public ::testing::TestWithParam<NumberCase> {};

// A case passes only if it gets exactly the reaction its row asks for. An accepted value must
// cause no argument error and must land in index. A refused value must count one error and write
// two lines.
TEST_P(WholeNumbers, AreCheckedAgainstTheirBoundsWithOneMessage) {
    const NumberCase& c = GetParam();
    unsigned long index = 7;
    CommandLine p;
    // parse takes the option declarations and then the arguments without the program's name. The
    // bounds are inclusive: "0" and "200" are accepted and "201" is refused.
    p.parse({OBQOption::WholeNumber('A', "Long barcode attribute index", &index, 0, 200)}, {"-A", c.value});
    if (c.accepted) {
        EXPECT_EQ(0u, p.program.argumentErrors) << p.text();
        EXPECT_EQ(c.number, index);
        return;
    }
    // A refused value is counted once. It logs the range message at severity E, and the listing
    // line carries the text exactly as given, so "-1" shows as "index=-1".
    EXPECT_EQ(1u, p.program.argumentErrors) << p.text();
    EXPECT_TRUE(p.has("ZBT000E Argument -A must be a whole number from 0 to 200")) << p.text();
    EXPECT_TRUE(p.has(std::string("ZBT002E \t(A) Long barcode attribute index=") + c.value)) << p.text();
}

// The last lambda names each test after its case, so every name must be unique and made only of
// letters, digits and underscores. "huge" is 2^32+1: cut to 32 bits it would be 1, inside 0..200.
INSTANTIATE_TEST_SUITE_P(
    Values, WholeNumbers,
    ::testing::Values(NumberCase{"lowest", "0", true, 0}, NumberCase{"highest", "200", true, 200},
                      NumberCase{"leading_zeros", "007", true, 7}, NumberCase{"above", "201", false, 0},
                      NumberCase{"negative", "-1", false, 0}, NumberCase{"sign", "+5", false, 0},
                      NumberCase{"trailing_text", "5x", false, 0}, NumberCase{"empty", "", false, 0},
                      NumberCase{"space", " 5", false, 0},
                      // Would wrap around an unsigned 32-bit number to a small index.
                      NumberCase{"huge", "4294967297", false, 0}),
    [](const ::testing::TestParamInfo<NumberCase>& info) { return std::string(info.param.name); });

// Default("10") reaches the variable with no -m on the command line. The listing line shows it
// with severity N, not E.
TEST(WholeNumbers, DefaultsReachTheProgramWithoutBeingGiven) {
    unsigned long minimum = 0;
    CommandLine p;
    p.parse({OBQOption::WholeNumber('m', "Minimum loaded Volumes to continue", &minimum, 0, kOBQWholeNumberMax)
                 .Default("10")},
            {});
    EXPECT_EQ(10u, minimum);
    EXPECT_TRUE(p.has("ZBT002N \t(m) Minimum loaded Volumes to continue=10")) << p.text();
}

// --- questions to the programs ----------------------------------------------------------------

const char* const kPrograms[] = {"ZEPH10IRM_Send", "ZEPH10IRM_Sync", "ZEPH10IRM_Export", "ZEPH10IRM_Reconcile"};

// The environment is cleared so no ZEPH variable of the test's shell reaches the program. Standard
// input is empty, so a program that reads it gets end of file at once. Each run is bounded at 30
// seconds.
RunOptions Quiet() {
    RunOptions options;
    options.clearEnv = true;
    options.stdinText = "";
    options.timeoutSeconds = 30;
    return options;
}

// Both spellings of the question must exit 0 and print nothing on standard error. The usage must
// begin the output and name every option the program declares. The -S pointing at port 1 shows
// that no logon was tried.
TEST(ProgramQuestions, HelpListsEveryOptionWithoutBannerOrServer) {
    for (const char* program : kPrograms) {
        for (const char* question : {"--help", "-h"}) {
            // A closed port: a program that tried to log on would fail, and say so on the log.
            RunResult r = run({binPath(program), "-S", "batch@127.0.0.1:1", question}, Quiet());
            EXPECT_EQ(0, r.exitCode) << program << " " << question << "\n" << r.err;
            EXPECT_EQ("", r.err) << program << " " << question;
            // find returns 0 only when the output starts with "usage: NAME ". A mention later in
            // the text would give another position and fail.
            EXPECT_EQ(0u, r.out.find(std::string("usage: ") + program + " ")) << r.out;
            // --readme-options prints the declared option table in markdown. Its rows start with
            // "| `-" and name one option each.
            RunResult table = run({binPath(program), "--readme-options"}, Quiet());
            // Every declared letter appears in the usage, with its default when it has one.
            for (const std::string& line : lines(table.out)) {
                if (line.rfind("| `-", 0) != 0) continue;
                // The option starts at the third character and runs to the closing backtick. For
                // example, "| `-r` | ..." gives "-r", which the usage must show indented by two
                // spaces.
                const std::string option = line.substr(3, line.find('`', 3) - 3);
                EXPECT_NE(std::string::npos, r.out.find("  " + option)) << program << ": " << option << "\n" << r.out;
            }
        }
    }
    // Beyond the table check, Send's usage must carry the default of -S and list -r.
    RunResult send = run({binPath("ZEPH10IRM_Send"), "--help"}, Quiet());
    EXPECT_NE(std::string::npos, send.out.find("(default: batch@127.0.0.1:5000)")) << send.out;
    EXPECT_NE(std::string::npos, send.out.find("  -r ")) << send.out;
}

// The answer is exactly the name, a space, the SPOOLMARK_VERSION the build defines, and one
// newline. Nothing else may appear on either stream.
TEST(ProgramQuestions, VersionNamesTheProgramAndTheProjectVersion) {
    for (const char* program : kPrograms) {
        RunResult r = run({binPath(program), "--version"}, Quiet());
        EXPECT_EQ(0, r.exitCode) << program;
        EXPECT_EQ("", r.err) << program;
        EXPECT_EQ(std::string(program) + " " + SPOOLMARK_VERSION + "\n", r.out);
    }
    // spoolmark-sim is not in kPrograms, so its --version and two lines of its --help are checked
    // here by hand. Its options are not compared against a declared table.
    RunResult sim = run({binPath("spoolmark-sim"), "--version"}, Quiet());
    EXPECT_EQ(0, sim.exitCode);
    EXPECT_EQ(std::string("spoolmark-sim ") + SPOOLMARK_VERSION + "\n", sim.out);
    RunResult help = run({binPath("spoolmark-sim"), "--help"}, Quiet());
    EXPECT_EQ(0, help.exitCode);
    EXPECT_NE(std::string::npos, help.out.find("--compress-up-to BYTES")) << help.out;
    EXPECT_NE(std::string::npos, help.out.find("127.0.0.1:0)")) << help.out;  // the default of --listen
}

// -E takes the next argument as its value even when that reads "--help", so no help is printed.
// The run stops at the unknown -Z with return code 1.
TEST(ProgramQuestions, AValueThatReadsLikeAQuestionIsAValue) {
    // "--help" is the edit pattern here: the run goes on, and ends on the unknown option.
    RunResult r = run({binPath("ZEPH10IRM_Send"), "-E", "--help", "-Z"}, Quiet());
    EXPECT_EQ(1, r.exitCode);
    EXPECT_TRUE(logContains(r.err, "ZBT002N \t(E) Volume Edit Pattern=--help")) << r.err;
    EXPECT_EQ("", r.out);
}

TEST(ProgramQuestions, UnderAWebServerTheCommandLineIsNoQuestion) {
    // The web server made the query "--help" into the command line: it is refused, not answered.
    RunOptions options = Quiet();
    // These three variables make the run look like a web request. Under them, the "--help"
    // argument is refused with return code 1 and no usage is printed.
    options.setEnv = {{"REQUEST_URI", "/cgi-bin/irm?--help"}, {"REQUEST_METHOD", "GET"}, {"QUERY_STRING", "--help"}};
    RunResult r = run({binPath("ZEPH10IRM_Export"), "--help"}, options);
    EXPECT_EQ(1, r.exitCode);
    EXPECT_TRUE(logContains(r.err, "ZBT000E The command line is refused: the web request's query holds no field and "
                                   "may have become the command line"))
        << r.err;
    EXPECT_EQ(std::string::npos, r.out.find("usage:")) << r.out;
}

// --- the manual pages and README -------------------------------------------------------------

TEST(ManualPages, HaveEverySectionAndEveryOptionAndFormatWithoutWarnings) {
    // When groff is missing, only the formatting run is skipped for each page. The section and
    // option checks still run.
    const bool haveGroff = std::system("command -v groff >/dev/null 2>&1") == 0;
    for (const std::string name : {"ZEPH10IRM_Send", "ZEPH10IRM_Sync", "ZEPH10IRM_Export", "ZEPH10IRM_Reconcile",
                                    "spoolmark-sim"}) {
        // The pages are read from the directory the build wrote them to, under the name NAME.1.
        const std::string page = std::string(SPOOLMARK_MAN_DIR) + "/" + name + ".1";
        const std::string roff = readFile(page);
        ASSERT_FALSE(roff.empty()) << page;
        for (const char* section : {".SH NAME", ".SH SYNOPSIS", ".SH DESCRIPTION", ".SH OPTIONS", ".SH ENVIRONMENT",
                                    ".SH EXIT STATUS", ".SH EXAMPLES"})
            EXPECT_NE(std::string::npos, roff.find(std::string("\n") + section + "\n")) << name << ": " << section;
        // The page must begin with its .TH line: position 0, not merely somewhere in the text.
        EXPECT_EQ(0u, roff.find(".TH ")) << name;
        // spoolmark-sim has no --readme-options here, so only the other programs' options are
        // compared with their pages.
        if (name != "spoolmark-sim") {
            RunResult table = run({binPath(name), "--readme-options"}, Quiet());
            for (const std::string& line : lines(table.out)) {
                if (line.rfind("| `-", 0) != 0) continue;
                // "-V" or "--undo": every "-" is "\-" in roff.
                std::string option = "\\fB";
                // find_first_of(" `") ends the option at a space or a backtick, so "-V
                // volumefilter" gives "-V". Each "-" becomes "\-", so "--undo" must appear as
                // ".TP" followed by "\fB\-\-undo\fR".
                for (char c : line.substr(3, line.find_first_of(" `", 3) - 3))
                    option += c == '-' ? "\\-" : std::string(1, c);
                option += "\\fR";
                EXPECT_NE(std::string::npos, roff.find(".TP\n" + option)) << name << ": " << option;
            }
        }
        if (!haveGroff) continue;
        RunOptions options = Quiet();
        // -ww turns on every warning and -z discards the formatted output. Any complaint therefore
        // lands on standard error and fails the page.
        RunResult formatted = run({"groff", "-man", "-Tutf8", "-ww", "-z", page}, options);
        EXPECT_EQ(0, formatted.exitCode) << name;
        EXPECT_EQ("", formatted.err) << name;
    }
}

// README's option table of a program stands between "<!-- options NAME -->" and
// "<!-- end options -->"; it must be what the program declares.
TEST(Readme, OptionTablesAreWhatTheProgramsDeclare) {
    const std::string readme = readFile(sourcePath("README.md"));
    for (const char* program : kPrograms) {
        const std::string open = std::string("<!-- options ") + program + " -->\n";
        const size_t start = readme.find(open);
        ASSERT_NE(std::string::npos, start) << "README has no option table of " << program;
        const size_t end = readme.find("<!-- end options -->", start);
        ASSERT_NE(std::string::npos, end) << program;
        // The table runs from just after the opening marker's newline to just before the end
        // marker. The last row's newline belongs to it, as it does in --readme-options output.
        const std::string inReadme = readme.substr(start + open.size(), end - start - open.size());
        RunResult declared = run({binPath(program), "--readme-options"}, Quiet());
        ASSERT_EQ(0, declared.exitCode) << program;
        // The comparison is byte for byte. On a failure, the message prints the program's table so
        // it can be pasted into README.
        EXPECT_EQ(declared.out, inReadme) << "README's table of " << program
                                          << " differs from the program's; put this in its place:\n"
                                          << declared.out;
    }
}

}  // namespace
