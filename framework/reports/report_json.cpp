// JSON form: a root array with one object per header, written whole at Close.
#include <cjson/cJSON.h>

#include <cctype>
#include <cstdlib>

#include "reports/report_form.h"

namespace {

class JsonForm : public OBQReportForm {
public:
    using OBQReportForm::OBQReportForm;

    void SetUp() override {
        // Titles become member names: lower case, spaces as "-".
        for (OBQReportColumn& column : report_.columns)
            for (char& c : column.title) c = (c == ' ') ? '-' : char(tolower(static_cast<unsigned char>(c)));
        if (report_.flags & OBQRPTF_CGI) OBQReportForm_CgiContentType("application/json");
    }

    void Header(const OBQReport::PreHeader&, const std::string& title, const std::string&) override {
        cJSON* object = cJSON_CreateObject();
        cJSON_AddStringToObject(object, "title", title.c_str());
        cJSON_AddStringToObject(object, "creation_time", OBQReport_Time(report_.headerTime).c_str());
        if (report_.reportId != 0) cJSON_AddNumberToObject(object, "report_id", report_.reportId);
        report_.jsonRecords = cJSON_AddArrayToObject(object, "records");
        cJSON_AddItemToArray(report_.jsonRoot, object);
        report_.jsonReport = object;
    }

    void Row() override {
        if (!report_.jsonRecords) return;  // rows before any header have no place in the document
        cJSON* record = cJSON_CreateObject();
        for (unsigned i = 0; i < report_.columns.size(); ++i) {
            if (!report_.Visible(i)) continue;
            value_.assign(OBQReport_Trim(report_.Value(i)));
            // The titles live as long as the document and never change after set-up: no key copies.
            cJSON_AddItemToObjectCS(record, report_.columns[i].title.c_str(), cJSON_CreateString(value_.c_str()));
        }
        cJSON_AddItemToArray(report_.jsonRecords, record);
    }

    void Close() override {
        if (!report_.jsonRoot) return;
        char* text = cJSON_Print(report_.jsonRoot);
        if (!text) return;
        fputs(text, report_.output);
        fputs("\n", report_.output);
        cJSON_free(text);
    }

private:
    std::string value_;
};

}  // namespace

std::unique_ptr<OBQReportForm> OBQReportForm_Json(OBQReport& report) { return std::make_unique<JsonForm>(report); }
