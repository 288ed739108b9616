// The SQLite ODBC driver registered for the tests only: an odbcinst.ini and an odbc.ini in a
// temporary directory that ODBCSYSINI and ODBCINI point at (set once per process, before any
// ODBC call, so the machine's own registrations never take part), and SQLite database files
// made with the sqlite3 shell.
#pragma once
#include <glob.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "support/support.h"

namespace odbctest {

constexpr const char* kDriverName = "Spoolmark Test SQLite3";
constexpr const char* kDataSourceName = "SpoolmarkInventory";
constexpr const char* kDataSourceDescription = "Spoolmark test inventory";

class OdbcSetup {
public:
    // The process-wide set-up, made on first use.
    static OdbcSetup& Get() {
        static OdbcSetup setup;
        return setup;
    }

    // Empty when the SQLite ODBC driver is not installed.
    const std::string& driverPath() const { return driverPath_; }
    const std::string& directory() const { return dir_.path(); }
    // The database file behind the test data source.
    std::string dataSourceDatabase() const { return dir_.file("datasource.db"); }

    // A database file made from SQL statements by the sqlite3 shell; "" (and a test failure)
    // when the shell refuses them.
    std::string Database(const std::string& name, const std::string& sql) const {
        const std::string path = dir_.file(name);
        std::remove(path.c_str());
        testsupport::RunOptions options;
        options.stdinText = sql;
        const testsupport::RunResult r = testsupport::run({"sqlite3", "-bail", path}, options);
        EXPECT_EQ(0, r.exitCode) << r.err;
        return r.exitCode == 0 ? path : std::string();
    }

    // A connection string for the registered driver and a database file.
    static std::string Connection(const std::string& database) {
        return std::string("DRIVER={") + kDriverName + "};Database=" + database;
    }

    // The variables a program started by a test needs to find the same registrations.
    std::map<std::string, std::string> Environment() const {
        return {{"ODBCSYSINI", dir_.path()}, {"ODBCINI", dir_.file("user-odbc.ini")}};
    }

private:
    OdbcSetup() {
        for (const char* pattern : {"/usr/lib/*/odbc/libsqlite3odbc.so", "/usr/lib/odbc/libsqlite3odbc.so",
                                    "/usr/lib64/libsqlite3odbc.so", "/usr/lib/*/libsqlite3odbc.so"}) {
            glob_t found{};
            if (glob(pattern, 0, nullptr, &found) == 0 && found.gl_pathc > 0) driverPath_ = found.gl_pathv[0];
            globfree(&found);
            if (!driverPath_.empty()) break;
        }
        testsupport::writeFile(dir_.file("odbcinst.ini"), std::string("[") + kDriverName +
                                                              "]\nDescription=SQLite3 driver for the tests\nDriver=" +
                                                              driverPath_ + "\nSetup=" + driverPath_ + "\n");
        testsupport::writeFile(dir_.file("odbc.ini"), std::string("[") + kDataSourceName + "]\nDescription=" +
                                                          kDataSourceDescription + "\nDriver=" + kDriverName +
                                                          "\nDatabase=" + dataSourceDatabase() + "\n");
        testsupport::writeFile(dir_.file("user-odbc.ini"), "");
        for (const auto& [name, value] : Environment()) setenv(name.c_str(), value.c_str(), 1);
    }

    testsupport::TempDir dir_;
    std::string driverPath_;
};

}  // namespace odbctest
