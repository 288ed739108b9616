// Command lines a scheduler must never see end in success: unknown options, options without their
// value and configuration files that cannot be loaded are argument errors. Every program then ends
// with return code 1 before it contacts the server or writes its output.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "runtime/logon_string.h"
#include "runtime/options.h"
#include "runtime/program.h"
#include "support/catalogue_changes.h"
#include "support/e2e.h"
#include "log_capture.h"

using namespace testsupport;

namespace {

using utiltest::CommandLine;

// One bad command line for the three-option parser: name labels the case, arguments are what is
// parsed, and errors is the count expected in argumentErrors.
struct BadOption {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::string> messages;  // each must appear in the log (time removed)
    unsigned errors;
};
// In failure output, gtest shows the case by its name rather than by its raw bytes.
void PrintTo(const BadOption& c, std::ostream* os) { *os << c.name; }

class BadOptions : public ::testing::TestWithParam<BadOption> {};

// Parses with a volume filter (-V), a server (-S) and the switch -M. Each case must be counted,
// must log each of its messages, and must end with the summary line carrying the error count.
TEST_P(BadOptions, AreCountedAndNameTheValidOptions) {
    const BadOption& c = GetParam();
    std::string filter;
    int dump = 0;
    OBQLogonString logon;
    CommandLine p;
    p.parse({OBQOption_VolumeFilterRow(&filter), OBQOption_ServerRow(&logon), OBQOption::Switch('M', "Dump Mode", &dump)},
            c.arguments);
    EXPECT_EQ(c.errors, p.program.argumentErrors) << p.text();
    for (const std::string& m : c.messages) EXPECT_TRUE(p.has(m)) << "missing: " << m << "\n" << p.text();
    // The summary states the count, so the case with two faults expects "with 2 errors".
    EXPECT_TRUE(p.has("ZBT000E Arguments parsed and validated with " + std::to_string(c.errors) + " errors"));
}

// The last argument names each test after its case, for example
// Cases/BadOptions.AreCountedAndNameTheValidOptions/unknown_in_a_cluster, where -M in "-MZ" is
// accepted and only -Z fails.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadOptions,
    ::testing::Values(
        BadOption{"unknown", {"-Z", "-M"}, {"ZBT000E Unknown option -Z", "ZBT000E Valid options are: -M -S -V"}, 1},
        BadOption{"unknown_in_a_cluster", {"-MZ"}, {"ZBT000E Unknown option -Z"}, 1},
        BadOption{"missing_value", {"-M", "-V"},
                  {"ZBT000E Option -V requires a value", "ZBT000E Valid options are: -M -S -V"}, 1},
        BadOption{"unknown_and_missing", {"-x", "-S"},
                  {"ZBT000E Unknown option -x", "ZBT000E Option -S requires a value"}, 2},
        // A long option is one error, not one per letter (-d, -r, -y, -u and -n).
        BadOption{"long_option", {"--dry-run", "-M"},
                  {"ZBT000E Unknown option --dry-run: options are single letters",
                   "ZBT000E Valid options are: -M -S -V"}, 1}),
    [](const ::testing::TestParamInfo<BadOption>& info) { return std::string(info.param.name); });

// Once an option needs a value, the next argument is that value even if it starts with "--", both
// after -V and after the cluster -MV. After "--" the remaining arguments are operands, so "--x" is
// no error either.
TEST(BadOptions, AValueThatLooksLikeALongOptionIsAValue) {
    std::string filter;
    int dump = 0;
    OBQLogonString logon;
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"-V", "--x.*.*"}, {"-MV", "--x.*.*"}, {"-M", "--", "--x"}}) {
        CommandLine p;
        p.parse({OBQOption_VolumeFilterRow(&filter), OBQOption_ServerRow(&logon),
                 OBQOption::Switch('M', "Dump Mode", &dump)},
                arguments);
        EXPECT_EQ(0u, p.program.argumentErrors) << arguments[1] << "\n" << p.text();
        // In the third case index 1 holds "--", so only the error count is checked there.
        if (arguments[1] != "--") {
            EXPECT_EQ("--x.*.*", filter);
        }
    }
}

TEST(BadOptions, AreReportedOnceThroughTheMessageLogOnly) {
    // getopt's own text would land on standard error beside the log: the demo program shows that
    // the only report is the program's own.
    RunOptions options;
    options.clearEnv = true;
    // -Z is unknown and -w has no value after it; the demo must fail with return code 1 and tell
    // both through its own ZBT000E lines.
    RunResult r = run({binPath("obq_runtime_demo"), "-Z", "-w"}, options);
    EXPECT_EQ(1, r.exitCode);
    EXPECT_TRUE(logContains(r.err, "ZBT000E Unknown option -Z")) << r.err;
    EXPECT_TRUE(logContains(r.err, "ZBT000E Option -w requires a value")) << r.err;
    // These are getopt's own phrases; finding either one would mean a second report on standard
    // error.
    EXPECT_EQ(std::string::npos, r.err.find("invalid option")) << r.err;
    EXPECT_EQ(std::string::npos, r.err.find("requires an argument")) << r.err;
}

