# PDF reports: libharu draws the pages, qrcodegen makes the code printed on each of them.
# .xlsx reports: libxlsxwriter writes the workbook.
find_path(HPDF_INCLUDE_DIR hpdf.h REQUIRED)
find_library(HPDF_LIBRARY NAMES hpdf REQUIRED)
pkg_check_modules(QRCODEGEN REQUIRED IMPORTED_TARGET qrcodegen)
pkg_check_modules(XLSXWRITER REQUIRED IMPORTED_TARGET xlsxwriter)
target_include_directories(spoolmark_reports PRIVATE ${HPDF_INCLUDE_DIR})
target_link_libraries(spoolmark_reports PRIVATE ${HPDF_LIBRARY} PkgConfig::QRCODEGEN PkgConfig::XLSXWRITER)
