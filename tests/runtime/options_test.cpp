// Option parsing: switches, values, required values, values loaded from files, the listing,
// CGI form parameters.
#include <gtest/gtest.h>

#include "runtime/logon_string.h"
#include "runtime/options.h"
#include "runtime/program.h"
#include "support/support.h"
#include "log_capture.h"

using namespace testsupport;

using utiltest::CommandLine;

TEST(Options, SwitchesValuesRequiredAndHiddenPasswords) {
    std::string map, filter;
    int dump = 0;
    OBQLogonString logon;
    CommandLine p;
    p.parse({
        OBQOption::File('m', "Customer Mapping File", &map).Required(),
        OBQOption::Server('S', "Server", &logon),
        OBQOption::Switch('M', "Dump Mode", &dump),
        OBQOption::Pattern('V', "Volume Filter", &filter).Default("default"),
    }, {"-M", "-M", "-V", "A*", "-V", "B*", "-S", "ops:-pw@vault:6000"});
    EXPECT_EQ(dump, 1);
    EXPECT_EQ(filter, "B*");
    EXPECT_EQ(logon.user, "ops");
    EXPECT_EQ(logon.password, "-pw");
    EXPECT_EQ(p.program.argumentErrors, 1u);
    EXPECT_TRUE(OBQProgram::OptionGiven('M'));
    EXPECT_FALSE(OBQProgram::OptionGiven('V'));  // only switches carry the given flag
    std::string log = p.raw();
    EXPECT_NE(log.find("Parsing and validating command arguments"), std::string::npos);
    EXPECT_NE(log.find("Server Interpreted as: Server(vault) Port(6000) User(ops) Password(******)"), std::string::npos);
    EXPECT_NE(log.find("E-"), std::string::npos);
    EXPECT_NE(log.find("Value for argument -m is blank and a value is required"), std::string::npos);
    // Sorted listing; the error entry is listed with severity E.
    size_t M = log.find("\t(M) Dump Mode=true"), S = log.find("\t(S) Server=<VALUE HIDDEN>"),
           V = log.find("\t(V) Volume Filter=B*"), m = log.find("E-");
    EXPECT_TRUE(M != std::string::npos && S != std::string::npos && V != std::string::npos);
    EXPECT_TRUE(M < S && S < V);
    EXPECT_NE(log.find("002E-", m), std::string::npos);
    EXPECT_NE(log.find("(m) Customer Mapping File=\n"), std::string::npos);
    EXPECT_NE(log.find("Arguments parsed and validated with 1 errors"), std::string::npos);
}

TEST(Options, ValuesFromFilesAndTheLoadedArea) {
    TempDir dir;
    writeFile(dir.file("v"), "  ACME.X*  \r\nsecond line\n");
    writeFile(dir.file("big1"), std::string(300, 'a') + "\n");
    writeFile(dir.file("big2"), std::string(250, 'b') + "\n");
    writeFile(dir.file("empty"), "");
    std::string v = "*FI:" + dir.file("v"), shortValue = "*FI:x", big1 = "*FI:" + dir.file("big1"),
                big2 = "*FI:" + dir.file("big2"), missing = "*FI:" + dir.file("nothere"),
                empty = "*FI:" + dir.file("empty");
    CommandLine p;
    p.parse({OBQOption::Text('a', "A", &v).Default(v), OBQOption::Text('b', "B", &shortValue).Default(shortValue),
             OBQOption::Text('c', "C", &big1).Default(big1), OBQOption::Text('d', "D", &big2).Default(big2),
             OBQOption::Text('e', "E", &missing).Default(missing), OBQOption::Text('f', "F", &empty).Default(empty)},
            {});
    EXPECT_EQ(v, "ACME.X*");
    EXPECT_EQ(shortValue, "*FI:x");
    // Lines are read up to 255 characters.
    EXPECT_EQ(big1, std::string(255, 'a'));
    EXPECT_EQ(big2, "*FI:" + dir.file("big2"));  // no longer fits in the 512-byte area
    EXPECT_EQ(empty, "*FI:" + dir.file("empty"));
    std::string log = p.raw();
    EXPECT_NE(log.find("Dynamic load length overflow"), std::string::npos);
    EXPECT_NE(log.find("Load of argument -e from file " + dir.file("nothere") + " failed"), std::string::npos);
    EXPECT_EQ(p.program.argumentErrors, 2u);
}

TEST(Options, ValueFromStandardInput) {
    TempDir dir;
    RunOptions options;
    options.stdinText = "  ACME.LTO4.*\nignored\n";
    options.clearEnv = true;
    RunResult r = run({binPath("obq_runtime_demo"), "-V", "*FI:STDIN"}, options);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.err.find("\t(V) Volume Filter=ACME.LTO4.*\n"), std::string::npos);
}

