// The import engine reading a real SQLite database through unixODBC and the SQLite ODBC driver:
// rows and columns, translation pairs from a table, and what a failing connection, query or
// column tells the operator.
#include <map>

#include "definitions/import.h"
#include "definitions_fixture.h"
#include "odbc_fixture.h"

using deftest::MessageLog;
using odbctest::OdbcSetup;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

using Record = std::map<std::string, std::string>;
using Values = std::vector<std::string>;

// Row 2 has a 19-character serial and a NULL description, and row 3 a description padded with
// spaces. media_map holds one usable pair, a NULL new value, a NULL old value and a wildcard key,
// so each loader case appears once.
const char* const kInventorySql =
    "CREATE TABLE inventory (id INTEGER, account TEXT, serial TEXT, media TEXT, description TEXT);\n"
    "INSERT INTO inventory VALUES (1, '104711', 'A00001L7', 'LTO7', 'WEEKLY FULL BACKUP');\n"
    "INSERT INTO inventory VALUES (2, '104711', 'NORTHSITE-ARCH-0042', 'LTO7', NULL);\n"
    "INSERT INTO inventory VALUES (3, '310505', 'D30001', 'DLT4', '  MAIL JOURNAL  ');\n"
    "CREATE TABLE media_map (old TEXT, new TEXT);\n"
    "INSERT INTO media_map VALUES ('LTO7', 'L7');\n"
    "INSERT INTO media_map VALUES ('DLT4', NULL);\n"
    "INSERT INTO media_map VALUES (NULL, 'X');\n"
    "INSERT INTO media_map VALUES ('3592*', '3592');\n";

class OdbcSourceTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so both ScopedEnv members exist before Init runs in
    // this body. Init is what reads the variables file.
    OdbcSourceTest() : vars_("ZEPHVARFILE", std::nullopt), raw_("ZEPHPRINTRAWINPUT", std::nullopt) {
        EXPECT_FALSE(OdbcSetup::Get().driverPath().empty()) << "the SQLite ODBC driver (libsqliteodbc) is missing";
        database = OdbcSetup::Get().Database("inventory.db", kInventorySql);
        engine.Init(&log.program);
        for (const char* name : {"CUSTOMER", "MEDIA", "VOLUME", "DESCRIPTION", "USER1"}) engine.AddField(name);
        engine.recordCallback = [this](OBQImport& e) {
            Record r;
            r["#"] = std::to_string(e.recordIndex);
            for (const auto& field : e.fields)
                if (field->value) r[field->name] = *field->value;
            records.push_back(r);
            // Returning 0 stops the run. With stopAfter 1, the first row makes records.size() 1,
            // which is not below 1, so the run ends there; stopAfter 0 never stops it.
            return stopAfter == 0 || records.size() < stopAfter ? 1 : 0;
        };
    }

    // The definition's first line connects to the test database.
    int Load(const std::string& body, const std::string& connection = "") {
        writeFile(dir.file("def.qxidef"),
                  "SETODBC(\"" + (connection.empty() ? OdbcSetup::Connection(database) : connection) + "\");\n" + body);
        return engine.Load(dir.file("def.qxidef").c_str());
    }
    Values Column(const std::string& field) const {
        Values values;
        for (const Record& r : records) values.push_back(r.count(field) ? r.at(field) : "<none>");
        return values;
    }

    ScopedEnv vars_, raw_;
    TempDir dir;
    MessageLog log;
    OBQImport engine;
    std::string database;
    std::vector<Record> records;
    size_t stopAfter = 0;
};

}  // namespace

TEST_F(OdbcSourceTest, RowsAreReadByColumn) {
    // VOLUME's buffer of 11 cuts NORTHSITE-ARCH-0042 to NORTHSITE-. The "*" in "U*" brings back
    // the whole old value, so LTO7 becomes ULTO7 while DLT4 matches nothing and stays.
    ASSERT_EQ(1, Load("SETSQL(\"SELECT account, serial, media, description FROM inventory ORDER BY id\");\n"
                      "EXTRACT(CUSTOMER,1,7,0);\n"
                      "EXTRACT(VOLUME,2,11,0);\n"      // a buffer of 11: at most 10 characters
                      "EXTRACT(USER1,2,4,0);\n"        // the same column again, 3 characters
                      "EXTRACT(MEDIA,3,5,0);\n"
                      "ADDTRANSLATION(MEDIA,\"LTO*\",\"U*\");\n"
                      "EXTRACT(DESCRIPTION,4,51,0);\n"
                      "REMOVESPACES(DESCRIPTION);\n"))
        << log.All();
    ASSERT_EQ(0, engine.Run()) << log.All();
    EXPECT_EQ((Values{"1", "2", "3"}), Column("#"));
    EXPECT_EQ((Values{"104711", "104711", "310505"}), Column("CUSTOMER"));
    EXPECT_EQ((Values{"A00001L7", "NORTHSITE-", "D30001"}), Column("VOLUME"));
    EXPECT_EQ((Values{"A00", "NOR", "D30"}), Column("USER1"));
    EXPECT_EQ((Values{"ULTO7", "ULTO7", "DLT4"}), Column("MEDIA"));
    // A NULL column is an empty value, never the row before's.
    EXPECT_EQ((Values{"WEEKLY FULL BACKUP", "", "MAIL JOURNAL"}), Column("DESCRIPTION"));
    EXPECT_EQ(3u, engine.processedCount);
    // A line starting with 'E' is an error, as the other tests' expected messages show.
    for (const std::string& line : log.Lines()) EXPECT_NE('E', line[0]) << line;
}

