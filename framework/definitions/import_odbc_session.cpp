/*
 * Runs one ODBC query: an environment set to ODBC 3, a connection made from a connection string,
 * and a statement that executes the query, each handle allocated under the one before it.
 * OBQOdbcHandle forgets its handle once freed, so Free may run twice, and Allocate frees whatever
 * it held first. Close undoes Open in reverse order (statement, disconnect, connection,
 * environment), and Open calls Close first, so a session can be opened again. Failures are logged
 * through OBQOdbc_Report with the handle's first diagnostic record.
 */
#include "definitions/import_odbc_session.h"

#include "definitions/import.h"
#include "runtime/program.h"

void OBQOdbc_Report(const OBQImport& engine, const char* message, SQLSMALLINT handleType, SQLHANDLE handle) {
    engine.Log(OBQ_ERROR, "%s", message);
    if (handle == SQL_NULL_HANDLE) return;
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLCHAR text[512] = {};
    SQLSMALLINT length = 0;
    // Only the first diagnostic record is read; a longer message is cut to fit the 512-byte buffer
    // and still logged, because SQL_SUCCEEDED accepts the truncation warning.
    const SQLRETURN rc = SQLGetDiagRec(handleType, handle, 1, state, &native, text, SQLSMALLINT(sizeof text), &length);
    if (SQL_SUCCEEDED(rc)) engine.Log(OBQ_WARNING, "SQL Message: %s", reinterpret_cast<const char*>(text));
}

bool OBQOdbcHandle::Allocate(SQLSMALLINT type, SQLHANDLE parent) {
    Free();
    SQLHANDLE handle = SQL_NULL_HANDLE;
    if (!SQL_SUCCEEDED(SQLAllocHandle(type, parent, &handle))) return false;
    // The type and handle are kept only after success, so a failed allocation leaves the object
    // empty and Free does nothing.
    type_ = type;
    handle_ = handle;
    return true;
}

void OBQOdbcHandle::Free() {
    if (handle_ == SQL_NULL_HANDLE) return;
    SQLFreeHandle(type_, handle_);
    handle_ = SQL_NULL_HANDLE;
}

bool OBQOdbc_AllocateEnvironment(OBQOdbcHandle& environment) {
    if (!environment.Allocate(SQL_HANDLE_ENV, SQL_NULL_HANDLE)) return false;
    if (SQL_SUCCEEDED(SQLSetEnvAttr(environment.get(), SQL_ATTR_ODBC_VERSION,
                                    reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0)))
        return true;
    environment.Free();
    return false;
}

bool OBQOdbcSession::Open(const std::string& connection, const std::string& query) {
    Close();
    if (!OBQOdbc_AllocateEnvironment(environment_)) return false;
    if (!connection_.Allocate(SQL_HANDLE_DBC, environment_.get())) return false;
    // A data source that does not answer must not hold the run up for long.
    SQLSetConnectAttr(connection_.get(), SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(5), 0);
    std::string text = connection;  // the driver manager takes non-const text
    SQLRETURN rc = SQLDriverConnect(connection_.get(), nullptr, reinterpret_cast<SQLCHAR*>(&text[0]), SQL_NTS,
                                    nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
        OBQOdbc_Report(engine_, "ODBC Connection Failed", SQL_HANDLE_DBC, connection_.get());
        return false;
    }
    // Set only after a successful connect, so Close calls SQLDisconnect just for a live
    // connection; a failed connect only frees the handle.
    connected_ = true;
    if (!statement_.Allocate(SQL_HANDLE_STMT, connection_.get())) return false;
    std::string sql = query;
    rc = SQLExecDirect(statement_.get(), reinterpret_cast<SQLCHAR*>(&sql[0]), SQL_NTS);
    if (!SQL_SUCCEEDED(rc)) {
        OBQOdbc_Report(engine_, "SQL Error", SQL_HANDLE_STMT, statement_.get());
        return false;
    }
    return true;
}

void OBQOdbcSession::Close() {
    // The order matters: the statement goes before its connection, and the connection is
    // disconnected before its handle is freed.
    statement_.Free();
    if (connected_) SQLDisconnect(connection_.get());
    connected_ = false;
    connection_.Free();
    environment_.Free();
}
