// An inventory read from a database holds whatever its rows hold: a line feed or an escape
// sequence in a serial or a description would, written into the message log, end the line early
// and let the rest pass for a message line of its own (a forged error a log watcher acts on), or
// reach the operator's terminal. Sync's log shows them escaped.
#include "odbc_fixture.h"
#include "support/e2e.h"

using namespace testsupport;
using odbctest::OdbcSetup;

namespace {

// One vault row whose serial (a long barcode, logged whole) and description are `text` (SQL).
std::string VaultSql(const std::string& text) {
    return "CREATE TABLE vault (account TEXT, serial TEXT, media TEXT, description TEXT, indate TEXT);\n"
           "INSERT INTO vault VALUES ('ACME', " + text + ", 'LTO7', " + text + ", '2025-02-03');\n";
}

std::string Definition(const std::string& database) {
    return "SETODBC(\"" + OdbcSetup::Connection(database) + "\");\n"
           "SETSQL(\"SELECT account, serial, media, description, indate FROM vault\");\n"
           "EXTRACT(CUSTOMER,1,5,0);\n"
           "EXTRACT(VOLUME,2,64,0);\n"
           "EXTRACT(MEDIA,3,5,0);\n"
           "EXTRACT(DESCRIPTION,4,64,0);\n"
           "EXTRACT(INDATE,5,11,0);\n"
           "SETTIMEFORMAT(INDATE,\"%%Y-%%m-%%d\");\n";
}

RunResult SyncOn(const std::string& name, const std::string& sqlText) {
    TempDir work;
    const std::string database = OdbcSetup::Get().Database(name, VaultSql(sqlText));
    writeFile(work.file("vault.qxidef"), Definition(database));
    E2EServer server(sourcePath("examples/catalogue.json"));
    if (!server.ok()) return RunResult{};
    RunOptions options;
    options.workDir = work.path();
    options.setEnv = OdbcSetup::Get().Environment();
    options.setEnv["TZ"] = "UTC";
    options.unsetEnv = {"ZEPHREPORTFORMAT", "ZEPHSTDERRDIR", "ZEPHVARFILE", "ZEPHSLACKURL", "ZEPHPRINTRAWINPUT"};
    // One row of a vault of four: -R 100 lets the preview's phase 2 return the other three.
    return server.runProgram("ZEPH10IRM_Sync",
                             {"-d", work.file("vault.qxidef"), "-m", "0", "-R", "100", "-N", "-V", "ACME.LTO7.*"}, options);
}

TEST(LogInjection, InventoryTextsCannotForgeALogLine) {
    ASSERT_FALSE(OdbcSetup::Get().driverPath().empty()) << "the SQLite ODBC driver (libsqliteodbc) is missing";
    const RunResult plain = SyncOn("plain.db", "'Acme ZBT000E-00:00:01 Forged line[8m'");
    ASSERT_EQ(0, plain.exitCode) << plain.err;
    const RunResult hostile = SyncOn("hostile.db", "'Acme' || char(10) || 'ZBT000E-00:00:01 Forged line' || char(27) || '[8m'");
    ASSERT_EQ(0, hostile.exitCode) << hostile.err;
    EXPECT_EQ(lines(plain.err).size(), lines(hostile.err).size()) << hostile.err;
    EXPECT_FALSE(logHasControlCharacter(hostile.err)) << hostile.err;
    EXPECT_EQ(std::string::npos, hostile.err.find("\nZBT000E-00:00:01 Forged")) << hostile.err;
    EXPECT_NE(std::string::npos, hostile.err.find("Acme\\nZBT000E-00:00:01 Forged line\\x1b[8m")) << hostile.err;
}

}  // namespace