TEST_F(OdbcSourceTest, HeaderRowsStillReachTheCallback) {
    ASSERT_EQ(1, Load("SETSQL(\"SELECT account, serial FROM inventory ORDER BY id\");\n"
                      "SETHEADERCOUNT(1);\n"
                      "EXTRACT(CUSTOMER,1,7,1);\n"  // from the first row only
                      "EXTRACT(VOLUME,2,21,0);\n"));
    ASSERT_EQ(0, engine.Run());
    EXPECT_EQ((Values{"104711", "104711", "104711"}), Column("CUSTOMER"));
    EXPECT_EQ((Values{"", "NORTHSITE-ARCH-0042", "D30001"}), Column("VOLUME"));
}

TEST_F(OdbcSourceTest, ValueExclusionsAndRecordNumbers) {
    ASSERT_EQ(1, Load("SETSQL(\"SELECT serial, media FROM inventory ORDER BY id\");\n"
                      "EXTRACT(VOLUME,1,21,0);\nEXTRACT(MEDIA,2,5,0);\n"
                      "ADDEXCLUSIONONVALUE(MEDIA,DLT*);\n"
                      "SETRECORDNUMBEREXCLUSIONS(\"0\");\n"));
    ASSERT_EQ(0, engine.Run());
    EXPECT_EQ((Values{"NORTHSITE-ARCH-0042"}), Column("VOLUME"));
    EXPECT_EQ(3u, engine.processedCount);
    EXPECT_TRUE(log.Has("N Excluding record index 0 as it matches value set in SetRecordNumberExclusions"));
}

TEST_F(OdbcSourceTest, CallbackReturningZeroStopsAfterTheFirstRow) {
    stopAfter = 1;
    ASSERT_EQ(1, Load("SETSQL(\"SELECT serial FROM inventory ORDER BY id\");\nEXTRACT(VOLUME,1,21,0);\n"));
    ASSERT_EQ(0, engine.Run());
    EXPECT_EQ((Values{"A00001L7"}), Column("VOLUME"));
    // recordIndex is already 1 after the single row, matching the "#" the callback saw.
    EXPECT_EQ(1u, engine.recordIndex);
    EXPECT_EQ(1u, engine.processedCount);
}

TEST_F(OdbcSourceTest, TranslationPairsFromATable) {
    ASSERT_EQ(1, Load("SETSQL(\"SELECT media FROM inventory ORDER BY id\");\n"
                      "EXTRACT(MEDIA,1,5,0);\n"
                      "ADDTRANSLATIONFROMSQL(MEDIA,\"SELECT old, new FROM media_map ORDER BY rowid\");\n"))
        << log.All();
    const Values expectedLog = {
        "I Loading AddTranslation table from ODBC connection. Key(MEDIA)",
        "N Loaded AddTranslation pair: Old(LTO7) New(L7)",
        "W Skipping row 2 as one of the two values is NULL",
        "W Skipping row 3 as one of the two values is NULL",
        "N Loaded AddTranslation pair: Old(3592*) New(3592)",
        "I Loaded 4 AddTranslation pairs",
    };
    const Values lines = log.Lines();
    // std::search demands these lines in this order with nothing between them. "Loaded 4" counts
    // the two NULL rows that were skipped.
    auto at = std::search(lines.begin(), lines.end(), expectedLog.begin(), expectedLog.end());
    EXPECT_NE(lines.end(), at) << log.All();
    ASSERT_EQ(0, engine.Run());
    // DLT4 stays unchanged because its NULL pair was skipped. The wildcard pair "3592*" matches no
    // row here.
    EXPECT_EQ((Values{"L7", "L7", "DLT4"}), Column("MEDIA"));
}

