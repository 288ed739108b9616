// The mistakes of a first run, as a newcomer makes them: a wrong password, no password file, a
// server that is not there, a long option. Each keeps the line the log always had and is followed
// by one line that says what is needed, never the password itself; dump mode needs neither a
// password nor a server.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/catalogue_changes.h"
#include "support/e2e.h"

using namespace testsupport;

namespace {

struct Mistake {
    const char* name;
    const char* program;
    std::vector<std::string> arguments;  // "{address}", "{closed}", "{tmp}", "{src}" are filled in
    std::map<std::string, std::string> env;
    const char* stdinFile;               // a source file fed to standard input, or ""
    // Log lines (time removed) that must follow one another directly; each is matched as the
    // beginning of its line.
    std::vector<std::string> lines;
    std::vector<std::string> absent;     // texts that must not be in the log
    int rc;
    std::vector<std::string> simArguments = {};  // faults of the emulator
};
void PrintTo(const Mistake& m, std::ostream* os) { *os << m.name; }

std::string Fill(std::string text, const std::map<std::string, std::string>& values) {
    for (const auto& [from, to] : values)
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    return text;
}

// The index of the first log line that begins with `start` at or after `from`; npos when none.
size_t FindLine(const std::vector<std::string>& lines, const std::string& start, size_t from = 0) {
    for (size_t i = from; i < lines.size(); ++i)
        if (lines[i].compare(0, start.size(), start) == 0) return i;
    return std::string::npos;
}

class FirstRunMistakes : public ::testing::TestWithParam<Mistake> {};

TEST_P(FirstRunMistakes, KeepTheirLineAndSayWhatIsNeeded) {
    const Mistake& m = GetParam();
    E2EServer server(sourcePath("examples/catalogue.json"), false, m.simArguments);
    ASSERT_TRUE(WaitUntilServing(server));
    TempDir tmp;
    // A password directory as ZEPHPWPATH names it, holding the wrong password for batch.
    ASSERT_EQ(0, system(("mkdir -p " + tmp.file("pw")).c_str()));
    writeFile(tmp.file("pw/batch"), "not-the-password\n");
    const std::map<std::string, std::string> values = {
        {"{address}", server.address()},
        {"{closed}", "127.0.0.1:" + std::to_string(unusedLoopbackPort())},
        {"{tmp}", tmp.path()},
        {"{src}", sourcePath("")}};
    std::vector<std::string> arguments;
    for (const std::string& a : m.arguments) arguments.push_back(Fill(a, values));
    RunOptions options;
    for (const auto& [name, value] : m.env) options.setEnv[name] = Fill(value, values);
    if (*m.stdinFile) options.stdinText = readFile(sourcePath(m.stdinFile));
    RunResult run;
    if (std::string(m.program) == "ZEPH10IRM_Export") {
        // Export has no server option: it runs as a user runs it, without the test's settings.
        std::vector<std::string> argv{binPath(m.program)};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        options.unsetEnv = programVariablesInEnvironment();
        run = testsupport::run(argv, options);
    } else {
        run = server.runProgram(m.program, arguments, options);
    }
    EXPECT_EQ(m.rc, run.exitCode) << run.err;
    const std::vector<std::string> log = logLines(run.err);
    size_t at = FindLine(log, Fill(m.lines.front(), values));
    ASSERT_NE(std::string::npos, at) << "missing: " << m.lines.front() << "\n" << run.err;
    for (size_t i = 1; i < m.lines.size(); ++i) {
        const std::string want = Fill(m.lines[i], values);
        ASSERT_LT(at + i, log.size()) << "missing after the line before it: " << want << "\n" << run.err;
        EXPECT_EQ(want, log[at + i].substr(0, want.size())) << run.err;
    }
    for (const std::string& text : m.absent) EXPECT_EQ(std::string::npos, run.err.find(Fill(text, values))) << text;
    // Every run, failed or not, ends with the marker a log watcher looks for.
    EXPECT_TRUE(logContains(run.err, std::string("ZBT999N Program ended with RC=") + std::to_string(m.rc) +
                                         (m.rc == 0 ? " (Success)" : " (Failure)")))
        << run.err;
}

const std::string kDefinition = "{src}/examples/default.qxidef";
const char* kInventory = "examples/inventory.txt";

INSTANTIATE_TEST_SUITE_P(
    Runs, FirstRunMistakes,
    ::testing::Values(
        Mistake{"wrong_inline_password", "ZEPH10IRM_Send", {"-S", "batch:-not-the-password@{address}"}, {}, "",
                {"ZBT000W Logon failed: Authorization failure",
                 "ZBT000E The Spoolmark Server at {address} did not accept user batch with the password given "
                 "inline in -S"},
                {"not-the-password"}, 1},
        Mistake{"wrong_password_from_directory", "ZEPH10IRM_Sync", {"-S", "batch@{address}", "-d", kDefinition},
                {{"ZEPHPWPATH", "{tmp}/pw"}}, kInventory,
                {"ZBT000W Logon failed: Authorization failure",
                 "ZBT000E The Spoolmark Server at {address} did not accept user batch with the password read from "
                 "the password file {tmp}/pw/batch (ZEPHPWPATH)"},
                {"not-the-password"}, 1},
        Mistake{"wrong_password_from_named_file", "ZEPH10IRM_Reconcile",
                {"-S", "batch:{tmp}/pw/batch@{address}", "-I", "[0-9]*"}, {}, kInventory,
                {"ZBT000W Logon failed: Authorization failure",
                 "ZBT000E The Spoolmark Server at {address} did not accept user batch with the password read from "
                 "the password file named in -S"},
                {"not-the-password", "{tmp}/pw/batch"}, 1},
        // A logon whose answer never comes whole is no refusal: the line says it did not complete.
        Mistake{"logon_cut_off", "ZEPH10IRM_Send", {"-S", "batch:-spoolmark@{address}"}, {}, "",
                {"ZBT000W Logon failed: ",
                 "ZBT000E The logon of user batch at the Spoolmark Server at {address} did not complete"},
                {"did not accept"}, 1, {"--fault-close-after", "0:Logon"}},
        Mistake{"no_password_file", "ZEPH10IRM_Send", {"-S", "batch@{address}"}, {}, "",
                {"ZBT001E Failed to open Password File: No such file or directory",
                 "ZBT001E No password for user batch: the password file C:/spoolmark/pw/batch cannot be read; give "
                 "it inline (-S batch:-PASSWORD@host), in a file named batch in the directory ZEPHPWPATH names, at "
                 "a prompt (-S batch:+@host) or in a file (-S batch:FILE@host)"},
                {}, 1},
        Mistake{"server_not_running", "ZEPH10IRM_Send", {"-S", "batch:-spoolmark@{closed}"}, {}, "",
                {"ZBT000E Connection to server failed: WSAError(111)",
                 "ZBT000E No connection to the Spoolmark Server at {closed}: Connection refused; is it running "
                 "there (-S user@host:port names it)?"},
                {}, 1},
        Mistake{"unknown_host", "ZEPH10IRM_Send", {"-S", "batch:-spoolmark@no-such-host.invalid:5000"}, {}, "",
                {"ZBT000E Resolution of hostname failed",
                 "ZBT000E No connection to the Spoolmark Server at no-such-host.invalid:5000: "},
                {}, 1},
        Mistake{"long_option", "ZEPH10IRM_Send", {"--dry-run"}, {}, "",
                {"ZBT000E Unknown option --dry-run: options are single letters, besides --undo",
                 "ZBT000E Valid options are: -A -C -D -E -M -N -O -P -S -U -V -c -d -j -m -o -r --undo",
                 "ZBT000E See ZEPH10IRM_Send --help for what each option does"},
                {"Unknown option -y", "Unknown option --\n", "with 5 errors"}, 1},
        Mistake{"unknown_letter", "ZEPH10IRM_Sync", {"-d", kDefinition, "-Z"}, {}, kInventory,
                {"ZBT000E Unknown option -Z", "ZBT000E Valid options are: -A -L -M -N -O -R -S -V -c -d -j -m --undo",
                 "ZBT000E See ZEPH10IRM_Sync --help for what each option does"},
                {}, 1},
        // Dump mode reads the definition and the input only: no password, no server.
        Mistake{"sync_dump_mode", "ZEPH10IRM_Sync", {"-S", "batch@{closed}", "-d", kDefinition, "-M"}, {},
                kInventory, {"ZBT900N Program Complete"}, {"Password File", "Connection to server"}, 0},
        Mistake{"export_dump_mode", "ZEPH10IRM_Export", {"-d", kDefinition, "-M"}, {}, kInventory,
                {"ZBT900N Program Complete"}, {"Password File", "Connection to server"}, 0}),
    [](const ::testing::TestParamInfo<Mistake>& info) { return std::string(info.param.name); });

}  // namespace
