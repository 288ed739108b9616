// The Export and Sync programs reading their inventory from a SQLite database through an import
// definition (SETODBC, SETSQL, ADDTRANSLATIONFROMSQL), run as an operator runs them: Export
// writing its file, Sync against the emulator over loopback.
#include "odbc_fixture.h"
#include "support/e2e.h"

using namespace testsupport;
using odbctest::OdbcSetup;

namespace {

// Four vault rows of account 104711, of which only A00002L7 has an outdate, and an accounts table
// where 104711 translates to ACME and 104712 has a NULL customer. That NULL row is the "row 2" the
// Export test expects the translation loader to skip.
const char* const kVaultSql =
    "CREATE TABLE vault (account TEXT, serial TEXT, media TEXT, description TEXT, indate TEXT, outdate TEXT);\n"
    "INSERT INTO vault VALUES ('104711', 'A00001L7', 'LTO7', 'WEEKLY FULL BACKUP', '2025-02-03', NULL);\n"
    "INSERT INTO vault VALUES ('104711', 'A00002L7', 'LTO7', 'DAILY INCREMENTAL', '2025-02-10', '2025-02-24');\n"
    "INSERT INTO vault VALUES ('104711', 'A00008L7', 'LTO7', 'MONTH END', '2025-03-02', NULL);\n"
    "INSERT INTO vault VALUES ('104711', 'A00009L7', 'LTO7', 'NEW ARRIVAL', '2025-03-01', NULL);\n"
    "CREATE TABLE accounts (account TEXT, customer TEXT);\n"
    "INSERT INTO accounts VALUES ('104711', 'ACME');\n"
    "INSERT INTO accounts VALUES ('104712', NULL);\n";

// An import definition that reads the vault table, customers translated through the accounts
// table. "%%" stands for one "%" in a definition.
std::string Definition(const std::string& database, const std::string& where = "") {
    // The `where` text goes straight before ORDER BY, so a non-empty value must end in a space, as
    // the Export test's does. Each EXTRACT buffer holds one character less than its size, e.g. 7
    // for the six-character account 104711.
    return "SETODBC(\"" + OdbcSetup::Connection(database) + "\");\n"
           "SETSQL(\"SELECT account, serial, media, description, indate, outdate FROM vault " + where +
           "ORDER BY serial\");\n"
           "EXTRACT(CUSTOMER,1,7,0);\n"
           "ADDTRANSLATIONFROMSQL(CUSTOMER,\"SELECT account, customer FROM accounts\");\n"
           "EXTRACT(VOLUME,2,11,0);\n"
           "EXTRACT(MEDIA,3,5,0);\n"
           "EXTRACT(DESCRIPTION,4,51,0);\n"
           "EXTRACT(INDATE,5,11,0);\n"
           "SETTIMEFORMAT(INDATE,\"%%Y-%%m-%%d\");\n"
           "EXTRACT(OUTDATE,6,11,0);\n"
           "SETTIMEFORMAT(OUTDATE,\"%%Y-%%m-%%d\");\n";
}

// Gives midnight UTC of a date in epoch seconds. timegm ignores TZ, so these match the dates the
// programs parse under TZ=UTC; Utc(2025, 2, 3) sets tm_year 125, tm_mon 1 and tm_mday 3.
time_t Utc(int year, int month, int day) {
    struct tm parts {};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    return timegm(&parts);
}

class OdbcPrograms : public ::testing::Test {
protected:
    // EXPECT rather than ASSERT: a missing driver fails the test but the constructor still goes
    // on. Each test gets a fresh vault.db, since Database removes an existing file before the
    // sqlite3 shell builds it.
    OdbcPrograms() {
        EXPECT_FALSE(OdbcSetup::Get().driverPath().empty()) << "the SQLite ODBC driver (libsqliteodbc) is missing";
        database = OdbcSetup::Get().Database("vault.db", kVaultSql);
    }
    // Every program run gets the work directory, the ODBC registration variables, TZ=UTC and none
    // of the listed ZEPH variables. Values the environment running the tests has for those
    // variables therefore do not reach the program.
    RunOptions Options() const {
        RunOptions options;
        options.workDir = work.path();
        options.setEnv = OdbcSetup::Get().Environment();
        options.setEnv["TZ"] = "UTC";
        options.unsetEnv = {"ZEPHREPORTFORMAT", "ZEPHSTDERRDIR", "ZEPHVARFILE", "ZEPHSLACKURL", "ZEPHPRINTRAWINPUT"};
        return options;
    }
    TempDir work;
    std::string database;
};

}  // namespace

