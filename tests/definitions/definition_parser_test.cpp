// The definition-file parser: statement assembly, tokenizing, argument checks, variables,
// embedding and the general directives.
#include <sys/stat.h>
#include <sys/time.h>

#include <cstring>
#include <ctime>

#include "definitions/definition.h"
#include "definitions/find_file.h"
#include "definitions_fixture.h"
#include "reports/report.h"

using deftest::MessageLog;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

class ParserTest : public ::testing::Test {
protected:
    // The ZEPHVARFILE guard is built in the initializer list, so the variable is already unset
    // when Init runs in the body, and each test starts with only the variables its own statements
    // set; Init gets the log's program record, so every message lands in `log`.
    ParserTest() : varFile_("ZEPHVARFILE", std::nullopt) { context.Init(&log.program); }

    // Writes text as a definition file and parses it.
    int Parse(const std::string& text, const std::string& name = "test.qxidef") {
        // The context and its variables live for the whole test, so a test that calls Parse twice
        // keeps the variables from the first file; the same file name is simply rewritten.
        writeFile(dir.file(name), text);
        // ParseFile gives 1 when the whole file was read and 0 on the first failing statement, a
        // missing file or a read error, as the tests below expect.
        return context.ParseFile(dir.file(name).c_str());
    }
    // Gives "<unset>" for a variable that has no value, so a missing variable can be told apart
    // from an empty one.
    std::string Var(const char* name) {
        const char* value = context.variables.Value(name);
        return value ? value : "<unset>";
    }

    ScopedEnv varFile_;
    TempDir dir;
    MessageLog log;
    OBQDefinition context;
};

TEST_F(ParserTest, StatementsAreAssembledAcrossLines) {
    // The ";" on the second line ends SETVAR(A,1), the arguments of B run over two lines, and the
    // spaces around C's name and value and the text after "#" are dropped.
    EXPECT_EQ(1, Parse("SETVAR(A,1)\n;\nSETVAR(B,\n2);\n  SETVAR  ( C , 3 ) ;  # a comment\n"));
    EXPECT_EQ("1", Var("A"));
    EXPECT_EQ("2", Var("B"));
    EXPECT_EQ("3", Var("C"));
}

TEST_F(ParserTest, QuotedSemicolonNeitherEndsTheStatementNorSplitsTheToken) {
    // Inside quotes, ";" neither ends the statement nor splits the token, and "#" does not start a
    // comment.
    EXPECT_EQ(1, Parse("SETVAR(A,\n\"x;y\"\n);\nSETVAR(B,\"has # hash\");\n"));
    EXPECT_EQ("x;y", Var("A"));
    EXPECT_EQ("has # hash", Var("B"));
}

TEST_F(ParserTest, LoneSemicolonFailsWithItsLineNumberCountingCommentsAndBlankLines) {
    EXPECT_EQ(0, Parse("# comment\n\nSETVAR(A,1);\n;\nSETVAR(B,2);\n"));
    EXPECT_TRUE(log.Has("E Config File Error: Invalid Argument Count (Line 4)")) << log.All();
    EXPECT_EQ("<unset>", Var("B"));  // the rest of the file is not read
}

