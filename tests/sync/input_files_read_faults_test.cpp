// ZEPH10IRM_Sync when a file it reads besides the inventory opens but cannot be read: the
// variables file (ZEPHVARFILE), a translation file of the definition, or a pattern list of the
// volume filter is a directory (EISDIR) or a terminal that goes away part way (EIO). A read error
// is no end of file: a definition without its variables or with half its translations would bring
// the wrong volumes in line. The run ends with return code 1 and the system's text, and changes
// nothing on the server.
#include <gtest/gtest.h>

#include "support/catalogue_changes.h"
#include "support/e2e.h"
#include "support/pty_input.h"
#include "support/unreadable_input.h"

using namespace testsupport;

namespace {

std::string CasesDir() { return sourcePath("tests/sync/cases"); }

using Input = testsupport::UnreadableInput;

struct ReadFault {
    const char* name;
    Input input;
    const char* variableFile;            // ZEPHVARFILE when not null ("{input}" becomes the input's path)
    const char* definitionLine;          // added to the sample definition when not null
    const char* volumeFilter;            // -V
    std::vector<std::string> requests;   // every request the emulator received
    const char* message;                 // a log line (time removed) that must appear
};

void PrintTo(const ReadFault& c, std::ostream* out) { *out << c.name; }

class SyncInputFileReadFaults : public ::testing::TestWithParam<ReadFault> {};

TEST_P(SyncInputFileReadFaults, ReadErrorEndsTheRun) {
    const ReadFault& f = GetParam();
    E2EServer server(CasesDir() + "/catalogue.json");
    ASSERT_TRUE(WaitUntilServing(server));
    TempDir work;
    TempDir directory("/tmp/spoolmark-input-XXXXXX");  // no "." in the path: it goes into a volume filter
    PtyInput terminal;
    std::string path = directory.path();
    if (f.input == Input::kBrokenTerminal) {
        ASSERT_TRUE(terminal.ok());
        path = terminal.path();
        ASSERT_TRUE(terminal.Write("LTO4\n"));
        terminal.HangUpOnceRead();
    }
    std::string definition = CasesDir() + "/inventory.qxidef";
    if (f.definitionLine) {
        definition = work.file("inventory.qxidef");
        writeFile(definition, readFile(CasesDir() + "/inventory.qxidef") + Substituted(f.definitionLine, path) + "\n");
    }
    RunOptions options;
    options.stdinText = readFile(CasesDir() + "/two-phases/stdin");
    options.setEnv["TZ"] = "UTC";
    options.setEnv["ZEPHREPORTFORMAT"] = "CSV";
    if (f.variableFile) options.setEnv["ZEPHVARFILE"] = Substituted(f.variableFile, path);
    RunResult run = server.runProgram(
        "ZEPH10IRM_Sync", {"-d", definition, "-V", Substituted(f.volumeFilter, path), "-A", "5", "-m", "0"}, options);
    if (f.input == Input::kBrokenTerminal) {
        ASSERT_TRUE(terminal.HungUpWhileReading()) << run.err;
    }

    EXPECT_EQ(1, run.exitCode) << run.err;
    EXPECT_NE(std::string::npos, run.err.find("Program ended with RC=1")) << run.err;
    const std::string message = Substituted(f.message, path);
    EXPECT_TRUE(logContains(run.err, message)) << "missing: " << message << "\n" << run.err;
    EXPECT_EQ(f.requests, server.requestFunctions());
    Json saved = server.savedCatalogue();
    for (const std::string& problem :
         CatalogueChanges(CanonicalCatalogue(CasesDir() + "/catalogue.json"), saved.get(), "", ""))
        ADD_FAILURE() << problem;
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, SyncInputFileReadFaults,
    ::testing::Values(
        // The variables file and the translation files are read with the definition, before the
        // logon: nothing is asked of the server.
        ReadFault{"variables_file_is_a_directory",
                  Input::kDirectory,
                  "{input}",
                  nullptr,
                  "ACME.*.*",
                  {},
                  "ZBT000E Failed to read the variables file {input} (ZEPHVARFILE): Is a directory"},
        ReadFault{"variables_file_breaks_off",
                  Input::kBrokenTerminal,
                  "{input}",
                  nullptr,
                  "ACME.*.*",
                  {},
                  "ZBT000E Failed to read the variables file {input} (ZEPHVARFILE): Input/output error"},
        ReadFault{"translation_file_is_a_directory",
                  Input::kDirectory,
                  nullptr,
                  "ADDTRANSLATIONFROMFILE(MEDIA,\"{input}\",\"LTO4\");",
                  "ACME.*.*",
                  {},
                  "ZBT000E Error reading file: Is a directory"},
        ReadFault{"translation_file_breaks_off",
                  Input::kBrokenTerminal,
                  nullptr,
                  "ADDTRANSLATIONFROMFILE(MEDIA,\"{input}\",\"LTO4\");",
                  "ACME.*.*",
                  {},
                  "ZBT000E Error reading file: Input/output error"},
        // A pattern list of the volume filter is read at the first inventory line: phase 1 stops
        // before it looks anything up, and there is no phase 2.
        ReadFault{"pattern_list_is_a_directory",
                  Input::kDirectory,
                  nullptr,
                  nullptr,
                  "*LIST:{input}",
                  {"Logon", "ID-Server"},
                  "ZBT000E Failed to read the pattern list file {input}: Is a directory"},
        ReadFault{"pattern_list_breaks_off",
                  Input::kBrokenTerminal,
                  nullptr,
                  nullptr,
                  "*LIST:{input}",
                  {"Logon", "ID-Server"},
                  "ZBT000E Failed to read the pattern list file {input}: Input/output error"}),
    [](const ::testing::TestParamInfo<ReadFault>& info) { return std::string(info.param.name); });

}  // namespace