// --- the four programs ------------------------------------------------------------------------

std::string SendCatalogue() { return sourcePath("tests/send/cases/catalogue.json"); }
// Folder of the sync cases. Its catalogue.json feeds the server for sync runs, and its
// inventory.qxidef is used in kSyncArguments.
std::string SyncCases() { return sourcePath("tests/sync/cases"); }

// One program run that must fail on its arguments: name labels the case, program is the binary run
// through the server, and message is the log line that shows the cause.
struct ProgramRun {
    const char* name;
    const char* program;
    std::vector<std::string> arguments;  // "{tmp}" becomes a scratch directory
    const char* stdinCase;               // a case directory whose stdin is fed, or ""
    const char* message;                 // a log line (time removed) that must appear
};
void PrintTo(const ProgramRun& c, std::ostream* os) { *os << c.name; }

class ProgramArgumentFaults : public ::testing::TestWithParam<ProgramRun> {};

// Starts a server with the catalogue that fits the program, then runs the program with the case's
// arguments. The run must end with RC=1 and the case's message, the server must have seen no
// request, and nothing may be written to standard output.
TEST_P(ProgramArgumentFaults, EndWithReturnCodeOneBeforeAnyRequest) {
    const ProgramRun& c = GetParam();
    const bool sync = std::string(c.program) == "ZEPH10IRM_Sync";
    E2EServer server(sync ? SyncCases() + "/catalogue.json" : SendCatalogue());
    ASSERT_TRUE(WaitUntilServing(server));
    TempDir tmp;
    writeFile(tmp.file("syntax.cfg"), "options = {\n  stdout = {\n    prefix = \"x\"\n  }\n\n\n  filters = ( ;\n};\n");
    std::vector<std::string> arguments;
    // a is taken by value so the "{tmp}" replacement (5 characters) edits a copy; only the first
    // occurrence is replaced.
    for (std::string a : c.arguments) {
        const size_t at = a.find("{tmp}");
        if (at != std::string::npos) a.replace(at, 5, tmp.path());
        arguments.push_back(a);
    }
    RunOptions options;
    options.setEnv["TZ"] = "UTC";
    // An empty stdinCase feeds nothing; otherwise the case folder's stdin file is fed to the
    // program.
    if (*c.stdinCase) options.stdinText = readFile(sourcePath(c.stdinCase) + "/stdin");
    RunResult run = server.runProgram(c.program, arguments, options);
    EXPECT_EQ(1, run.exitCode) << run.err;
    EXPECT_TRUE(logContains(run.err, c.message)) << "missing: " << c.message << "\n" << run.err;
    EXPECT_TRUE(logContains(run.err, "ZBT999N Program ended with RC=1 (Failure)")) << run.err;
    // An empty list of request functions shows that the program stopped before it contacted the
    // server.
    EXPECT_EQ(std::vector<std::string>{}, server.requestFunctions());
    EXPECT_EQ("", run.out);
}

// A complete sync command line, so the single argument each case adds is the only fault.
const std::vector<std::string> kSyncArguments = {"-d", SyncCases() + "/inventory.qxidef", "-V", "ACME.*.*",
                                                 "-A", "5", "-m", "5"};
// Returns kSyncArguments with more appended; kSyncArguments itself is left unchanged.
std::vector<std::string> SyncWith(std::vector<std::string> more) {
    std::vector<std::string> all = kSyncArguments;
    all.insert(all.end(), more.begin(), more.end());
    return all;
}

// -c, a config option of Send and Sync, is an unknown option for Reconcile. The Send case also
// checks Send's full list of valid options.
INSTANTIATE_TEST_SUITE_P(
    Runs, ProgramArgumentFaults,
    ::testing::Values(
        ProgramRun{"send_missing_config", "ZEPH10IRM_Send", {"-c", "{tmp}/missing.cfg"}, "",
                   "ZBT000E Load of config file failed: Line(0) - Error(file I/O error)"},
        ProgramRun{"send_config_syntax_error", "ZEPH10IRM_Send", {"-c", "{tmp}/syntax.cfg"}, "",
                   "ZBT000E Load of config file failed: Line(7)"},
        ProgramRun{"send_config_is_a_directory", "ZEPH10IRM_Send", {"-c", "{tmp}"}, "",
                   "ZBT000E Load of config file failed"},
        ProgramRun{"send_unknown_option", "ZEPH10IRM_Send", {"-Z"}, "",
                   "ZBT000E Valid options are: -A -C -D -E -M -N -O -P -S -U -V -c -d -j -m -o -r"},
        ProgramRun{"send_missing_value", "ZEPH10IRM_Send", {"-V"}, "", "ZBT000E Option -V requires a value"},
        ProgramRun{"sync_config_syntax_error", "ZEPH10IRM_Sync", SyncWith({"-c", "{tmp}/syntax.cfg"}),
                   "tests/sync/cases/two-phases", "ZBT000E Load of config file failed: Line(7)"},
        ProgramRun{"sync_unknown_option", "ZEPH10IRM_Sync", SyncWith({"-r"}), "tests/sync/cases/two-phases",
                   "ZBT000E Unknown option -r"},
        ProgramRun{"sync_missing_value", "ZEPH10IRM_Sync", SyncWith({"-O"}), "tests/sync/cases/two-phases",
                   "ZBT000E Option -O requires a value"},
        ProgramRun{"reconcile_unknown_option", "ZEPH10IRM_Reconcile", {"-c", "{tmp}/syntax.cfg"},
                   "tests/reconcile/cases/dates-day-first", "ZBT000E Unknown option -c"},
        ProgramRun{"reconcile_missing_value", "ZEPH10IRM_Reconcile", {"-n"}, "tests/reconcile/cases/dates-day-first",
                   "ZBT000E Option -n requires a value"}),
    [](const ::testing::TestParamInfo<ProgramRun>& info) { return std::string(info.param.name); });