// Parentheses, commas, spaces and tabs all separate tokens. Unquoted tokens are upper-cased,
// quoted ones keep their case and their separators, and a backquote inside quotes becomes a double
// quote.
TEST_F(ParserTest, TokenizerSeparatorsCaseAndQuotes) {
    struct Case {
        const char* text;
        std::vector<std::string> tokens;
    } cases[] = {
        {"EXTRACT(VOLUME, 0, 6, 0);", {"EXTRACT", "VOLUME", "0", "6", "0"}},
        {"extract volume 0 6 0;", {"EXTRACT", "VOLUME", "0", "6", "0"}},
        {"EXTRACT VOLUME,0 ,6,0 ;", {"EXTRACT", "VOLUME", "0", "6", "0"}},
        {"SETVAR(Name,\"Mixed Case, (kept)\");", {"SETVAR", "NAME", "Mixed Case, (kept)"}},
        {"SETVAR(Q,\"say `hi`\");", {"SETVAR", "Q", "say \"hi\""}},
        {"SETVAR(A,\tb);", {"SETVAR", "A", "B"}},       // a tab is a space
        {"SETVAR(A,B) trailing", {"SETVAR", "A", "B"}},  // a token needs a separator after it
        {";", {}},
    };
    for (const Case& c : cases) {
        char text[256];
        snprintf(text, sizeof text, "%s", c.text);
        char* vector[20];
        // Tokenize takes a writable buffer, so each case is first copied into one; the result is
        // the number of entries it filled in `vector`.
        const int count = OBQDefinition::Tokenize(text, 20, vector);
        ASSERT_EQ(int(c.tokens.size()), count) << c.text;
        for (int i = 0; i < count; ++i) EXPECT_EQ(c.tokens[size_t(i)], vector[i]) << c.text;
    }
    // Twenty tokens with room for twenty are refused with -1.
    char many[] = "A B C D E F G H I J K L M N O P Q R S T;";  // 20 tokens
    char* vector[20];
    EXPECT_EQ(-1, OBQDefinition::Tokenize(many, 20, vector));
}

TEST_F(ParserTest, WrongArgumentCountListsTheGivenArguments) {
    // SETVAR takes two arguments. The message gives both counts, then lists each given argument
    // with a two-digit number.
    EXPECT_EQ(0, Parse("SETVAR(A);\n"));
    const auto lines = log.Lines();
    EXPECT_TRUE(log.Has("E Invalid argument count for SETVAR. Got 1, expected 2.")) << log.All();
    EXPECT_TRUE(log.Has("E  -----> Arg(01) is (A)")) << log.All();
    EXPECT_TRUE(log.Has("E Config File Error: Invalid Argument Count (Line 1)"));
}

// The suggestion is the registered name closest to the misspelt one.
TEST_F(ParserTest, MisspelledDirectiveGetsTheClosestName) {
    EXPECT_EQ(0, Parse("SETVR(A,B);\n"));
    EXPECT_TRUE(log.Has("E Invalid function requested: SETVR. Did you mean SETVAR?")) << log.All();
    EXPECT_TRUE(log.Has("E Config File Error: Invalid Function (Line 1)"));
    // Nothing registered is as long as this name: no suggestion.
    EXPECT_EQ(0, Parse("AVERYLONGDIRECTIVENAMETHATMATCHESNOTHING(A);\n"));
    // With no candidate the message ends after the name, with no "Did you mean".
    EXPECT_TRUE(log.Has("E Invalid function requested: AVERYLONGDIRECTIVENAMETHATMATCHESNOTHING")) << log.All();
}