TEST_F(OdbcSourceTest, ConnectionFailuresShowTheDriversMessage) {
    struct Case {
        std::string connection;
        std::string driverMessage;  // part of the "SQL Message" line
    } cases[] = {
        {"DSN=NoSuchSource", "Data source name not found"},
        {"DRIVER={No Such Driver};Database=x", "Can't open lib 'No Such Driver'"},
        {OdbcSetup::Connection(dir.file("missing/dir/inventory.db")), "connect failed"},  // the driver's own message
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.connection);
        engine.Init(&log.program);
        engine.AddField("VOLUME");
        records.clear();
        const std::string marker = dir.file("post-ran");
        // Load succeeds because the connection is only opened by Run. The marker path is the same
        // for every case, so a post-command run in any case fails the check.
        ASSERT_EQ(1, Load("SETSQL(\"SELECT serial FROM inventory\");\nEXTRACT(VOLUME,1,11,0);\n"
                          "SETPOSTSCRIPT(\"touch " + marker + "\");\n",
                          c.connection));
        EXPECT_EQ(1, engine.Run());
        EXPECT_TRUE(log.Has("E ODBC Connection Failed")) << log.All();
        EXPECT_NE(std::string::npos, log.All().find("W SQL Message: ")) << log.All();
        EXPECT_NE(std::string::npos, log.All().find(c.driverMessage)) << log.All();
        EXPECT_TRUE(records.empty());
        EXPECT_NE(0, access(marker.c_str(), F_OK)) << "the post-command ran after a failed connection";
    }
}

TEST_F(OdbcSourceTest, TranslationTableThatCannotBeReadFailsTheDefinition) {
    EXPECT_EQ(0, Load("ADDTRANSLATIONFROMSQL(MEDIA,\"SELECT old, new FROM nowhere\");\n"));
    EXPECT_TRUE(log.Has("E SQL Error")) << log.All();
    EXPECT_NE(std::string::npos, log.All().find("W SQL Message: ")) << log.All();
    EXPECT_NE(std::string::npos, log.All().find("nowhere")) << log.All();
    EXPECT_TRUE(log.Has("E Config File Error: Invalid Argument Count (Line 2)")) << log.All();

    engine.Init(&log.program);
    engine.AddField("MEDIA");
    // An unloadable driver also fails the load, because ADDTRANSLATIONFROMSQL connects at once.
    EXPECT_EQ(0, Load("ADDTRANSLATIONFROMSQL(MEDIA,\"SELECT old, new FROM media_map\");\n",
                      "DRIVER={No Such Driver}"));
    EXPECT_TRUE(log.Has("E ODBC Connection Failed"));
}

TEST_F(OdbcSourceTest, BadSqlFailsTheRun) {
    ASSERT_EQ(1, Load("SETSQL(\"SELECT serial FROM no_such_table\");\nEXTRACT(VOLUME,1,11,0);\n"));
    // The query error appears only at Run; Load accepted the text, and no row reaches the
    // callback.
    EXPECT_EQ(1, engine.Run());
    EXPECT_TRUE(log.Has("E SQL Error")) << log.All();
    EXPECT_NE(std::string::npos, log.All().find("W SQL Message: ")) << log.All();
    EXPECT_NE(std::string::npos, log.All().find("no_such_table")) << log.All();
    EXPECT_TRUE(records.empty());
}

TEST_F(OdbcSourceTest, AQueryFailingPartWayFailsTheRun) {
    // With StepAPI the driver fetches row by row, so the third row's overflow fails the fetch.
    ASSERT_EQ(1, Load("SETSQL(\"SELECT CASE WHEN id = 3 THEN abs(-9223372036854775807 - 1) ELSE serial END "
                      "FROM inventory\");\nEXTRACT(VOLUME,1,21,0);\n",
                      OdbcSetup::Connection(database) + ";StepAPI=1"));
    EXPECT_EQ(1, engine.Run()) << log.All();
    EXPECT_EQ((Values{"A00001L7", "NORTHSITE-ARCH-0042"}), Column("VOLUME"));
    EXPECT_TRUE(log.Has("E SQL Error")) << log.All();
    EXPECT_NE(std::string::npos, log.All().find("integer overflow")) << log.All();
}

TEST_F(OdbcSourceTest, AMissingQueryIsAnError) {
    // SETODBC without SETSQL loads fine and fails only when Run looks for the query.
    ASSERT_EQ(1, Load("EXTRACT(VOLUME,1,11,0);\n"));
    EXPECT_EQ(1, engine.Run());
    EXPECT_TRUE(log.Has("E No SQL query to read: use SetSQL to give the query after SetODBC")) << log.All();
}

