// The ODBC part of the engine's listing: the drivers and the data sources the driver manager
// knows on this machine, each as a report section.
#include <cstring>
#include <string>

#include "definitions/import.h"
#include "definitions/import_odbc_session.h"

namespace {

void ClearColumns(OBQReport& report) {
    report.columns.clear();
    report.columnCount = 0;
    report.width = 1;
    report.hiddenWidth = 0;
}

constexpr SQLSMALLINT kWidth = 100;

// "%.*s|%.*s" of two texts of at most 100 characters, each shown up to its first end of text.
void PairRow(OBQReport& report, SQLCHAR* first, SQLCHAR* second) {
    auto* a = reinterpret_cast<char*>(first);
    auto* b = reinterpret_cast<char*>(second);
    OBQReport::EscapeBars(a, kWidth);
    OBQReport::EscapeBars(b, kWidth);
    report.Row("%.*s|%.*s", int(strnlen(a, kWidth)), a, int(strnlen(b, kWidth)), b);
}

}  // namespace

void OBQImport_OdbcListSources(OBQImport& engine) {
    OBQReport& report = engine.report;
    // Without an environment both lists are empty.
    OBQOdbcHandle environment;
    OBQOdbc_AllocateEnvironment(environment);

    ClearColumns(report);
    report.AddColumn(kWidth, "Driver", 0);
    report.AddColumn(kWidth, "Attributes", 0);
    report.Header(nullptr, "ODBC Driver List", "%s", "");
    if (environment) {
        SQLUSMALLINT direction = SQL_FETCH_FIRST;
        for (;;) {
            SQLCHAR description[kWidth] = {}, attributes[kWidth] = {};
            SQLSMALLINT descriptionLength = 0, attributesLength = 0;
            if (!SQL_SUCCEEDED(SQLDrivers(environment.get(), direction, description, kWidth, &descriptionLength,
                                          attributes, kWidth, &attributesLength)))
                break;
            direction = SQL_FETCH_NEXT;
            PairRow(report, description, attributes);
        }
    }
    report.EndSection();

    ClearColumns(report);
    report.AddColumn(kWidth, "DSN", 0);
    report.AddColumn(kWidth, "Description", 0);
    report.Header(nullptr, "ODBC Data Source List", "%s", "");
    if (environment) {
        SQLUSMALLINT direction = SQL_FETCH_FIRST;
        for (;;) {
            SQLCHAR name[kWidth] = {}, description[kWidth] = {};
            SQLSMALLINT nameLength = 0, descriptionLength = 0;
            if (!SQL_SUCCEEDED(SQLDataSources(environment.get(), direction, name, kWidth, &nameLength, description,
                                              kWidth, &descriptionLength)))
                break;
            direction = SQL_FETCH_NEXT;
            PairRow(report, name, description);
        }
    }
    report.EndSection();
}
