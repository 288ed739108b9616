# The import engine reads rows and translation pairs through an ODBC 3 driver manager (unixODBC).
pkg_check_modules(ODBC REQUIRED IMPORTED_TARGET odbc)
target_link_libraries(spoolmark_definitions PUBLIC PkgConfig::ODBC)
