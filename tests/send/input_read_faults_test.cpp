// ZEPH10IRM_Send when an input file opens but cannot be read: a directory named where a file is
// meant (EISDIR), or a terminal that goes away part way (EIO). A read error is no end of file: a
// customer map cut short would send customers to the wrong Iron Mountain account, a pattern list
// cut short would select other volumes. The run ends with return code 1 and the system's text,
// writes no file and marks nothing.
#include <gtest/gtest.h>

#include "send_cases.h"
#include "support/catalogue_changes.h"
#include "support/e2e.h"
#include "support/pty_input.h"
#include "support/unreadable_input.h"

using namespace testsupport;

namespace {

using Input = testsupport::UnreadableInput;

struct ReadFault {
    const char* name;
    Input input;
    std::vector<std::string> arguments;  // "{input}" becomes the input's path
    std::string configuration;           // written to a file given with -c when not empty
    std::vector<std::string> requests;   // every request the emulator received
    const char* message;                 // a log line (time removed) that must appear; "{input}" as above
};

void PrintTo(const ReadFault& c, std::ostream* out) { *out << c.name; }

class SendInputReadFaults : public ::testing::TestWithParam<ReadFault> {};

TEST_P(SendInputReadFaults, ReadErrorEndsTheRun) {
    const ReadFault& f = GetParam();
    E2EServer server(sendtest::Catalogue());
    ASSERT_TRUE(WaitUntilServing(server));
    TempDir work;
    TempDir directory("/tmp/spoolmark-input-XXXXXX");  // no "." in the path: it goes into a volume filter
    PtyInput terminal;
    std::string path = directory.path();
    if (f.input == Input::kBrokenTerminal) {
        ASSERT_TRUE(terminal.ok());
        path = terminal.path();
        // Lines that load, then a read that fails: the map must not pass for these lines alone.
        ASSERT_TRUE(terminal.Write("ACME 12345\nBETA 23456\n"));
        terminal.HangUpOnceRead();
    }
    std::vector<std::string> arguments;
    for (const std::string& a : f.arguments) arguments.push_back(Substituted(a, path));
    if (!f.configuration.empty()) {
        writeFile(work.file("send.cfg"), Substituted(f.configuration, path));
        arguments.insert(arguments.end(), {"-c", work.file("send.cfg")});
    }
    RunResult run = server.runProgram("ZEPH10IRM_Send", arguments);
    if (f.input == Input::kBrokenTerminal) {
        ASSERT_TRUE(terminal.HungUpWhileReading()) << run.err;
    }

    EXPECT_EQ(1, run.exitCode) << run.err;
    EXPECT_NE(std::string::npos, run.err.find("Program ended with RC=1")) << run.err;
    const std::string message = Substituted(f.message, path);
    EXPECT_TRUE(logContains(run.err, message)) << "missing: " << message << "\n" << run.err;
    EXPECT_EQ("", run.out);
    EXPECT_EQ(f.requests, server.requestFunctions());
    Json saved = server.savedCatalogue();
    for (const std::string& problem : CatalogueChanges(CanonicalCatalogue(sendtest::Catalogue()), saved.get(), "", ""))
        ADD_FAILURE() << problem;
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, SendInputReadFaults,
    ::testing::Values(
        // The customer map is read before the logon: nothing is asked of the server.
        ReadFault{"customer_map_is_a_directory",
                  Input::kDirectory,
                  {"-m", "{input}"},
                  "",
                  {},
                  "ZBT000E Failed to read the Customer Map File {input}: Is a directory"},
        ReadFault{"customer_map_breaks_off",
                  Input::kBrokenTerminal,
                  {"-m", "{input}"},
                  "",
                  {},
                  "ZBT000E Failed to read the Customer Map File {input}: Input/output error"},
        // A pattern list of the volume filter is read during the walk, at the first volume: the
        // walk stops there.
        ReadFault{"pattern_list_is_a_directory",
                  Input::kDirectory,
                  {"-V", "*LIST:{input}"},
                  "",
                  {"Logon", "ID-Server", "List-Customer", "List-Media", "List-Volume"},
                  "ZBT000E Failed to read the pattern list file {input}: Is a directory"},
        ReadFault{"pattern_list_breaks_off",
                  Input::kBrokenTerminal,
                  {"-V", "*LIST:{input}"},
                  "",
                  {"Logon", "ID-Server", "List-Customer", "List-Media", "List-Volume"},
                  "ZBT000E Failed to read the pattern list file {input}: Input/output error"},
        // The scan file the configuration names is loaded before the walk.
        ReadFault{"configured_scan_file_is_a_directory",
                  Input::kDirectory,
                  {},
                  "traversal = { scanfile = { file = \"{input}\"; }; };\n",
                  {"Logon", "ID-Server"},
                  "ZBT000E Error reading file: Is a directory"}),
    [](const ::testing::TestParamInfo<ReadFault>& info) { return std::string(info.param.name); });

}  // namespace
