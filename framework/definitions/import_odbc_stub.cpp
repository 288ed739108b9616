// The engine's ODBC source while the framework is built without an ODBC driver manager: the
// directives are accepted and checked, and using them says that ODBC is not available. An
// ODBC build replaces this file with one that talks to the driver manager.
#include "definitions/import.h"
#include "runtime/program.h"

namespace {

void ClearColumns(OBQReport& report) {
    report.columns.clear();
    report.columnCount = 0;
    report.width = 1;
    report.hiddenWidth = 0;
}

}  // namespace

int OBQImport_OdbcRun(OBQImport& engine) {
    engine.Log(OBQ_ERROR, "ODBC support is not available in this build of the program");
    return OBQIMP_INPUT_FAILED;
}

int OBQImport_OdbcLoadTranslations(OBQImport& engine, OBQImportField&, const char*) {
    engine.Log(OBQ_ERROR, "ODBC support is not available in this build of the program");
    return OBQDEF_BAD_COUNT;
}

void OBQImport_OdbcListSources(OBQImport& engine) {
    // Without a driver manager both lists are empty.
    ClearColumns(engine.report);
    engine.report.AddColumn(100, "Driver", 0);
    engine.report.AddColumn(100, "Attributes", 0);
    engine.report.Header(nullptr, "ODBC Driver List", "%s", "");
    engine.report.EndSection();
    ClearColumns(engine.report);
    engine.report.AddColumn(100, "DSN", 0);
    engine.report.AddColumn(100, "Description", 0);
    engine.report.Header(nullptr, "ODBC Data Source List", "%s", "");
    engine.report.EndSection();
}