// The directive is registered under its upper-cased name, PROBE, with three arguments. The
// callback gets the token count and the token vector with the name at v[0], which is why it
// collects from index 1.
TEST_F(ParserTest, ArgumentValidation) {
    std::vector<std::string> seen;
    OBQSyntaxFunction* f = context.AddFunction("Probe", "Test directive", 3, [&](OBQDefinition&, unsigned n, char** v) {
        for (unsigned i = 1; i < n; ++i) seen.push_back(v[i]);
        return 0;
    });
    ASSERT_NE(nullptr, f);
    // An INTEGER argument given the lengths 0 and 0 gets 1 to 11 characters.
    OBQSyntaxArgument* number = OBQDefinition::AddArgument(f, 0, "A number", OBQARG_INTEGER, 0, 0);
    ASSERT_EQ(1, number->minimumLength);
    ASSERT_EQ(11, number->maximumLength);
    number->minimumValue = -5;
    number->maximumValue = 5;
    // The lengths 7 to 9 asked for a BOOL are replaced by 1 to 5, so "UNKNOWN" (7 characters)
    // fails on length before its value is checked.
    OBQSyntaxArgument* flag = OBQDefinition::AddArgument(f, 1, "A flag", OBQARG_BOOL, 7, 9);
    EXPECT_EQ(1, flag->minimumLength);
    EXPECT_EQ(5, flag->maximumLength);
    OBQDefinition::AddArgument(f, 2, "A word", OBQARG_STRING, 2, 4);
    // Index 32 is outside the argument table, so AddArgument returns null.
    EXPECT_EQ(nullptr, OBQDefinition::AddArgument(f, 32, "Too far", OBQARG_STRING, 1, 1));

    struct Case {
        const char* statement;
        int result;
        const char* message;
    } cases[] = {
        {"PROBE(+3,yes,ab);", 0, nullptr},
        {"PROBE(-5,False,abcd);", 0, nullptr},
        {"PROBE(3x,1,ab);", 3, "E Invalid argument: Must be type INTEGER (3X)"},
        {"PROBE(6,1,ab);", 3, "E Invalid argument: value is 6 and must be less than 5"},
        {"PROBE(-6,1,ab);", 3, "E Invalid argument: value is -6 and must be greater than -5"},
        {"PROBE(1,-1,ab);", 3, "E Invalid argument: value is -1 and must be a boolean value (1|0|TRUE|FALSE)"},
        {"PROBE(1,UNKNOWN,ab);", 3, "E Invalid argument: Length of 7 is greater than the maximum of 5"},
        {"PROBE(1,1,a);", 3, "E Invalid argument: Length of 1 is less than the minimum of 2"},
    };
    // Each case is dispatched directly, without ParseFile. Result 3 is the code that ErrorText
    // names "Invalid Argument". The bounds are inclusive: -5 passes and -6 fails.
    for (const Case& c : cases) {
        char text[128];
        snprintf(text, sizeof text, "%s", c.statement);
        char* vector[20];
        const int count = OBQDefinition::Tokenize(text, 20, vector);
        EXPECT_EQ(c.result, context.Dispatch(unsigned(count), vector)) << c.statement;
        if (c.message) { EXPECT_TRUE(log.Has(c.message)) << c.statement << "\n" << log.All(); }
    }
    // Only calls whose arguments all pass reach the callback. Values arrive upper-cased, and "+3"
    // keeps its sign as text.
    EXPECT_EQ((std::vector<std::string>{"+3", "YES", "AB", "-5", "FALSE", "ABCD"}), seen);
    // The details of the failing argument follow the message.
    EXPECT_TRUE(log.Has("N \t Expected Argumenet Details"));
    EXPECT_TRUE(log.Has("N \t\t Verification Type(INTEGER)"));
    EXPECT_TRUE(log.Has("N \t\t Min Value(-5)"));
    // Argument numbers in this message count from 1: the integer is 1 and the word is 3.
    EXPECT_TRUE(log.Has("E Error with argument 1 of function(PROBE) (see previous message)"));
    EXPECT_TRUE(log.Has("E Error with argument 3 of function(PROBE) (see previous message)"));
}

TEST_F(ParserTest, ErrorTexts) {
    EXPECT_STREQ("OK", OBQDefinition::ErrorText(0));
    EXPECT_STREQ("Invalid Argument Count", OBQDefinition::ErrorText(1));
    EXPECT_STREQ("Invalid Function", OBQDefinition::ErrorText(2));
    EXPECT_STREQ("Invalid Argument", OBQDefinition::ErrorText(3));
    EXPECT_STREQ("Mutually Exclusing Arguments", OBQDefinition::ErrorText(4));
    // Codes above 4 are given the text of 4.
    EXPECT_STREQ("Mutually Exclusing Arguments", OBQDefinition::ErrorText(9));
}