TEST_F(OdbcPrograms, ExportWritesTheDatabaseInventory) {
    writeFile(work.file("vault.qxidef"), Definition(database, "WHERE serial IN ('A00001L7', 'A00002L7') "));
    RunResult r = run({binPath("ZEPH10IRM_Export"), "-d", "vault.qxidef", "-f", "out.qxexport"}, Options());
    ASSERT_EQ(0, r.exitCode) << r.err;
    // Two pairs are counted although the NULL row is skipped. The source test shows the same: four
    // rows give two loaded pairs and "Loaded 4".
    EXPECT_TRUE(logContains(r.err, "Loaded 2 AddTranslation pairs")) << r.err;
    EXPECT_TRUE(logContains(r.err, "Skipping row 2 as one of the two values is NULL")) << r.err;

    RunResult read = run({"python3", sourcePath("tests/export/read_export.py"), work.file("out.qxexport")});
    ASSERT_EQ(0, read.exitCode) << read.err;
    std::vector<std::string> records = lines(read.out);
    // A last line starting with "CREATED " is dropped, so only the records are compared.
    if (!records.empty() && records.back().rfind("CREATED ", 0) == 0) records.pop_back();
    const std::string in1 = std::to_string(Utc(2025, 2, 3)), in2 = std::to_string(Utc(2025, 2, 10)),
                      out2 = std::to_string(Utc(2025, 2, 24));
    // A00001L7 has no outdate and ends with its repositories OFFS. A00002L7's outdate adds an
    // OFFS>LIBR move at 2025-02-24, which also becomes its BODY and ATTRIBUTE time, and leaves it
    // in LIBR.
    const std::vector<std::string> expected = {
        "HEADER Spoolmark Export format=2",
        "CUSTOMER ACME", "MEDIA LTO7", "VOLUME A00001L7",
        "BODY time=" + in1 + " flags=0x101080 repos=OFFS,OFFS,OFFS next=0x00000000",
        "ATTRIBUTE time=" + in1 + " text=WEEKLY FULL BACKUP",
        "MOVE code=16 LIBR>LIBR time=" + in1 + " word=0",
        "MOVE code=6 LIBR>OFFS time=" + in1 + " word=1",
        "CUSTOMER ACME", "MEDIA LTO7", "VOLUME A00002L7",
        "BODY time=" + out2 + " flags=0x1080 repos=LIBR,LIBR,LIBR next=0x00000000",
        "ATTRIBUTE time=" + out2 + " text=DAILY INCREMENTAL",
        "MOVE code=16 LIBR>LIBR time=" + in2 + " word=0",
        "MOVE code=6 LIBR>OFFS time=" + in2 + " word=1",
        "MOVE code=6 OFFS>LIBR time=" + out2 + " word=0",
    };
    EXPECT_EQ(expected, records);
}

TEST_F(OdbcPrograms, ExportFailsOnAnUnreachableDatabase) {
    // The directory does not exist, so the driver cannot open the file. The run must fail before
    // any export file is made, which access() with F_OK returning non-zero shows.
    writeFile(work.file("vault.qxidef"), Definition(work.file("no/such/dir/vault.db")));
    RunResult r = run({binPath("ZEPH10IRM_Export"), "-d", "vault.qxidef", "-f", "out.qxexport"}, Options());
    EXPECT_NE(0, r.exitCode) << r.err;
    EXPECT_TRUE(logContains(r.err, "ODBC Connection Failed")) << r.err;
    EXPECT_TRUE(logContains(r.err, "SQL Message: ")) << r.err;
    EXPECT_NE(0, access(work.file("out.qxexport").c_str(), F_OK));
}

TEST_F(OdbcPrograms, SyncBringsTheServerInLineWithTheDatabase) {
    E2EServer server(sourcePath("examples/catalogue.json"));
    ASSERT_TRUE(server.ok()) << server.errors();
    writeFile(work.file("vault.qxidef"), Definition(database));
    RunOptions options = Options();
    RunResult r = server.runProgram("ZEPH10IRM_Sync",
                                    {"-d", work.file("vault.qxidef"), "-m", "1", "-V", "ACME.LTO7.*"}, options);
    EXPECT_EQ(0, r.exitCode) << r.err;
    EXPECT_TRUE(logContains(r.err, "Loaded 2 AddTranslation pairs")) << r.err;
    // The three vault volumes without an outdate must each be looked up by a name whose customer
    // is ACME, the translation of account 104711.
    for (const char* volume : {"A00001L7", "A00008L7", "A00009L7"})
        EXPECT_TRUE(logContains(r.err, std::string("Looking-up: ACME.LTO7.") + volume)) << volume << "\n" << r.err;
    EXPECT_TRUE(logContains(r.err, "Volume added OK")) << r.err;
    Json saved = server.savedCatalogue();
    ASSERT_TRUE(saved) << server.errors();
    // A library volume that the vault holds now points offsite, and an unknown one was added
    // pointing offsite; the one the vault sent back (it has an out-date) stays in the library.
    EXPECT_EQ("OFFS", jsonString(findVolume(saved.get(), "ACME", "LTO7", "A00008L7"), "target_repository"));
    EXPECT_EQ("OFFS", jsonString(findVolume(saved.get(), "ACME", "LTO7", "A00009L7"), "target_repository"));
    EXPECT_EQ("LIBR", jsonString(findVolume(saved.get(), "ACME", "LTO7", "A00002L7"), "target_repository"));
}
