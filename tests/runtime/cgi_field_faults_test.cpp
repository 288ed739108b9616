// CGI form fields that would name a server, a file or a directory: the requester may not choose
// where a logon goes or which file a program reads or writes. Such a field ends the request with
// return code 1 before any form field is applied.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "runtime/cgi_form.h"
#include "runtime/logon_string.h"
#include "runtime/options.h"
#include "runtime/program.h"
#include "support/catalogue_changes.h"
#include "support/e2e.h"
#include "support/log_capture.h"

using namespace testsupport;

namespace {

struct FormCase {
    const char* name;
    const char* query;
    const char* field;  // the field named in the error, "" when the form is accepted
};
void PrintTo(const FormCase& c, std::ostream* os) { *os << c.name; }

class CgiFields : public ::testing::TestWithParam<FormCase> {};

TEST_P(CgiFields, NamingAServerFileOrDirectoryIsRefused) {
    const FormCase& c = GetParam();
    TempDir dir;
    ScopedEnv uri("REQUEST_URI", "/cgi-bin/prog");
    ScopedEnv method("REQUEST_METHOD", "GET");
    ScopedEnv query("QUERY_STRING", c.query);
    std::string config, map, output, work, filter;
    OBQLogonString logon;
    LogCapture p;
    p.program.options = {
        OBQOption_ServerRow(&logon),
        OBQOption_ConfigurationRow(&config),
        OBQOption::File('m', "Customer Mapping File", &map).Default("NUL").Required(),
        OBQOption::File('f', "Output File", &output).MustExist(),
        OBQOption::Directory('w', "Work Directory", &work).Default(dir.path()),
        OBQOption::Pattern('V', "Volume Filter", &filter).Default("*"),
    };
    p.program.ParseOptions();
    const std::string server = p.program.options[0].text;  // the rows are sorted: S first
    if (!*c.field) {
        EXPECT_EQ(0u, p.program.argumentErrors) << p.text();
        EXPECT_EQ("A*", filter);
        return;
    }
    EXPECT_EQ(1u, p.program.argumentErrors) << p.text();
    const std::string expected = std::string("ZBT000E CGI field '") + c.field + "' is refused:";
    bool named = false;
    for (const std::string& line : p.lines()) named = named || line.rfind(expected, 0) == 0;
    EXPECT_TRUE(named) << "missing: " << expected << "\n" << p.text();
    // Nothing of the form was applied: every value is still its default and no logon was parsed.
    EXPECT_EQ("batch@127.0.0.1:5000", server);
    EXPECT_EQ("127.0.0.1", logon.host);
    EXPECT_EQ("", config);
    EXPECT_EQ("NUL", map);
    EXPECT_EQ("", output);
    EXPECT_EQ(dir.path(), work);
    EXPECT_EQ("*", filter);
    EXPECT_FALSE(p.has("Server Interpreted as")) << p.text();
    EXPECT_EQ(std::string::npos, p.text().find("evil")) << p.text();
}

INSTANTIATE_TEST_SUITE_P(
    Forms, CgiFields,
    ::testing::Values(FormCase{"logon", "S=ops%40evil.example%3A6000", "S"},
                      FormCase{"logon_in_small_letters", "V=A*&s=ops%40evil.example", "s"},
                      FormCase{"configuration", "c=%2Ftmp%2Fevil.cfg", "c"},
                      FormCase{"map_file", "m=%2Fetc%2Fevil", "m"},
                      FormCase{"output_file", "F=%2Ftmp%2Fevil", "F"},
                      FormCase{"directory", "w=%2Ftmp%2Fevil", "w"},
                      // A pattern may name a file of patterns: a form may not choose which file is read.
                      FormCase{"pattern_list_file", "V=%2ALIST%3A%2Fetc%2Fevil", "V"},
                      FormCase{"pattern_list_file_among_others", "V=A*%2C*LIST:/etc/evil", "V"},
                      FormCase{"allowed_fields_only", "V=A*&S=&x=1", ""}),
    [](const ::testing::TestParamInfo<FormCase>& info) { return std::string(info.param.name); });

RunOptions CgiRequest(const std::string& query) {
    RunOptions options;
    options.setEnv["REQUEST_URI"] = "/cgi-bin/irm";
    options.setEnv["REQUEST_METHOD"] = "GET";
    options.setEnv["QUERY_STRING"] = query;
    options.setEnv["TZ"] = "UTC";
    return options;
}

TEST(CgiFields, SendDoesNotLogOnToTheHostARequesterNames) {
    E2EServer server(sourcePath("tests/send/cases/catalogue.json"));
    ASSERT_TRUE(WaitUntilServing(server));
    // The server's own password file: a logon would carry the digest of its password.
    RunOptions options = CgiRequest("S=batch%40127.0.0.1%3A" + server.port());
    const std::string passwordFile = server.passwordFile("batch", "spoolmark");
    options.setEnv["ZEPHPWPATH"] = passwordFile.substr(0, passwordFile.rfind('/'));
    RunResult run = server.runProgram("ZEPH10IRM_Send", {}, options);
    EXPECT_EQ(1, run.exitCode) << run.err;
    EXPECT_TRUE(logContains(run.err, "ZBT000E CGI field 'S' is refused:")) << run.err;
    EXPECT_EQ(std::vector<std::string>{}, server.requestFunctions());
    // The web server's answer is the failure, without the host the request named.
    EXPECT_EQ(0u, run.out.rfind("Status: 500 Internal Server Error\r\n", 0)) << run.out;
    EXPECT_NE(std::string::npos, run.out.find("CGI field 'S' is refused:")) << run.out;
    EXPECT_EQ(std::string::npos, run.out.find(server.port())) << run.out;
}

TEST(CgiFields, ExportDoesNotWriteTheFileARequesterNames) {
    TempDir dir;
    writeFile(dir.file("victim"), "keep\n");
    RunOptions options = CgiRequest("d=" + sourcePath("examples/default.qxidef") + "&f=" + dir.file("victim"));
    options.stdinText = "ACCT   VOLUME SERIAL        MEDIA    DESCRIPTION\n";
    RunResult run = testsupport::run({binPath("ZEPH10IRM_Export")}, options);
    EXPECT_EQ(1, run.exitCode) << run.err;
    EXPECT_TRUE(logContains(run.err, "ZBT000E CGI field 'd' is refused:")) << run.err;
    EXPECT_TRUE(logContains(run.err, "ZBT000E CGI field 'f' is refused:")) << run.err;
    EXPECT_EQ("keep\n", readFile(dir.file("victim")));
}

}  // namespace

