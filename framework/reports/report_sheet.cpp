// Spreadsheet form (being written): for now the workbook state only.
#include "reports/report_form.h"

struct OBQReportSheet {
    std::string outputPath;
};

std::shared_ptr<OBQReportSheet> OBQReportSheet_New() { return std::make_shared<OBQReportSheet>(); }

std::unique_ptr<OBQReportForm> OBQReportForm_Sheet(OBQReport& report) { return OBQReportForm_Dropped(report); }
