// The import engine's listing: its fields, every directive with its arguments, and the ODBC
// drivers and data sources the driver manager knows (here the test registrations).
#include "definitions/import.h"
#include "definitions_fixture.h"
#include "odbc_fixture.h"

using deftest::MessageLog;
using odbctest::OdbcSetup;
using testsupport::ScopedEnv;

namespace {

std::string ListingText(OBQImport& engine) {
    FILE* out = tmpfile();
    engine.report.output = out;
    engine.ListFields();
    engine.report.output = stdout;
    const std::string text = testsupport::streamText(out);
    fclose(out);
    return text;
}

// The section of the text form that starts with this title, up to the next section.
std::string Section(const std::string& text, const std::string& title) {
    const size_t start = text.find("Report Description: " + title + "\n");
    if (start == std::string::npos) return "";
    const size_t next = text.find("Report Description: ", start + 1);
    return text.substr(start, next == std::string::npos ? std::string::npos : next - start);
}

}  // namespace

TEST(ImportListFields, FieldsDirectivesDriversAndDataSources) {
    ASSERT_FALSE(OdbcSetup::Get().driverPath().empty()) << "the SQLite ODBC driver (libsqliteodbc) is missing";
    ScopedEnv form("ZEPHREPORTFORMAT", std::nullopt);
    MessageLog log;
    OBQImport engine;
    engine.Init(&log.program);
    for (const char* name : {"VOLUME", "CUSTOMER", "MEDIA"}) engine.AddField(name);
    const std::string text = ListingText(engine);

    const std::string fields = Section(text, "Import Engine Fields");
    EXPECT_NE(std::string::npos, fields.find("\n 1    CUSTOMER            \n")) << text;
    EXPECT_NE(std::string::npos, fields.find("\n 2    MEDIA               \n")) << text;
    EXPECT_NE(std::string::npos, fields.find("\n 3    VOLUME              \n")) << text;

    const std::string syntax = Section(text, "Syntax List");
    for (const char* directive : {"ADDTRANSLATIONFROMSQL", "SETODBC", "SETSQL", "EXTRACT", "SETVAR"})
        EXPECT_NE(std::string::npos, syntax.find("\n " + std::string(directive) + " ")) << directive << "\n" << syntax;
    EXPECT_NE(std::string::npos, syntax.find("SQL statement to extract translation pairs")) << syntax;

    const std::string drivers = Section(text, "ODBC Driver List");
    ASSERT_FALSE(drivers.empty()) << text;
    EXPECT_NE(std::string::npos, drivers.find(" Driver ")) << drivers;
    EXPECT_NE(std::string::npos, drivers.find(" Attributes ")) << drivers;
    // The one registered driver, its first attribute shown.
    EXPECT_NE(std::string::npos, drivers.find(std::string("\n ") + odbctest::kDriverName)) << drivers;
    EXPECT_NE(std::string::npos, drivers.find("Description=SQLite3 driver for the tests")) << drivers;

    const std::string sources = Section(text, "ODBC Data Source List");
    ASSERT_FALSE(sources.empty()) << text;
    EXPECT_NE(std::string::npos, sources.find(std::string("\n ") + odbctest::kDataSourceName)) << sources;
    // The driver manager describes a data source by its driver.
    EXPECT_NE(std::string::npos, sources.find(odbctest::kDriverName)) << sources;
}