// `$NAME` takes the variable's value. A "." after the name ends it and is dropped, so ".." leaves
// one dot, and "$$" writes "$". Variable names are matched as stored, in upper case. `%NAME` takes
// an environment variable's value, ends at the first character that cannot be part of a name (so a
// closing "%" stays), and "%%" writes "%".
TEST_F(ParserTest, VariablesAndEnvironmentAreSubstituted) {
    ScopedEnv home("SPOOLTEST_DIR", std::string("/srv/x"));
    ScopedEnv unset("NOSUCHVAR", std::nullopt);
    ASSERT_EQ(1, Parse("SETVAR(DIR,\"/data\");\nSETVAR(Mode,Test);\n"));
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"$DIR/in.txt", "/data/in.txt"},
        {"$DIR.log", "/datalog"},
        {"$DIR..log", "/data.log"},
        {"$$DIR", "$DIR"},
        {"$MODE and $Mode", "TEST and $Mode"},  // SETVAR upper-cased the unquoted name and value
        {"$UNKNOWN-x", "$UNKNOWN-x"},
        {"cost $ 5", "cost $ 5"},
        {"%SPOOLTEST_DIR%", "/srv/x%"},
        {"%%SPOOLTEST_DIR", "%SPOOLTEST_DIR"},
        {"%NOSUCHVAR%", "***BADENV:NOSUCHVAR***%"},
    };
    for (const Case& c : cases) {
        char out[256];
        context.variables.Substitute(c.text, out, sizeof out, false);
        EXPECT_STREQ(c.expected, out) << c.text;
    }
    char out[256];
    // With the last argument true, even a set environment variable comes out as the BADENV marker.
    context.variables.Substitute("%SPOOLTEST_DIR", out, sizeof out, true);
    EXPECT_STREQ("***BADENV:SPOOLTEST_DIR***", out);
    // A piece that does not fit is dropped whole; the rest goes on.
    char small[8];
    // "ab" and the first "/data" take 7 of the 8 bytes, the terminator the eighth. The second
    // "/data" cannot fit and is left out, and "cd" has no room either.
    context.variables.Substitute("ab$DIR$DIRcd", small, sizeof small, false);
    EXPECT_STREQ("ab/data", small);
}

// EMBED's path has "%" and "$" replaced before the file is opened. The embedded file sees OUTER
// and sets INNER, which the embedding file then uses; "$OUTER.-inner" gives "value-inner" because
// the "." ends the name.
TEST_F(ParserTest, VariablesReachLaterStatementsAndEmbeddedFiles) {
    ScopedEnv where("SPOOLTEST_DIR", dir.path());
    writeFile(dir.file("inner.qxidef"), "SETVAR(INNER,\"$OUTER.-inner\");\n");
    ASSERT_EQ(1, Parse("SETVAR(OUTER,\"value\");\nSETVAR(NAMEOFFILE,\"inner.qxidef\");\n"
                       "EMBED(\"%SPOOLTEST_DIR/$NAMEOFFILE\");\nSETVAR(AFTER,\"$INNER\");\n"))
        << log.All();
    EXPECT_EQ("value-inner", Var("INNER"));
    EXPECT_EQ("value-inner", Var("AFTER"));
    EXPECT_TRUE(log.Has("I Embedding INI file: " + dir.file("inner.qxidef"))) << log.All();
}

// Variables from the file named by ZEPHVARFILE appear in a context initialised after it is set,
// hence the fresh context. A "date" variable is its date written in its format; the "value" entry
// is not used.
TEST_F(ParserTest, VariableFileProvidesDateVariables) {
    writeFile(dir.file("vars.cfg"),
              "variable = { SITE = { value = \"north\"; }; DAY = { type = \"date\"; date = \"2025-03-17\"; "
              "format = \"%d.%m.%Y\"; value = \"old\"; }; };\n");
    ScopedEnv varFile("ZEPHVARFILE", dir.file("vars.cfg"));
    OBQDefinition fresh;
    fresh.Init(&log.program);
    char out[128];
    fresh.variables.Substitute("$SITE on $DAY", out, sizeof out, false);
    EXPECT_STREQ("north on 17.03.2025", out);
}

