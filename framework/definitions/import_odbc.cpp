// The import engine's ODBC source: the rows of a query take the place of the text records, each
// EXTRACT reading its query column, and ADDTRANSLATIONFROMSQL loads translation pairs from a
// table while the definition is read.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "definitions/import.h"
#include "definitions/import_odbc_session.h"
#include "runtime/program.h"

namespace {

bool Applies(const OBQImport& engine, const OBQImportItem& item, bool body) {
    if (item.type != OBQITEM_FIELD || (item.flags & OBQITEMF_LITERAL)) return false;
    return (item.headerIndex == 0 && body) || item.headerIndex == engine.pageIndex;
}

// One column of the current row as character text, at most width - 1 characters. A NULL, or a
// column that cannot be read (reported), gives an empty text: a value never carries over from
// the row before.
std::string ReadColumn(const OBQImport& engine, SQLHSTMT statement, SQLUSMALLINT column, size_t width,
                       std::vector<char>& buffer) {
    if (width == 0) return std::string();  // room for the terminator only
    buffer.assign(width, '\0');
    SQLLEN indicator = 0;
    const SQLRETURN rc =
        SQLGetData(statement, column, SQL_C_CHAR, buffer.data(), static_cast<SQLLEN>(width), &indicator);
    if (!SQL_SUCCEEDED(rc)) {
        OBQOdbc_Report(engine, "SQLGetData Failed", SQL_HANDLE_STMT, statement);
        return std::string();
    }
    if (indicator == SQL_NULL_DATA) return std::string();
    return std::string(buffer.data(), strnlen(buffer.data(), width - 1));
}

// Fills the row's fields. Every column is read once, as wide as the widest EXTRACT of it, and in
// ascending column order: drivers hand a column's data out only once and may not go back to an
// earlier column, yet several fields may take the same column.
void ExtractRow(OBQImport& engine, SQLHSTMT statement, std::vector<char>& buffer) {
    const bool body = engine.pageIndex > engine.headerCount;
    std::vector<std::pair<uint16_t, size_t>> columns;  // column, widest length
    for (const OBQImportItem& item : engine.items) {
        if (!Applies(engine, item, body)) continue;
        auto found = std::find_if(columns.begin(), columns.end(), [&](const auto& c) { return c.first == item.offset; });
        if (found == columns.end()) columns.emplace_back(item.offset, item.length);
        else found->second = std::max(found->second, item.length);
    }
    if (columns.empty()) return;
    std::sort(columns.begin(), columns.end());
    std::vector<std::string> texts;
    texts.reserve(columns.size());
    for (const auto& column : columns) texts.push_back(ReadColumn(engine, statement, column.first, column.second, buffer));
    for (OBQImportItem& item : engine.items) {
        if (!Applies(engine, item, body)) continue;
        const size_t at = static_cast<size_t>(
            std::lower_bound(columns.begin(), columns.end(), std::make_pair(item.offset, size_t(0))) - columns.begin());
        const std::string& text = texts[at];
        // The call's buffer holds length - 1 characters and the terminator.
        item.text.assign(text, 0, std::min(text.size(), item.length > 0 ? item.length - 1 : 0));
        engine.CleanValue(item, item.text);
    }
}

}  // namespace

int OBQImport_OdbcRun(OBQImport& engine) {
    if (engine.query.empty()) {
        engine.Log(OBQ_ERROR, "No SQL query to read: use SetSQL to give the query after SetODBC");
        return OBQIMP_INPUT_FAILED;
    }
    OBQOdbcSession session(engine);
    if (!session.Open(engine.connection, engine.query)) return OBQIMP_INPUT_FAILED;
    const SQLHSTMT statement = session.statement();

    engine.pageIndex = 0;
    engine.recordIndex = 0;
    uint64_t rowCounter = 0;
    int continueValue = 1;
    std::vector<char> buffer;
    SQLRETURN rc = SQL_SUCCESS;
    while (continueValue != 0) {
        rc = SQLFetch(statement);
        if (!SQL_SUCCEEDED(rc)) break;
        ++engine.pageIndex;
        ++engine.recordIndex;
        ExtractRow(engine, statement, buffer);
        engine.Translate();
        ++engine.processedCount;
        if (!engine.Excluded(rowCounter)) {
            const int result = engine.recordCallback ? engine.recordCallback(engine) : 1;
            if (result < continueValue) continueValue = result;
        }
        ++rowCounter;
    }
    if (continueValue != 0 && rc != SQL_NO_DATA) {
        // A query that fails part way has not delivered the whole input: not a success.
        OBQOdbc_Report(engine, "SQL Error", SQL_HANDLE_STMT, statement);
        return OBQIMP_INPUT_FAILED;
    }
    return OBQIMP_OK;
}

int OBQImport_OdbcLoadTranslations(OBQImport& engine, OBQImportField& field, const char* query) {
    OBQOdbcSession session(engine);
    if (!session.Open(engine.connection, query ? query : "")) return OBQDEF_BAD_COUNT;
    const SQLHSTMT statement = session.statement();
    engine.Log(OBQ_EVENT, "Loading AddTranslation table from ODBC connection. Key(%s)", field.name);
    constexpr size_t kWidth = 256;  // 255 characters and the terminator
    std::vector<char> buffer;
    unsigned rows = 0;
    SQLRETURN rc;
    while (SQL_SUCCEEDED(rc = SQLFetch(statement))) {
        ++rows;
        const std::string pattern = ReadColumn(engine, statement, 1, kWidth, buffer);
        const std::string newValue = ReadColumn(engine, statement, 2, kWidth, buffer);
        if (pattern.empty() || newValue.empty()) {
            engine.Log(OBQ_WARNING, "Skipping row %u as one of the two values is NULL", rows);
            continue;
        }
        field.translations.push_back(OBQImportTranslation{pattern, newValue, nullptr});
        engine.Log(OBQ_NORMAL, "Loaded AddTranslation pair: Old(%s) New(%s)", pattern.c_str(), newValue.c_str());
    }
    if (rc != SQL_NO_DATA) {
        // Pairs missing from a table that failed part way would translate silently wrong.
        OBQOdbc_Report(engine, "SQL Error", SQL_HANDLE_STMT, statement);
        return OBQDEF_BAD_COUNT;
    }
    engine.Log(OBQ_EVENT, "Loaded %u AddTranslation pairs", rows);
    return OBQDEF_OK;
}
