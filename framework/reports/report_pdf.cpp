// PDF form (being written): for now the document state only.
#include "reports/report_form.h"

struct OBQReportPdf {
    int orientation = 0;
    int pageSize = 0;
    std::string outputPath;
    std::string logoPath;
};

std::shared_ptr<OBQReportPdf> OBQReportPdf_New() { return std::make_shared<OBQReportPdf>(); }

std::unique_ptr<OBQReportForm> OBQReportForm_Pdf(OBQReport& report) { return OBQReportForm_Dropped(report); }

void OBQReport::SetOrientation(int value) { pdf->orientation = value; }
void OBQReport::SetPageSize(int value) { pdf->pageSize = value; }
void OBQReport::SetPdfPath(const char* path) { pdf->outputPath = path ? path : ""; }
int OBQReport::SetPdfLogo(const char* path) { pdf->logoPath = path ? path : ""; return 0; }