TEST_F(OdbcSourceTest, AColumnThatCannotBeReadLeavesTheRowProcessed) {
    // The query returns one column, so column 7 cannot be read. Each of the three rows logs
    // "SQLGetData Failed" once, leaves MEDIA empty and is still passed on, and Run returns 0.
    ASSERT_EQ(1, Load("SETSQL(\"SELECT serial FROM inventory ORDER BY id\");\n"
                      "EXTRACT(VOLUME,1,21,0);\nEXTRACT(MEDIA,7,5,0);\n"));
    ASSERT_EQ(0, engine.Run());
    EXPECT_EQ((Values{"A00001L7", "NORTHSITE-ARCH-0042", "D30001"}), Column("VOLUME"));
    EXPECT_EQ((Values{"", "", ""}), Column("MEDIA"));
    const Values lines = log.Lines();
    EXPECT_EQ(3, std::count(lines.begin(), lines.end(), "E SQLGetData Failed")) << log.All();
    EXPECT_NE(std::string::npos, log.All().find("W SQL Message: ")) << log.All();
}

TEST_F(OdbcSourceTest, DirectivesThatExcludeEachOther) {
    const std::string odbc = "SETODBC(\"" + OdbcSetup::Connection(database) + "\");\n";
    const std::string file = "SETFILE(\"" + dir.file("input.txt") + "\");\n";
    struct Case {
        std::string definition;
        const char* message;
    } cases[] = {
        {file + odbc, "E You have already used the SetFile directive. You can not read from a file and an ODBC connection"},
        {file + "SETSQL(\"SELECT 1\");\n",
         "E You have already used the SetFile directive. You can not read from a file and an ODBC connection"},
        {odbc + file, "E You have already used the SetODBC directive. You can not read from a file and an ODBC connection"},
        {odbc + "SETCSVDELIMITER(\",\");\n", "E You can not process a CSV record when processing an ODBC field"},
        {"ADDTRANSLATIONFROMSQL(MEDIA,\"SELECT old, new FROM media_map\");\n" + odbc,
         "E You must first call SetODBC to set the ODBC driver details"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.definition);
        // A fresh log for each case keeps an earlier case's message from satisfying this one.
        MessageLog caseLog;
        engine.Init(&caseLog.program);
        engine.AddField("MEDIA");
        writeFile(dir.file("def.qxidef"), c.definition);
        // Each conflict fails Load with its own message plus the general "Mutually Exclusing
        // Arguments" line. ADDTRANSLATIONFROMSQL before SETODBC counts as one of these conflicts.
        EXPECT_EQ(0, engine.Load(dir.file("def.qxidef").c_str()));
        EXPECT_TRUE(caseLog.Has(c.message)) << caseLog.All();
        EXPECT_NE(std::string::npos, caseLog.All().find("E Config File Error: Mutually Exclusing Arguments (Line "))
            << caseLog.All();
    }
}

TEST_F(OdbcSourceTest, DumpShowsRowsWithoutRuler) {
    ASSERT_EQ(1, Load("SETSQL(\"SELECT serial, media FROM inventory ORDER BY id\");\n"
                      "EXTRACT(VOLUME,1,21,0);\nEXTRACT(MEDIA,2,5,0);\nADDTRANSLATION(MEDIA,DLT4,D4);\n"));
    ScopedEnv form("ZEPHREPORTFORMAT", std::nullopt);
    FILE* out = tmpfile();
    FILE* saved = stdout;
    // stdout is swapped so that anything printed outside the report lands in the same file the
    // checks read. It must be restored before the file is read and closed.
    stdout = out;  // anything outside the report would go here
    engine.report.output = out;
    const int result = engine.DumpRun();
    stdout = saved;
    const std::string text = testsupport::streamText(out);
    fclose(out);
    EXPECT_EQ(0, result);
    // The number after the field name equals the value's length: 8 for A00001L7, and 2 for D4, the
    // translated DLT4.
    EXPECT_NE(std::string::npos, text.find("     1 VOLUME                    8      0 A00001L7")) << text;
    EXPECT_NE(std::string::npos, text.find("     3 MEDIA                     2      1 D4")) << text;
    EXPECT_EQ(std::string::npos, text.find("0.........1")) << text;  // no ruler in ODBC mode
    EXPECT_EQ(std::string::npos, text.find("\n D30001\n")) << text;  // nor the record
}
