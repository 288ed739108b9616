// The behaviour of one output form of OBQReport. The report does the bookkeeping common to all
// forms (settings, hidden columns, row splitting, counters) and hands each step to its form.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "reports/report.h"
#include "runtime/cgi_answer.h"
#include "runtime/side_output.h"

class OBQReportForm {
public:
    explicit OBQReportForm(OBQReport& report) : report_(report) {}
    virtual ~OBQReportForm() = default;

    // First header, after the hidden columns are known: CGI headers, document preparation.
    virtual void SetUp() {}
    // A section heading; notes is empty when the header had none.
    virtual void Header(const OBQReport::PreHeader& preHeader, const std::string& title, const std::string& notes) {}
    // One row; its values are in report.values.
    virtual void Row() {}
    virtual void EndSection() {}
    virtual void Rule() { report_.ResetPage(); }
    virtual void GroupHeading(const char* text) {}
    // Writes what the form still holds.
    virtual void Close() {}

protected:
    OBQReport& report_;
};

std::unique_ptr<OBQReportForm> OBQReportForm_Dropped(OBQReport& report);
std::unique_ptr<OBQReportForm> OBQReportForm_Text(OBQReport& report);
std::unique_ptr<OBQReportForm> OBQReportForm_Csv(OBQReport& report);
std::unique_ptr<OBQReportForm> OBQReportForm_Html(OBQReport& report);
std::unique_ptr<OBQReportForm> OBQReportForm_Json(OBQReport& report);
std::unique_ptr<OBQReportForm> OBQReportForm_Pdf(OBQReport& report);
std::unique_ptr<OBQReportForm> OBQReportForm_Sheet(OBQReport& report);
std::unique_ptr<OBQReportForm> OBQReportForm_Xlsx(OBQReport& report);

// Rules the workbook forms share. A value of a numeric or count column that is a whole number is
// written as a number; anything else ("?", text) as text.
bool OBQReportSheet_NumberValue(std::string_view value, double& number);
// The title as the base of a sheet name ("[]:*?/\\" and controls as "_", no apostrophe at
// either end), and "<base> (<number>)" cut at a character to the 31 a sheet name may have.
std::string OBQReportSheet_NameBase(const std::string& title);
std::string OBQReportSheet_NumberedName(const std::string& base, unsigned number);
// The name cut, at a character, to the 31 characters a sheet name may have.
std::string OBQReportSheet_CutName(const std::string& name);

// Writes the CGI content-type lines of a text-like form to standard output (the report that
// gives the answer only).
void OBQReportForm_CgiContentType(OBQReport& report, const char* type);
// CGI mode: sends the finished document of `owner` (PDF, workbook) as the answer: its headers
// with the exact length, then its bytes. Nothing when the answer is not the report's to give
// (the run has answered with its failure); a document that could not be made is the report's
// failure, which the end of the run answers.
void OBQReportForm_SendCgiDocument(OBQReport& owner, const char* contentType, const std::string& path,
                                   std::string_view bytes);

// Where a form's library writes its own error lines: the log's stream while the report is a web
// answer (a line of text would spoil it), else the program's side output.
inline FILE* OBQReportForm_LibraryErrors() { return OBQCgiAnswer_Active() ? stderr : OBQSideOutput(); }
