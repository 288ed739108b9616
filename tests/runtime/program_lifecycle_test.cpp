// A whole program of the framework run as an operator runs it: banner, option listing,
// end-of-run lines and statistics, log redirection, interrupts and crashes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <regex>
#include <thread>

#include "support/support.h"

using namespace testsupport;

namespace {
// Every log line looks like "ZBT001N-12:34:56 text": ZBT, at least three digits, one severity
// letter from E W I N D, a dash, a clock time and a space.
const std::regex kLine(R"(ZBT\d{3,}[EWIND]-\d\d:\d\d:\d\d .*)");

// The environment is always cleared, even when the caller passes options. The child then sees only
// what setEnv adds.
RunResult runDemo(const std::vector<std::string>& args, RunOptions options = {}) {
    std::vector<std::string> argv = {binPath("obq_runtime_demo")};
    argv.insert(argv.end(), args.begin(), args.end());
    options.clearEnv = true;
    return run(argv, options);
}

// The prefix "ZBT001N-12:34:56 " is 3+3+1+1+8+1 = 17 characters, so the text starts at 17. This
// holds only for three-digit numbers. A line of 17 characters or fewer gives "".
std::string textOf(const std::string& line) { return line.size() > 17 ? line.substr(17) : ""; }
// Takes the three digits after "ZBT", as in "999" from "ZBT999I-...".
std::string numberOf(const std::string& line) { return line.substr(3, 3); }
}  // namespace