namespace {

// A field sets the option of its own letter: where the program has the letter in both cases each
// field matches one case only; a letter the program has in one case only is matched ignoring
// case.
TEST(CgiFieldCase, BothCasesMatchExactlyOneCaseIgnoresCase) {
    struct Case {
        const char* query;
        int d, D, x;  // the switches afterwards
        unsigned long n, N;
    };
    const Case cases[] = {
        {"d=1", 1, 0, 0, 0, 0},        {"D=1", 0, 1, 0, 0, 0},    {"d=1&D=1", 1, 1, 0, 0, 0},
        {"X=1", 0, 0, 1, 0, 0},        {"x=1", 0, 0, 1, 0, 0},    {"n=5", 0, 0, 0, 5, 0},
        {"N=7", 0, 0, 0, 0, 7},        {"n=0&N=3", 0, 0, 0, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        ScopedEnv uri("REQUEST_URI", "/cgi-bin/prog");
        ScopedEnv method("REQUEST_METHOD", "GET");
        ScopedEnv query("QUERY_STRING", c.query);
        int d = 0, D = 0, x = 0;
        unsigned long n = 0, N = 0;
        LogCapture p;
        p.program.options = {
            OBQOption::Switch('d', "small d", &d),
            OBQOption::Switch('D', "capital D", &D),
            OBQOption::Switch('x', "only small x", &x),
            OBQOption::WholeNumber('n', "small n", &n, 0, 9),
            OBQOption::WholeNumber('N', "capital N", &N, 0, 9),
        };
        p.program.ParseOptions();
        EXPECT_EQ(0u, p.program.argumentErrors) << p.text();
        EXPECT_EQ(c.d, d);
        EXPECT_EQ(c.D, D);
        EXPECT_EQ(c.x, x);
        EXPECT_EQ(c.n, n);
        EXPECT_EQ(c.N, N);
    }
}

// A POST's body comes on standard input: where that is the program's data, the request is
// refused and not a byte of standard input is read as a form.
TEST(CgiFieldCase, PostIsRefusedWhereStandardInputIsTheData) {
    ScopedEnv uri("REQUEST_URI", "/cgi-bin/prog");
    ScopedEnv method("REQUEST_METHOD", "POST");
    ScopedEnv length("CONTENT_LENGTH", "700");
    OBQCGI_SetStandardInputIsData(true);
    int x = 0;
    LogCapture p;
    p.program.options = {OBQOption::Switch('x', "only small x", &x)};
    p.program.ParseOptions();
    OBQCGI_SetStandardInputIsData(false);
    EXPECT_EQ(1u, p.program.argumentErrors) << p.text();
    EXPECT_TRUE(p.has("ZBT000E The web request is refused: a POST would be read from standard input, which holds "
                      "the program's input; ask with GET"))
        << p.text();
}

}  // namespace
