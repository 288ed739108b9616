// One query against a data source through the ODBC driver manager: the environment, the
// connection and the statement of a run or of one ADDTRANSLATIONFROMSQL directive. Nothing stays
// open between them; the handles are freed in reverse order on every path.
#pragma once
#include <sql.h>
#include <sqlext.h>

#include <string>

class OBQImport;

// Logs `message` at severity 0, then the handle's first diagnostic record at severity 1 as
// "SQL Message: %s"; nothing more when the handle has none.
void OBQOdbc_Report(const OBQImport& engine, const char* message, SQLSMALLINT handleType, SQLHANDLE handle);

// An ODBC handle that frees itself.
class OBQOdbcHandle {
public:
    OBQOdbcHandle() = default;
    ~OBQOdbcHandle() { Free(); }
    OBQOdbcHandle(const OBQOdbcHandle&) = delete;
    OBQOdbcHandle& operator=(const OBQOdbcHandle&) = delete;

    // Allocates a handle of that type under parent; false when the driver manager refuses.
    bool Allocate(SQLSMALLINT type, SQLHANDLE parent);
    void Free();
    SQLHANDLE get() const { return handle_; }
    explicit operator bool() const { return handle_ != SQL_NULL_HANDLE; }

private:
    SQLSMALLINT type_ = 0;
    SQLHANDLE handle_ = SQL_NULL_HANDLE;
};

// An environment set to ODBC 3 behaviour; empty when it cannot be had.
bool OBQOdbc_AllocateEnvironment(OBQOdbcHandle& environment);

class OBQOdbcSession {
public:
    explicit OBQOdbcSession(const OBQImport& engine) : engine_(engine) {}
    ~OBQOdbcSession() { Close(); }
    OBQOdbcSession(const OBQOdbcSession&) = delete;
    OBQOdbcSession& operator=(const OBQOdbcSession&) = delete;

    // Connects with the connection string (no prompting, 5-second login timeout) and executes
    // the query. false after "ODBC Connection Failed" or "SQL Error" with the driver's
    // diagnostics; allocation failures say nothing.
    bool Open(const std::string& connection, const std::string& query);
    void Close();
    SQLHSTMT statement() const { return statement_.get(); }

private:
    const OBQImport& engine_;
    OBQOdbcHandle environment_;
    OBQOdbcHandle connection_;
    OBQOdbcHandle statement_;
    bool connected_ = false;
};