TEST(ProgramLifecycle, PlainRunWritesBannerOptionsAndEndLines) {
    TempDir dir;
    RunOptions options;
    options.workDir = dir.path();
    RunResult r = runDemo({}, options);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "");
    std::vector<std::string> all = lines(r.err);
    // More than 20 lines are needed because the checks below index the first seven and the last
    // eight.
    ASSERT_GT(all.size(), 20u);
    for (const auto& line : all) EXPECT_TRUE(std::regex_match(line, kLine)) << line;

    EXPECT_EQ(all[0].substr(0, 8), "ZBT001N-");
    EXPECT_EQ(textOf(all[0]), "OBQ_RuntimeDemo (c) Spoolmark framework demonstration");
    EXPECT_EQ(textOf(all[1]).substr(0, 9), "Compiled ");
    EXPECT_EQ(all[2].substr(0, 8), "ZBT010I-");
    EXPECT_EQ(textOf(all[2]), "Framework demonstration program");
    EXPECT_EQ(textOf(all[3]).substr(0, 14), "Running Under ");
    EXPECT_EQ(textOf(all[4]), "Host is Little Endian");
    EXPECT_EQ(textOf(all[5]), "Host is ASCII");
    EXPECT_EQ(textOf(all[6]), "Binary is 64 bit");
    // The path is canonicalised because the program reports the resolved directory, which may
    // differ from the temporary path when that passes through a symbolic link.
    EXPECT_NE(r.err.find("Current Working Directory is " + std::filesystem::canonical(dir.path()).string()), std::string::npos);
    EXPECT_NE(r.err.find("Executing Module is "), std::string::npos);
    EXPECT_NE(r.err.find("N-") , std::string::npos);

    // Every option is listed, sorted by letter with capitals first.
    std::vector<std::string> listed;
    bool inListing = false;
    for (const auto& line : all) {
        // The listing is the run of tab-led lines right after "Program Options:". The first line
        // without a tab ends it.
        if (textOf(line) == "Program Options:") { inListing = true; continue; }
        if (inListing && textOf(line)[0] == '\t') listed.push_back(textOf(line));
        else if (inListing) break;
    }
    // The letters are sorted by byte value, so capitals come first: M P S V, then c m w x. An
    // option with no value given shows nothing after "=", and a flag shows false.
    std::vector<std::string> expected = {"\t(M) Dump Mode=false", "\t(P) Ask for the password of the logon=false",
                                         "\t(S) Server=", "\t(V) Volume Filter=",
                                         "\t(c) Configuration File=", "\t(m) Customer Mapping File=",
                                         "\t(w) Seconds to wait before ending=",
                                         "\t(x) Return code to end with, or 'crash'="};
    EXPECT_EQ(listed, expected);
    EXPECT_NE(r.err.find("Arguments parsed and validated with 0 errors"), std::string::npos);

    // The end: 900, 901, the I/O counts, 991 to 993 and 999.
    size_t n = all.size();
    // The last eight lines must come in a fixed order, counted back from the end: 999 last, then
    // 993, 992, 991, the two I/O totals, 901 and "Program Complete".
    EXPECT_EQ(numberOf(all[n - 1]), "999");
    EXPECT_EQ(textOf(all[n - 1]), "Program ended with RC=0 (Success)");
    EXPECT_EQ(numberOf(all[n - 2]), "993");
    EXPECT_EQ(numberOf(all[n - 3]), "992");
    EXPECT_EQ(numberOf(all[n - 4]), "991");
    EXPECT_EQ(textOf(all[n - 5]).substr(0, 23), "Total Write Operations ");
    EXPECT_EQ(textOf(all[n - 6]).substr(0, 22), "Total Read Operations ");
    EXPECT_EQ(numberOf(all[n - 7]), "901");
    EXPECT_EQ(textOf(all[n - 7]), "Elapsed time 0 minutes and 0 seconds");
    EXPECT_EQ(textOf(all[n - 8]), "Program Complete");

    // CRC, records and bytes cover every line before 991 and none of 991 to 999.
    std::string before;
    // i+4<n joins every line except the last four (991, 992, 993 and 999), each with its newline.
    // This is the text the session totals must describe.
    for (size_t i = 0; i + 4 < n; ++i) before += all[i] + "\n";
    char crcText[32];
    // crc32 starts from 0 over those bytes. "%#lx" writes the value in hex with a 0x prefix.
    snprintf(crcText, sizeof crcText, "%#lx", static_cast<unsigned long>(crc32(0, reinterpret_cast<const Bytef*>(before.data()), uInt(before.size()))));
    // "CRC values for this session: " is 29 characters. With the hex value and the space after it,
    // the compared length is 30 plus the hex text's length.
    EXPECT_EQ(textOf(all[n - 4]).substr(0, 30 + strlen(crcText)), std::string("CRC values for this session: ") + crcText + " ");
    // The number of records is n-4: every line before 991, which is the same set of lines the CRC
    // covers.
    EXPECT_EQ(textOf(all[n - 3]), "Number of records written: " + std::to_string(n - 4));
    std::string bytes = std::to_string(before.size());
    // Only one separator is inserted, so 4821 bytes gives "4,821". A log of a million bytes or
    // more would need a second comma.
    if (bytes.size() > 3) bytes.insert(bytes.size() - 3, ",");
    EXPECT_EQ(textOf(all[n - 2]), "Number of bytes written: " + bytes);
}

// With ZEPHSLACKONERROR=1, a run that ends with RC=0 says it sends no Slack message. The failing
// run gets a cleared environment, so no Slack text appears in it at all.
TEST(ProgramLifecycle, ReturnCodesAndSlackSuppression) {
    RunOptions options;
    options.setEnv["ZEPHSLACKONERROR"] = "1";
    RunResult ok = runDemo({}, options);
    EXPECT_EQ(ok.exitCode, 0);
    EXPECT_NE(ok.err.find("No Slack message because RC=0"), std::string::npos);
    RunResult failed = runDemo({"-x", "3"});
    EXPECT_EQ(failed.exitCode, 3);
    EXPECT_NE(failed.err.find("Program ended with RC=3 (Failure)"), std::string::npos);
    EXPECT_EQ(failed.err.find("Slack"), std::string::npos);
}