TEST(Options, FileAndDirectoryChecks) {
    TempDir dir;
    writeFile(dir.file("exists"), "x");
    std::string file = dir.file("exists"), badFile = dir.file("nope"), directory = dir.path(), badDir = dir.file("nodir");
    CommandLine p;
    p.parse({OBQOption::File('f', "File", &file).MustExist(), OBQOption::File('g', "Bad file", &badFile).MustExist(),
             OBQOption::Directory('d', "Dir", &directory), OBQOption::Directory('e', "Bad dir", &badDir)},
            {"-f", file, "-g", badFile, "-d", directory, "-e", badDir});
    std::string log = p.raw();
    EXPECT_NE(log.find("Argument -g is not a valid file"), std::string::npos);
    EXPECT_NE(log.find("Argument -e is not a valid directory"), std::string::npos);
    EXPECT_NE(log.find("I-"), std::string::npos);
    EXPECT_NE(log.find("The Directory in argument -d has "), std::string::npos);
    EXPECT_EQ(log.find("Argument -f is not"), std::string::npos);
    EXPECT_EQ(p.program.argumentErrors, 2u);
}

TEST(Options, CgiFormParametersAreAppliedButNeverReadFromFiles) {
    ScopedEnv uri("REQUEST_URI", "/cgi-bin/prog");
    ScopedEnv method("REQUEST_METHOD", "GET");
    ScopedEnv query("QUERY_STRING", "e=AB%40C*&V=&v=*FI%3A%2Fetc%2Fpasswd&M=1");
    std::string edit, filter;
    int dump = 0;
    // Options naming a server, a file or a directory are refused in a form (cgi_field_faults_test).
    CommandLine p;
    p.parse({OBQOption::Pattern('E', "Volume Edit Pattern", &edit).Default("*"),
             OBQOption::Pattern('V', "Volume Filter", &filter).Default("default"),
             OBQOption::Switch('M', "Dump", &dump)},
            {});
    EXPECT_TRUE(p.program.flags & OBQPROG_CGI);
    EXPECT_NE(p.raw().find("Parsing and validating CGI arguments"), std::string::npos);
    EXPECT_EQ(edit, "AB@C*");
    // The first field named V in any case is the empty "V=", which is ignored; the "*FI:" text of
    // the later "v" is never read from a file either.
    EXPECT_EQ(filter, "default");
    EXPECT_EQ(dump, 1);
    EXPECT_TRUE(p.row('E').flags & OBQOPT_ALLOCATED);
    EXPECT_EQ(p.program.argumentErrors, 0u);
}

// Under a web server the site's fixed settings (definition, output file, server) come from the
// command line of its wrapper script; the form may then set only what a form may set.
TEST(Options, CgiModeReadsTheCommandLineFirstThenTheForm) {
    TempDir dir;
    const std::string definition = dir.file("site.def");
    writeFile(definition, "x\n");
    ScopedEnv uri("REQUEST_URI", "/cgi-bin/prog");
    ScopedEnv method("REQUEST_METHOD", "GET");
    ScopedEnv query("QUERY_STRING", "V=B*&M=1");
    std::string file, filter, edit;
    int dump = 0;
    CommandLine p;
    p.parse({OBQOption::File('d', "Definition File", &file).MustExist(),
             OBQOption::Pattern('E', "Volume Edit Pattern", &edit).Default("*"),
             OBQOption::Pattern('V', "Volume Filter", &filter).Default("*"),
             OBQOption::Switch('M', "Dump", &dump)},
            {"-d", definition, "-V", "A*", "-E", "C*"});
    EXPECT_EQ(0u, p.program.argumentErrors) << p.raw();
    EXPECT_EQ(definition, file);
    EXPECT_EQ("B*", filter);  // the form's value wins over the wrapper's
    EXPECT_EQ("C*", edit);    // kept from the command line: the form does not name it
    EXPECT_EQ(1, dump);
    EXPECT_NE(p.raw().find("Parsing and validating CGI arguments"), std::string::npos);
}

// A query without '=' may have been turned into command-line words by the web server.
TEST(Options, CgiModeRefusesACommandLineThatMayComeFromTheQuery) {
    ScopedEnv uri("REQUEST_URI", "/cgi-bin/prog");
    ScopedEnv method("REQUEST_METHOD", "GET");
    ScopedEnv query("QUERY_STRING", "-Sops%40evil");
    std::string filter;
    OBQLogonString logon;
    CommandLine p;
    p.parse({OBQOption_ServerRow(&logon), OBQOption_VolumeFilterRow(&filter)}, {"-Sops@evil"});
    EXPECT_EQ(1u, p.program.argumentErrors) << p.raw();
    EXPECT_EQ("batch@127.0.0.1:5000", p.row('S').text);
    EXPECT_EQ("127.0.0.1", logon.host);
    EXPECT_NE(p.raw().find("The command line is refused"), std::string::npos) << p.raw();
}
