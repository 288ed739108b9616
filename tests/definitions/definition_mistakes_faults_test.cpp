// Definitions that cannot do their job, as an operator writes them by mistake: each is refused
// before any input is read, with a message that names the line (or the file) and what is needed,
// and the program ends with return code 1. Run through the Export program, which reads the
// inventory only after the definition was accepted, and through Sync, which must refuse before
// it logs on.
#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdio>

#include <string>
#include <vector>

#include "support/e2e.h"
#include "support/support.h"

using namespace testsupport;

namespace {

// The inventory the programs would read: one volume in the example's fixed columns.
const char* const kInventory =
    "ACCT   VOLUME SERIAL        MEDIA    DESCRIPTION\n"
    "104711 A00001L7             LTO7     WEEKLY FULL BACKUP\n";

// Message lines as "E text": the severity letter and the text, without prefix, number and time.
std::vector<std::string> Messages(const std::string& err) {
    std::vector<std::string> out;
    // Only lines longer than 8 characters that begin with ZBT are kept. The character at offset 6
    // becomes the severity letter, followed by the text from offset 7 on; for example, "ZBT123E
    // Unclosed" gives "E Unclosed".
    for (const std::string& line : logLines(err))
        if (line.size() > 8 && line.compare(0, 3, "ZBT") == 0) out.push_back(line.substr(6, 1) + line.substr(7));
    return out;
}

// True when `expected` stands in `all` as consecutive lines.
bool HasSequence(const std::vector<std::string>& all, const std::vector<std::string>& expected) {
    // An empty sequence matches even when there are no messages at all.
    if (expected.empty()) return true;
    // Each start i leaves room for the whole sequence: with 5 messages and 2 expected, i runs from
    // 0 to 3. Adding on the left keeps the unsigned sizes from wrapping when more lines are
    // expected than were logged.
    for (size_t i = 0; i + expected.size() <= all.size(); ++i) {
        // k counts how many expected lines match from position i on; only a full count is a match.
        size_t k = 0;
        while (k < expected.size() && all[i + k] == expected[k]) ++k;
        if (k == expected.size()) return true;
    }
    return false;
}

std::vector<std::string> Files(const std::string& directory) {
    std::vector<std::string> names;
    // A directory that cannot be opened yields an empty list, the same as an empty directory.
    if (DIR* d = opendir(directory.c_str())) {
        while (dirent* entry = readdir(d)) {
            const std::string name = entry->d_name;
            // The entries for the directory itself and its parent are not files the program wrote.
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(d);
    }
    return names;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    // Each message ends with a newline, so a failure report prints one message per row.
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// Each test gets a fresh work directory, which serves as the programs' working directory and holds
// def.qxidef.
class DefinitionMistakes : public ::testing::Test {
protected:
    RunOptions Options() const {
        RunOptions options;
        options.workDir = work.path();
        options.stdinText = kInventory;
        // These variables are removed from each child's environment, so the caller's settings
        // cannot change what the runs do or log.
        options.unsetEnv = {"ZEPHREPORTFORMAT", "ZEPHSTDERRDIR", "ZEPHVARFILE", "ZEPHSLACKURL", "ZEPHPRINTRAWINPUT",
                            "ZEPHPWPATH", "ZEPHSERVERPROXY"};
        return options;
    }
    TempDir work;
};

TEST_F(DefinitionMistakes, EachIsRefusedBeforeAnyInputIsReadWithWhatIsNeeded) {
    const std::string fields = "EXTRACT(CUSTOMER,0,6,0);\nEXTRACT(MEDIA,28,8,0);\n";
    struct Case {
        const char* what;
        std::string definition;  // written as def.qxidef; empty: no file at all
        // The messages that must appear as consecutive lines, in the form Messages produces.
        std::vector<std::string> expected;
    } cases[] = {
        {"an unclosed (",
         fields + "EXTRACT(VOLUME,7,20,0;\nREMOVESPACES(VOLUME);\n",
         {"E Config File Error: Unclosed '(' (Line 3)",
          "E \t Add its ')' before the ';' that ends the statement (Line 3)"}},
        {"an unclosed ( over several lines",
         fields + "EXTRACT(VOLUME,\n  7,20,0\n;\n",
         {"E Config File Error: Unclosed '(' (Line 3)",
          "E \t Add its ')' before the ';' that ends the statement (Line 5)"}},
        {"a ) without (",
         fields + "EXTRACT(VOLUME,7,20,0));\n",
         {"E Config File Error: ')' without '(' (Line 3)", "E \t Remove the ')' or add the '(' it closes"}},
        {"an unclosed quote",
         "EXTRACT(CUSTOMER,0,6,0);\nADDTRANSLATION(CUSTOMER,\"104711,ACME);\nEXTRACT(VOLUME,7,20,0);\n"
         "EXTRACT(MEDIA,28,8,0);\n",
         {"E Config File Error: Unclosed '\"' (Line 2)",
          "E \t The file ended inside the quoted text opened on line 2: add its closing '\"' (write ` for a '\"' "
          "inside it)"}},
        {"an unclosed quote that a later quote closes",
         "EXTRACT(CUSTOMER,0,6,0);\nADDTRANSLATION(CUSTOMER,\"104711,ACME);\nEXTRACT(VOLUME,7,20,0);\n"
         "WRITEMSG(\"volumes done);\nEXTRACT(MEDIA,28,8,0);\n",
         {"E Config File Error: Invalid Argument Count (Line 4)",
          "E \t The '\"' opened on line 2 closes only on line 4: line 2 seems to lack its closing '\"'"}},
        {"a last statement without ;",
         fields + "# the serial\nEXTRACT(VOLUME,7,20,0)\n",
         {"E Config File Error: Statement without ';' at the end of the file (Line 4)",
          "E \t End the statement with ';'"}},
        {"two statements run together",
         "# the serial\n" + fields + "EXTRACT(VOLUME,7,20,0)\nREMOVESPACES(VOLUME);\n",
         {"E Invalid argument count for EXTRACT. Got 6, expected 4.",
          "E  -----> Arg(01) is (VOLUME)", "E  -----> Arg(02) is (7)", "E  -----> Arg(03) is (20)",
          "E  -----> Arg(04) is (0)", "E  -----> Arg(05) is (REMOVESPACES)", "E  -----> Arg(06) is (VOLUME)",
          "E Config File Error: Invalid Argument Count (Line 5)",
          "E \t Line 4 seems to lack its ';': line 5 begins another statement (REMOVESPACES)"}},
        {"four statements run together, too long to be any directive",
         "EXTRACT(CUSTOMER,0,6,0)\nEXTRACT(MEDIA,28,8,0)\nEXTRACT(VOLUME,7,20,0)\nEXTRACT(DESCRIPTION,37,50,0);\n",
         {"E Config File Error: More than 19 words in one statement (Line 4)",
          "E \t Line 1 seems to lack its ';': line 2 begins another statement (EXTRACT)"}},
        {"no VOLUME",
         fields + "REMOVESPACES(CUSTOMER);\n",
         {"E Field VOLUME is unreferenced, but every record needs it (use Extract or SetLiteral)"}},
        {"no CUSTOMER and no MEDIA",
         "EXTRACT(VOLUME,7,20,0);\nEXTRACT(DESCRIPTION,37,50,0);\n",
         {"E Field CUSTOMER is unreferenced, but every record needs it (use Extract or SetLiteral)",
          "E Field MEDIA is unreferenced, but every record needs it (use Extract or SetLiteral)"}},
        {"a definition file that is not there",
         "",
         {"E Error opening file: No such file or directory",
          "E \t Definition file def.qxidef cannot be read: No such file or directory"}},
        {"an embedded file that is not there",
         fields + "EMBED(\"volume.qxidef\");\n",
         {"E Error opening file: No such file or directory",
          "E \t Definition file volume.qxidef cannot be read: No such file or directory",
          "E Unable to embed file", "E Config File Error: Invalid Argument (Line 3)"}},
        {"a translation file that is not there",
         fields + "EXTRACT(VOLUME,7,20,0);\nADDTRANSLATIONFROMFILE(CUSTOMER,\"accounts.txt\",\"ACME\");\n",
         {"E Error opening file: No such file or directory",
          "E \t Translation file accounts.txt cannot be read: No such file or directory",
          "E Config File Error: Invalid Argument (Line 4)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir output;  // where Export would write its file
        // An empty definition removes the def.qxidef left by an earlier case, so the missing-file
        // case really runs without one.
        if (!c.definition.empty()) writeFile(work.file("def.qxidef"), c.definition);
        else std::remove(work.file("def.qxidef").c_str());
        // Each case writes into its own fresh output directory, so the emptiness check below sees
        // only this run's files.
        RunResult r = run({binPath("ZEPH10IRM_Export"), "-d", "def.qxidef", "-f", output.file("out.qxexport")},
                          Options());
        EXPECT_EQ(1, r.exitCode) << r.err;
        const std::vector<std::string> messages = Messages(r.err);
        // HasSequence needs the lines to be consecutive, so each hint line must directly follow
        // the error it explains.
        EXPECT_TRUE(HasSequence(messages, c.expected)) << "expected, in this order:\n"
                                                       << Joined(c.expected) << "got:\n"
                                                       << Joined(messages);
        // Refused before the inventory is read: no import file opened, no export file begun.
        EXPECT_FALSE(logContains(r.err, "Opening Import File")) << r.err;
        EXPECT_TRUE(Files(output.path()).empty());
        // The volume serial from kInventory must not reach stdout, which would show that records
        // were read.
        EXPECT_EQ(std::string::npos, r.out.find("A00001L7")) << r.out;
    }
}

TEST_F(DefinitionMistakes, SecondStatementOnALineIsNotReadAndTheLogSaysSo) {
    // The language reads one statement per line: what follows a ";" is lost. A comment or
    // another ";" there is fine.
    writeFile(work.file("def.qxidef"),
              "EXTRACT(CUSTOMER,0,6,0); # the account\nEXTRACT(MEDIA,28,8,0);;\n"
              "EXTRACT(VOLUME,7,20,0); EXTRACT(DESCRIPTION,37,50,0);\n");
    // The test runs in dump mode (-M) so that stdout lists the fields the definition produced, and
    // the rows below can be searched.
    RunResult r = run({binPath("ZEPH10IRM_Export"), "-d", "def.qxidef", "-M"}, Options());
    EXPECT_EQ(0, r.exitCode) << r.err;
    const std::vector<std::string> messages = Messages(r.err);
    EXPECT_TRUE(HasSequence(messages, {"W Text after ';' is not read (Line 3): write one statement per line"}))
        << Joined(messages);
    EXPECT_FALSE(logContains(r.err, "(Line 1)")) << r.err;
    EXPECT_FALSE(logContains(r.err, "(Line 2)")) << r.err;
    // The spaces around the search text keep it from matching inside a longer field name or other
    // output.
    EXPECT_NE(std::string::npos, r.out.find(" 2 VOLUME ")) << r.out;
    EXPECT_EQ(std::string::npos, r.out.find(" 2 DESCRIPTION ")) << r.out;  // no row of the field
}

TEST_F(DefinitionMistakes, CleaningBeforeTheExtractIsToldWithItsLine) {
    // REMOVESPACES before its EXTRACT cleans nothing: the value keeps the column's spaces.
    writeFile(work.file("def.qxidef"),
              "EXTRACT(CUSTOMER,0,6,0);\nEXTRACT(MEDIA,28,8,0);\nREMOVESPACES(VOLUME);\nEXTRACT(VOLUME,7,20,0);\n"
              "SETTIMEFORMAT(INDATE,\"%%d%%m%%Y\");\n");
    RunResult r = run({binPath("ZEPH10IRM_Export"), "-d", "def.qxidef", "-M"}, Options());
    EXPECT_EQ(0, r.exitCode) << r.err;
    const std::vector<std::string> messages = Messages(r.err);
    EXPECT_TRUE(HasSequence(messages, {"W REMOVESPACES has no effect on VOLUME (Line 3): write it after the "
                                       "field's EXTRACT"}))
        << Joined(messages);
    // INDATE is never extracted at all, and it still draws the same warning with its own line.
    EXPECT_TRUE(HasSequence(messages, {"W SETTIMEFORMAT has no effect on INDATE (Line 5): write it after the "
                                       "field's EXTRACT"}))
        << Joined(messages);
}

// The definition itself is accepted here; the refusal comes from opening the SETFILE input, and
// the hint names both the file and the statement that set it.
TEST_F(DefinitionMistakes, ImportFileThatIsNotThereIsNamed) {
    TempDir output;
    writeFile(work.file("def.qxidef"),
              "SETFILE(\"inventory.txt\");\nEXTRACT(CUSTOMER,0,6,0);\nEXTRACT(MEDIA,28,8,0);\n"
              "EXTRACT(VOLUME,7,20,0);\n");
    RunResult r = run({binPath("ZEPH10IRM_Export"), "-d", "def.qxidef", "-f", output.file("out.qxexport")}, Options());
    EXPECT_EQ(1, r.exitCode) << r.err;
    const std::vector<std::string> expected = {
        "E Error opening file: No such file or directory",
        "E \t Import file inventory.txt (SETFILE) cannot be read: No such file or directory"};
    EXPECT_TRUE(HasSequence(Messages(r.err), expected)) << r.err;
}

TEST_F(DefinitionMistakes, DumpModeShowsAPartialDefinitionAndWarnsOfWhatARunNeeds) {
    // Dump mode is where a definition is built up field by field: it goes on, and says what a
    // run would refuse.
    writeFile(work.file("def.qxidef"), "EXTRACT(VOLUME,7,20,0);\nREMOVESPACES(VOLUME);\n");
    // The exit code is 0 although CUSTOMER and MEDIA are missing: the message arrives as a warning
    // ('W'), and the inventory's serial still appears in the listing.
    RunResult r = run({binPath("ZEPH10IRM_Export"), "-d", "def.qxidef", "-M"}, Options());
    EXPECT_EQ(0, r.exitCode) << r.err;
    const std::vector<std::string> messages = Messages(r.err);
    EXPECT_TRUE(HasSequence(messages, {"W Field CUSTOMER is unreferenced, but every record needs it (use Extract or "
                                       "SetLiteral)"}))
        << Joined(messages);
    EXPECT_NE(std::string::npos, r.out.find("A00001L7")) << r.out;
}

TEST_F(DefinitionMistakes, SyncRefusesADefinitionWithoutVolumeBeforeItConnects) {
    // Nothing listens on the port: a refusal that came after the connection would read
    // differently, and a run that went on would fail there.
    writeFile(work.file("def.qxidef"), "EXTRACT(CUSTOMER,0,6,0);\nEXTRACT(MEDIA,28,8,0);\n");
    // A port from unusedLoopbackPort gives an address with nothing listening on it, so any
    // connection attempt would fail and show in the log.
    const std::string server = "batch:-secret@127.0.0.1:" + std::to_string(unusedLoopbackPort());
    RunResult r = run({binPath("ZEPH10IRM_Sync"), "-d", "def.qxidef", "-S", server, "-m", "0"}, Options());
    EXPECT_EQ(1, r.exitCode) << r.err;
    EXPECT_TRUE(HasSequence(Messages(r.err),
                            {"E Field VOLUME is unreferenced, but every record needs it (use Extract or SetLiteral)"}))
        << r.err;
    // "onnect" matches both "Connect" and "connect", so no message may mention a connection at
    // all.
    EXPECT_FALSE(logContains(r.err, "onnect")) << r.err;
    // There may be no "Phase 1" either: the run must stop before its first phase starts.
    EXPECT_FALSE(logContains(r.err, "Phase 1")) << r.err;
}

}  // namespace