// Both -c and -m name files that do not exist. The test expects a count of one error, the failed
// load of -m, and return code 1.
TEST(ProgramLifecycle, OptionErrorsEndWithReturnCodeOne) {
    TempDir dir;
    RunResult r = runDemo({"-c", dir.file("missing.cfg"), "-m", "*FI:" + dir.file("nofile")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Load of argument -m from file " + dir.file("nofile") + " failed"), std::string::npos);
    EXPECT_NE(r.err.find("Arguments parsed and validated with 1 errors"), std::string::npos);
    EXPECT_NE(r.err.find("Program ended with RC=1 (Failure)"), std::string::npos);
}

TEST(ProgramLifecycle, StdoutPrefixAndSuffixFromConfiguration) {
    TempDir dir;
    // "~" splits the configured prefix into lines, so "one~two~three" prints three lines. The
    // suffix follows them, and all of it goes to standard output.
    writeFile(dir.file("c.cfg"), "options = { stdout = { prefix = \"one~two~three\"; suffix = \"the end\"; }; };\n");
    RunResult r = runDemo({"-c", dir.file("c.cfg")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "one\ntwo\nthree\nthe end\n");
}

// Under ZEPHSTDERRDIR, the log goes to a file named after the program and 14 digits. Standard
// error gets one announcement line. With ZEPHSTDERRTERMINAL also set, the whole log follows that
// line on standard error as well.
TEST(ProgramLifecycle, StderrDirRedirectionWithAndWithoutTerminalEcho) {
    for (bool echo : {false, true}) {
        TempDir dir;
        RunOptions options;
        options.setEnv["ZEPHSTDERRDIR"] = dir.path();
        if (echo) options.setEnv["ZEPHSTDERRTERMINAL"] = "1";
        RunResult r = runDemo({}, options);
        ASSERT_EQ(r.exitCode, 0);
        std::vector<std::string> files;
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) files.push_back(e.path().filename());
        ASSERT_EQ(files.size(), 1u);
        EXPECT_TRUE(std::regex_match(files[0], std::regex(R"(OBQ_RuntimeDemo-\d{14})"))) << files[0];
        std::string log = readFile(dir.file(files[0]));
        EXPECT_NE(log.find("Program ended with RC=0 (Success)"), std::string::npos);
        std::string announce = "Variable ZEPHSTDERRDIR set. Writing to '" + dir.file(files[0]) + "'\n";
        EXPECT_EQ(r.err.substr(0, announce.size()), announce);
        if (echo)
            EXPECT_EQ(r.err.substr(announce.size()), log);
        else
            EXPECT_EQ(r.err, announce);
    }
    RunOptions bad;
    bad.setEnv["ZEPHSTDERRDIR"] = "/nonexistent-dir";
    RunResult r = runDemo({}, bad);
    // The error line carries the program's prefix, so that watchers of its lines see it.
    EXPECT_EQ(r.err.substr(0, 8), "ZBT000E-");
    EXPECT_NE(r.err.find("Variable ZEPHSTDERRDIR set. Directory error '/nonexistent-dir' (No such file or directory)"), std::string::npos);
}

// Each signal must end the run with 128 plus its number: SIGINT (2) gives 130 and SIGTERM (15)
// gives 143. The banner must have been written, and no end lines may follow.
TEST(ProgramLifecycle, InterruptEndsWithSignalCodeAndNoEndLines) {
    for (auto [signal, code] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
        int errPipe[2];
        ASSERT_EQ(pipe(errPipe), 0);
        pid_t pid = fork();
        if (pid == 0) {
            // Only the child's standard error goes into the pipe. Closing the read end in the
            // child leaves only the parent reading.
            dup2(errPipe[1], 2);
            close(errPipe[0]);
            execl(binPath("obq_runtime_demo").c_str(), "obq_runtime_demo", "-w", "30", nullptr);
            _exit(127);
        }
        close(errPipe[1]);
        std::string err;
        char buffer[4096];
        // Wait for the banner's end so the handler is in place, then interrupt.
        while (err.find("A warning") == std::string::npos) {
            ssize_t n = read(errPipe[0], buffer, sizeof buffer);
            if (n <= 0) break;
            err.append(buffer, size_t(n));
        }
        kill(pid, signal);
        ssize_t n;
        while ((n = read(errPipe[0], buffer, sizeof buffer)) > 0) err.append(buffer, size_t(n));
        close(errPipe[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        // The handler must exit with the code. A process killed by the signal itself would fail
        // this assertion.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), code);
        EXPECT_NE(err.find("ZBT001I-"), std::string::npos);
        EXPECT_NE(err.find("Control-C Entered Program Terminating"), std::string::npos);
        EXPECT_EQ(err.find("Program Complete"), std::string::npos);
    }
}

TEST(ProgramLifecycle, CrashWritesMessagesAndDumpFile) {
    TempDir dir;
    RunOptions options;
    options.workDir = dir.path();
    RunResult r = runDemo({"-x", "crash"}, options);
    // SIGSEGV is 11, so the run must end with 139. The crash messages end in "\r\n", and the dump
    // is written to the working directory.
    EXPECT_EQ(r.exitCode, 128 + SIGSEGV);
    EXPECT_NE(r.err.find("An abnormal termination condition has occured.\r\n"), std::string::npos);
    EXPECT_NE(r.err.find("A debugging dump file will be created."), std::string::npos);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.err, m, std::regex(R"(File name is: (OBQ10-\d+-\d+-\d+\.dmp)\r\n)")));
    EXPECT_NE(r.err.find("Program terminating\r\n"), std::string::npos);
    std::string dump = readFile(dir.file(m[1]));
    EXPECT_NE(dump.find("signal 11"), std::string::npos);
    EXPECT_NE(dump.find("backtrace"), std::string::npos);
}

// With DOCBOOK=1, the run writes three XML files into its working directory. The synopsis keeps
// the order of declaration (S c V m M w x P), while the log listing stays sorted.
TEST(ProgramLifecycle, DocBookFilesListOptionsInDeclaredOrder) {
    TempDir dir;
    RunOptions options;
    options.workDir = dir.path();
    options.setEnv["DOCBOOK"] = "1";
    RunResult r = runDemo({}, options);
    ASSERT_EQ(r.exitCode, 0);
    std::string synopsis = readFile(dir.file("OBQ_RuntimeDemo_refsynopsisdiv.xml"));
    EXPECT_EQ(synopsis,
              "<refsynopsisdiv xmlns=\"http://docbook.org/ns/docbook\" version=\"5.0\">\n"
              "   <cmdsynopsis>\n"
              "      <command>OBQ_RuntimeDemo</command>\n"
              "      <arg>-S <replaceable>logonstring</replaceable></arg>\n"
              "      <arg>-c <replaceable>configfile</replaceable></arg>\n"
              "      <arg>-V <replaceable>volumefilter</replaceable></arg>\n"
              "      <arg>-m <replaceable>option-m</replaceable></arg>\n"
              "      <arg>-M</arg>\n"
              "      <arg>-w <replaceable>option-w</replaceable></arg>\n"
              "      <arg>-x <replaceable>option-x</replaceable></arg>\n"
              "      <arg>-P</arg>\n"
              "</cmdsynopsis>\n"
              "</refsynopsisdiv>\n");
    std::string refname = readFile(dir.file("OBQ_RuntimeDemo_refnamediv.xml"));
    EXPECT_NE(refname.find("   <refname id=\"OBQ_RuntimeDemo.title\">OBQ_RuntimeDemo</refname>\n"), std::string::npos);
    EXPECT_NE(refname.find("   <refpurpose>Framework demonstration program.</refpurpose>\n"), std::string::npos);
    std::string opts = readFile(dir.file("OBQ_RuntimeDemo_options.xml"));
    size_t server = opts.find("href=\"../common/reference_option_server.xml\"");
    size_t config = opts.find("href=\"../common/reference_option_config.xml\"");
    size_t m = opts.find("<term><option>-m</option></term>");
    // npos is the largest size_t, so checking m != npos on top of this ordering proves all three
    // were found. The server and configuration options refer to shared files, while -m is written
    // in place.
    EXPECT_TRUE(server < config && config < m && m != std::string::npos) << opts;
    EXPECT_NE(opts.find("<listitem><para>Customer Mapping File.</para></listitem>"), std::string::npos);
    // The log lists the same options sorted.
    EXPECT_LT(r.err.find("(M) Dump Mode"), r.err.find("(c) Configuration File"));
}