TEST_F(ParserTest, SetVar2DateFormatsTheDay) {
    // A "%" in a statement names an environment variable: formats double it.
    ASSERT_EQ(1, Parse("SETVAR2DATE(D,2025-03-17,\"%%Y/%%m/%%d %%a\");\n"));
    EXPECT_EQ("2025/03/17 Mon", Var("D"));
    // A date that does not parse fails the statement, and with it the parse.
    EXPECT_EQ(0, Parse("SETVAR2DATE(D,NOTADATE,\"%Y\");\n"));
    EXPECT_TRUE(log.Has("E Unable to parse date value"));
}

TEST_F(ParserTest, EofStatementEndsTheFileButNotTheEmbeddingOne) {
    // "!EOF" needs no ";": it ends the file at once, and the parse still succeeds.
    EXPECT_EQ(1, Parse("!EOF\nSETVAR(A,1);\n"));
    EXPECT_EQ("<unset>", Var("A"));
    writeFile(dir.file("part.qxidef"), "SETVAR(P,1);\n!EOF this is the end\nSETVAR(Q,1);\n");
    EXPECT_EQ(1, Parse("EMBED(\"" + dir.file("part.qxidef") + "\");\nSETVAR(R,1);\n"));
    EXPECT_EQ("1", Var("P"));
    EXPECT_EQ("<unset>", Var("Q"));
    EXPECT_EQ("1", Var("R"));
    // The line is 2 of the embedded file; after it, the embedding file carries on with R.
    EXPECT_TRUE(log.Has("I End of File Statement found at (Line 2)")) << log.All();
}

// f1 embeds f2 and so on, so f11 would be read at the eleventh level.
TEST_F(ParserTest, NestingIsLimitedToTenLevels) {
    // file1 embeds file2 ... each file embeds the next; file11 would be the eleventh level.
    for (int i = 1; i <= 11; ++i)
        writeFile(dir.file("f" + std::to_string(i)),
                  i < 11 ? "EMBED(\"" + dir.file("f" + std::to_string(i + 1)) + "\");\n" : "SETVAR(DEEP,1);\n");
    EXPECT_EQ(0, context.ParseFile(dir.file("f1").c_str()));
    EXPECT_TRUE(log.Has("I Embed nesting level has exceeded 10 (loop safeguard)")) << log.All();
    EXPECT_TRUE(log.Has("E Unable to embed file"));
    EXPECT_EQ("<unset>", Var("DEEP"));
    // The depth counter is back at zero after the failed nested parse.
    EXPECT_EQ(0, context.depth);

    // Ten levels are fine.
    OBQDefinition fresh;
    fresh.Init(nullptr);
    // From f2, the files f2 to f11 make exactly ten levels, and DEEP is reached.
    EXPECT_EQ(1, fresh.ParseFile(dir.file("f2").c_str()));

    // A file that embeds itself stops too.
    writeFile(dir.file("self"), "EMBED(\"" + dir.file("self") + "\");\n");
    // A file that embeds itself is stopped by the same level limit.
    EXPECT_EQ(0, context.ParseFile(dir.file("self").c_str()));
}

TEST_F(ParserTest, LineNumbersContinueAfterAnEmbeddedFile) {
    writeFile(dir.file("three.qxidef"), "# one\n# two\n# three\n");
    EXPECT_EQ(0, Parse("EMBED(\"" + dir.file("three.qxidef") + "\");\nBROKEN;\n"));
    EXPECT_TRUE(log.Has("E Config File Error: Invalid Function (Line 5)")) << log.All();
}

TEST_F(ParserTest, ConditionalEmbed) {
    writeFile(dir.file("cond.qxidef"), "SETVAR(LOADED,yes);\n");
    const std::string path = dir.file("cond.qxidef");
    // CONDITIONALEMBED embeds the file only when the third argument matches the pattern in the
    // second; "TEST" does not match "PROD*".
    ASSERT_EQ(1, Parse("CONDITIONALEMBED(\"" + path + "\",PROD*,TEST);\n"));
    EXPECT_EQ("<unset>", Var("LOADED"));
    EXPECT_TRUE(log.Has("N Filter(PROD*) does not match value(TEST) so skipping conditional include"));
    ASSERT_EQ(1, Parse("CONDITIONALEMBED(\"" + path + "\",PROD*,PRODUCTION);\n"));
    // The unquoted "yes" in the embedded file was upper-cased.
    EXPECT_EQ("YES", Var("LOADED"));
}

