// ZEPH10IRM_Reconcile when a file it reads besides the inventory opens but cannot be read: the
// customer map named by -m, or a pattern list named by -I, is a directory (EISDIR) or a terminal
// that goes away part way (EIO). A map cut short would leave its customers to be resolved by
// account, or not at all. The run ends with return code 1 and the system's text, and no scan file
// claims completion.
#include <gtest/gtest.h>

#include "support/catalogue_changes.h"
#include "support/e2e.h"
#include "support/pty_input.h"
#include "support/unreadable_input.h"

using namespace testsupport;

namespace {

std::string CasesDir() { return sourcePath("tests/reconcile/cases"); }

const char* kHeader =
    "#\n"
    "# This Spoolmark-Scan File was produced by ZEPH10IRM_Reconcile\n"
    "# Creation @ Thursday, March 13, 2025 - 10:00:00\n"
    "#\n";

using Input = testsupport::UnreadableInput;

struct ReadFault {
    const char* name;
    Input input;
    std::vector<std::string> arguments;  // "{input}" becomes the input's path
    std::vector<std::string> requests;   // every request the emulator received
    std::string output;                  // the whole scan file
    const char* message;                 // a log line (time removed) that must appear; "{input}" as above
};

void PrintTo(const ReadFault& c, std::ostream* out) { *out << c.name; }

class ReconcileInputFileReadFaults : public ::testing::TestWithParam<ReadFault> {};

TEST_P(ReconcileInputFileReadFaults, ReadErrorEndsTheRun) {
    const ReadFault& f = GetParam();
    E2EServer server(CasesDir() + "/catalogue.json");
    ASSERT_TRUE(WaitUntilServing(server));
    TempDir directory;
    PtyInput terminal;
    std::string path = directory.path();
    if (f.input == Input::kBrokenTerminal) {
        ASSERT_TRUE(terminal.ok());
        path = terminal.path();
        ASSERT_TRUE(terminal.Write("070000 ACME\n"));
        terminal.HangUpOnceRead();
    }
    std::vector<std::string> arguments;
    for (const std::string& a : f.arguments) arguments.push_back(Substituted(a, path));
    RunOptions options;
    options.stdinText = readFile(CasesDir() + "/default/stdin");
    options.setEnv["TZ"] = "UTC";
    options.setEnv["ZEPHTESTNOW"] = "1741860000";
    RunResult run = server.runProgram("ZEPH10IRM_Reconcile", arguments, options);
    if (f.input == Input::kBrokenTerminal) {
        ASSERT_TRUE(terminal.HungUpWhileReading()) << run.err;
    }

    EXPECT_EQ(1, run.exitCode) << run.err;
    EXPECT_NE(std::string::npos, run.err.find("Program ended with RC=1")) << run.err;
    const std::string message = Substituted(f.message, path);
    EXPECT_TRUE(logContains(run.err, message)) << "missing: " << message << "\n" << run.err;
    EXPECT_EQ(f.output, run.out);
    EXPECT_EQ(f.requests, server.requestFunctions());
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, ReconcileInputFileReadFaults,
    ::testing::Values(
        // The map is read before the logon: nothing is asked of the server, nothing written.
        ReadFault{"customer_map_is_a_directory",
                  Input::kDirectory,
                  {"-m", "{input}"},
                  {},
                  "",
                  "ZBT000E Failed to read the Customer Map File {input}: Is a directory"},
        ReadFault{"customer_map_breaks_off",
                  Input::kBrokenTerminal,
                  {"-m", "{input}"},
                  {},
                  "",
                  "ZBT000E Failed to read the Customer Map File {input}: Input/output error"},
        // The inclusion pattern list is read at the first record: the header is written, no line
        // and no footer.
        ReadFault{"inclusion_list_is_a_directory",
                  Input::kDirectory,
                  {"-I", "*LIST:{input}"},
                  {"Logon", "ID-Server", "List-Customer"},
                  kHeader,
                  "ZBT000E Failed to read the pattern list file {input}: Is a directory"},
        ReadFault{"inclusion_list_breaks_off",
                  Input::kBrokenTerminal,
                  {"-I", "*LIST:{input}"},
                  {"Logon", "ID-Server", "List-Customer"},
                  kHeader,
                  "ZBT000E Failed to read the pattern list file {input}: Input/output error"}),
    [](const ::testing::TestParamInfo<ReadFault>& info) { return std::string(info.param.name); });

}  // namespace
