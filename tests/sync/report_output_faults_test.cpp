// ZEPH10IRM_Sync's report where it cannot be written (standard output on a full device, a PDF
// file in a directory that does not exist): the server work is done, but the run must end with
// return code 1 and say why. And the JSON on standard output is one document, also when the
// traversal's scan-file reports come out while the synchronisation report is open.
#include <gtest/gtest.h>

#include "support/catalogue_changes.h"
#include "support/e2e.h"

using namespace testsupport;

namespace {

std::string CasesDir() { return sourcePath("tests/sync/cases"); }

// Runs the Sync on the shared fixture with standard output sent to `out` (a path, relative to
// the server's temporary directory).
RunResult Sync(const E2EServer& server, const std::map<std::string, std::string>& env, const std::string& out,
               std::vector<std::string> arguments) {
    std::vector<std::string> argv = {"/bin/sh", "-c", "out=\"$1\"; shift; exec \"$@\" > \"$out\"", "sh", out,
                                     binPath("ZEPH10IRM_Sync"), "-S", server.logon(), "-d",
                                     CasesDir() + "/inventory.qxidef", "-V", "ACME.*.*", "-m", "1"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    RunOptions options;
    options.workDir = server.dir().path();
    options.stdinText = readFile(CasesDir() + "/inventory.csv");
    options.unsetEnv = programVariablesInEnvironment();
    options.setEnv = env;
    options.setEnv["TZ"] = "UTC";
    return run(argv, options);
}

}  // namespace

TEST(SyncReportOutput, ReportThatCannotBeWrittenEndsWithOne) {
    struct Case {
        std::map<std::string, std::string> env;
        std::string out;
        std::vector<std::string> arguments;
        std::string message;  // the log line, time removed
    } cases[] = {
        {{{"ZEPHREPORTFORMAT", "text"}}, "/dev/full", {},
         "ZBT000E Writing report \"Iron Mountain Inventory Synchronization Report\" to standard output failed: "
         "No space left on device"},
        {{{"ZEPHREPORTFORMAT", "json"}}, "/dev/full", {},
         "ZBT000E Writing report \"Iron Mountain Inventory Synchronization Report\" to standard output failed: "
         "No space left on device"},
        {{{"ZEPHREPORTFORMAT", "pdf"}, {"ZEPHPDFOUTPUTPATH", "missing/sync.pdf"}}, "/dev/null", {},
         "ZBT000E Writing report \"Iron Mountain Inventory Synchronization Report\" to missing/sync.pdf failed: "
         "No such file or directory"},
        {{{"ZEPHREPORTFORMAT", "text"}}, "/dev/full", {"-M"},
         "ZBT000E Writing report \"Import Dump Report\" to standard output failed: No space left on device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        E2EServer server(CasesDir() + "/catalogue.json");
        ASSERT_TRUE(WaitUntilServing(server));
        const RunResult r = Sync(server, c.env, c.out, c.arguments);
        EXPECT_EQ(1, r.exitCode) << r.err;
        EXPECT_TRUE(logContains(r.err, c.message)) << r.err;
    }
}

TEST(SyncReportOutput, JsonOnStandardOutputIsOneDocument) {
    E2EServer server(CasesDir() + "/catalogue.json");
    ASSERT_TRUE(WaitUntilServing(server));
    // The traversal lists its scan-file (two reports of its own) at its close, while the
    // synchronisation report is still open on the same standard output.
    writeFile(server.dir().file("sync.cfg"), "traversal = { scanfile = { list = true; }; };\n");
    const RunResult r = Sync(server, {{"ZEPHREPORTFORMAT", "json"}}, "report.json", {"-c", "sync.cfg"});
    ASSERT_EQ(0, r.exitCode) << r.err;
    const std::string check =
        "import json, sys\n"
        "document = json.load(open(sys.argv[1]))\n"
        "print('|'.join(section['title'] for section in document))\n";
    const RunResult parsed = run({"python3", "-c", check, server.dir().file("report.json")});
    EXPECT_EQ(0, parsed.exitCode) << parsed.err << readFile(server.dir().file("report.json")).substr(0, 400);
    EXPECT_EQ("Iron Mountain Inventory Synchronization Report|Traversal Scan-File|Scan-File Statistics\n", parsed.out);
}