TEST_F(ParserTest, OverlongStatementEndsTheParse) {
    std::string text = "SETVAR(A,\n";
    // With no ";", the thirty lines of 100 characters keep adding to one statement until it passes
    // 2047 characters.
    for (int i = 0; i < 30; ++i) text += std::string(100, 'x') + "\n";  // never ends with ";"
    text += ");\n";
    EXPECT_EQ(0, Parse(text));
    EXPECT_TRUE(log.All().find("Statement longer than 2047 characters") != std::string::npos) << log.All();
    // One line longer than the buffer fails the same way.
    EXPECT_EQ(0, Parse("WRITEMSG(\"" + std::string(3000, 'y') + "\");\n"));
    // 2047 characters exactly still fit.
    std::string exact = "SETVAR(E,\"" + std::string(2047 - 13, 'z') + "\");";
    // "SETVAR(E,\"" and "\");" take 13 of the 2047 characters.
    ASSERT_EQ(2047u, exact.size());
    EXPECT_EQ(0, Parse(exact + "\n"));  // parsed, but the value is longer than SETVAR allows
    // Failing on SETVAR's 64-character limit, rather than on statement length, shows that the
    // 2047-character statement was read whole.
    EXPECT_TRUE(log.Has("E Invalid argument: Length of 2034 is greater than the maximum of 64")) << log.All();
}

TEST_F(ParserTest, WriteMsgLogsTextAsIs) {
    // A "%" followed by a space names no variable and stays, "%%" becomes "%", and the text is
    // logged as is, not used as a format.
    ASSERT_EQ(1, Parse("WRITEMSG(\"100% done, %%s\");\n"));
    EXPECT_TRUE(log.Has("I 100% done, %s")) << log.All();
}

TEST_F(ParserTest, MissingFileFailsAndTellsTheCallback) {
    std::vector<std::string> told;
    // The callback gets the system's error text behind the same failure that the log reports.
    context.errorCallback = [&](OBQDefinition&, uint32_t, const char* text) { told.push_back(text); };
    EXPECT_EQ(0, context.ParseFile(dir.file("absent.qxidef").c_str()));
    ASSERT_EQ(1u, told.size());
    EXPECT_EQ("Failed to open config file: No such file or directory", told[0]);
    EXPECT_TRUE(log.Has("E Error opening file: No such file or directory"));
}

// A file whose reading fails part way (here a directory, which opens but cannot be read) must not
// pass for a file that ended there: the parse fails with the system's text, and an embedding file
// fails at its EMBED statement.
TEST_F(ParserTest, ReadErrorFailsAndTellsTheCallback) {
    std::vector<std::string> told;
    context.errorCallback = [&](OBQDefinition&, uint32_t, const char* text) { told.push_back(text); };
    // A directory opens but cannot be read, so the failure comes from reading, not from opening.
    mkdir(dir.file("folder").c_str(), 0700);
    EXPECT_EQ(0, context.ParseFile(dir.file("folder").c_str()));
    ASSERT_EQ(1u, told.size());
    EXPECT_EQ("Failed to read config file: Is a directory", told[0]);
    EXPECT_TRUE(log.Has("E Error reading file: Is a directory")) << log.All();

    EXPECT_EQ(0, Parse("SETVAR(BEFORE,1);\nEMBED(\"" + dir.file("folder") + "\");\nSETVAR(AFTER,1);\n"));
    EXPECT_TRUE(log.Has("E Unable to embed file")) << log.All();
    EXPECT_EQ("1", Var("BEFORE"));
    EXPECT_EQ("<unset>", Var("AFTER"));
}