// Runs the export program with a definition file and an output path, then adds one fault: -Z, -S
// with a value (not in export's option list), or -I given last with nothing after it.
TEST(ExportArgumentFaults, EndWithReturnCodeOneAndWriteNoExportFile) {
    TempDir work;
    const std::vector<std::vector<std::string>> cases = {{"-Z"}, {"-S", "batch@127.0.0.1"}, {"-I"}};
    for (const auto& bad : cases) {
        std::vector<std::string> argv = {binPath("ZEPH10IRM_Export"), "-d", sourcePath("examples/default.qxidef"),
                                         "-f", work.file("out.qxexport")};
        argv.insert(argv.end(), bad.begin(), bad.end());
        RunOptions options;
        options.clearEnv = true;
        options.stdinText = "ACCT   VOLUME SERIAL        MEDIA    DESCRIPTION\n";
        RunResult r = run(argv, options);
        EXPECT_EQ(1, r.exitCode) << bad[0] << "\n" << r.err;
        EXPECT_TRUE(logContains(r.err, "ZBT000E Valid options are: -A -I -L -M -O -d -f")) << r.err;
        struct stat info {};
        // A failing stat shows that out.qxexport was never created for any of the faults.
        EXPECT_NE(0, stat(work.file("out.qxexport").c_str(), &info)) << bad[0];
    }
}

// An option given by its long name only (--undo): its value by either spelling; a missing value or
// an unknown long option is an argument error told by name; the row's internal letter is no option.
struct LongOptionCase {
    const char* name;
    std::vector<std::string> arguments;
    unsigned errors;
    // value is empty in the cases where parsing fails.
    std::string value;                  // the value stored
    std::vector<std::string> messages;  // each must appear in the log (time removed)
};
void PrintTo(const LongOptionCase& c, std::ostream* os) { *os << c.name; }

class LongOptions : public ::testing::TestWithParam<LongOptionCase> {};

// Parses with -M and the undo row, which has only the long name --undo, then checks the error
// count, the stored journal value and each expected log line.
TEST_P(LongOptions, AreGivenAndToldByName) {
    const LongOptionCase& c = GetParam();
    std::string journal;
    int dump = 0;
    CommandLine p;
    p.parse({OBQOption::Switch('M', "Dump Mode", &dump), OBQOption_UndoRow(&journal)}, c.arguments);
    EXPECT_EQ(c.errors, p.program.argumentErrors) << p.text();
    EXPECT_EQ(c.value, journal);
    for (const std::string& m : c.messages) EXPECT_TRUE(p.has(m)) << "missing: " << m << "\n" << p.text();
}

// "--undo run.jsonl" and "--undo=run.jsonl" store the same value, and ZBT002N lists it as
// (--undo). In internal_letter, the undo row's internal letter passed as a short option is
// rejected as unknown, and the message prints its byte escaped in hex.
INSTANTIATE_TEST_SUITE_P(
    Cases, LongOptions,
    ::testing::Values(
        LongOptionCase{"separate_value", {"--undo", "run.jsonl", "-M"}, 0, "run.jsonl",
                       {"ZBT002N \t(--undo) Undo the run of this Journal=run.jsonl", "ZBT002N \t(M) Dump Mode=true"}},
        LongOptionCase{"joined_value", {"--undo=run.jsonl"}, 0, "run.jsonl", {}},
        LongOptionCase{"missing_value", {"-M", "--undo"}, 1, "",
                       {"ZBT000E Option --undo requires a value", "ZBT000E Valid options are: -M --undo"}},
        LongOptionCase{"unknown_long", {"--bogus"}, 1, "", {"ZBT000E Unknown option --bogus: options are single letters, besides --undo"}},
        LongOptionCase{"internal_letter", {"-\x7f", "x"}, 1, "", {"ZBT000E Unknown option -\\x7F"}}),
    [](const ::testing::TestParamInfo<LongOptionCase>& info) { return std::string(info.param.name); });

}  // namespace