class SetVar2FileTest : public ParserTest {
protected:
    // Fills the file with `size` bytes and sets its access and modification times to `written`, so
    // ordering by time and by size gives a known result.
    void MakeFile(const std::string& name, size_t size, time_t written) {
        writeFile(dir.file(name), std::string(size, 'x'));
        struct timeval times[2] = {{written, 0}, {written, 0}};
        utimes(dir.file(name).c_str(), times);
    }
};

// "inv-*.txt" matches the three inv files whatever their case; other.dat is left out by name, and
// the directory is not listed.
TEST_F(SetVar2FileTest, OrdersAndOffsets) {
    MakeFile("inv-b.txt", 30, 1700000300);
    MakeFile("INV-a.TXT", 10, 1700000100);
    MakeFile("inv-c.txt", 20, 1700000200);
    MakeFile("other.dat", 5, 1700000400);
    mkdir(dir.file("inv-dir.txt").c_str(), 0755);  // directories are not listed
    const std::string pattern = "\"" + dir.path() + "/inv-*.txt\"";
    struct Case {
        const char* order;
        int offset;
        const char* expected;
    } cases[] = {
        {"LASTWRITE", -1, "inv-b.txt"}, {"LASTWRITE", 1, "INV-a.TXT"}, {"NAME", 1, "INV-a.TXT"},
        {"name", -1, "inv-c.txt"},      {"SIZE", 2, "inv-c.txt"},      {"SIZE", -3, "INV-a.TXT"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(1, Parse(std::string("SETVAR2FILE(F,") + pattern + "," + c.order + "," + std::to_string(c.offset) +
                           ");\n"))
            << log.All();
        EXPECT_EQ(dir.file(c.expected), Var("F")) << c.order << " " << c.offset;
    }
    EXPECT_TRUE(log.Has("N SetVar2File returned 3 matches"));

    EXPECT_EQ(0, Parse("SETVAR2FILE(F," + pattern + ",LASTWRITE,0);\n"));
    // Offset 0 and offsets beyond the three matches find no file.
    EXPECT_TRUE(log.Has("E Unable to find a file at offset: 0"));
    EXPECT_EQ(0, Parse("SETVAR2FILE(F," + pattern + ",LASTWRITE,4);\n"));
    EXPECT_TRUE(log.Has("E Unable to find a file at offset: 4"));
    EXPECT_EQ(0, Parse("SETVAR2FILE(F," + pattern + ",OLDEST,1);\n"));
    EXPECT_TRUE(log.Has("E Bad file order(OLDEST): NAME, CREATION, LASTACCESS, LASTWRITE or SIZE"));
    EXPECT_EQ(0, Parse("SETVAR2FILE(F,\"" + dir.path() + "/none*\",NAME,1);\n"));
    EXPECT_TRUE(log.Has("E Unable to find file matching: " + dir.path() + "/none*"));
}

TEST_F(ParserTest, SyntaxListShowsEveryDirectiveInOrder) {
    OBQReport report;
    OBQReport_Init(&report);
    FILE* out = tmpfile();
    report.output = out;
    context.SyntaxList(nullptr, &report);
    report.Close();
    const std::string text = testsupport::streamText(out);
    fclose(out);
    EXPECT_NE(std::string::npos, text.find("Report Description: Syntax List"));
    size_t last = 0;
    // Each name must start a line after one space, further down than the one before, which checks
    // alphabetical order; "SETVAR " has its trailing space so SETVAR2DATE cannot match it.
    for (const char* name : {"CONDITIONALEMBED", "EMBED", "SETVAR ", "SETVAR2DATE", "SETVAR2FILE", "WRITEMSG"}) {
        const size_t at = text.find(std::string("\n ") + name);
        ASSERT_NE(std::string::npos, at) << name << "\n" << text;
        EXPECT_GT(at, last) << name;
        last = at;
    }
    EXPECT_NE(std::string::npos, text.find("Offset of file to be returned (+from top or -from bottom)"));
}

}  // namespace
