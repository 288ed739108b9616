// JSON form: a root array with one object per header, written whole at Close.
//
// A reader takes an output as one JSON document, so reports that are open at the same time on
// one output (a program's report and the reports of the framework parts it calls while it runs)
// share one root array: each adds its sections in the order of their headers, and the last of
// them to close writes the document. A report that never wrote a header has no part in it and
// writes nothing.
#include <cjson/cJSON.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "reports/report_form.h"

namespace {

// The root array of the reports open on one output.
struct JsonDocument {
    explicit JsonDocument(cJSON* root) : root(root) {}
    ~JsonDocument() { cJSON_Delete(root); }
    JsonDocument(const JsonDocument&) = delete;
    JsonDocument& operator=(const JsonDocument&) = delete;
    cJSON* root;
};

// The document of every output that has reports open on it (main thread only: reports are set
// up and closed there).
std::map<FILE*, std::weak_ptr<JsonDocument>>& OpenDocuments() {
    static std::map<FILE*, std::weak_ptr<JsonDocument>> documents;
    return documents;
}

class JsonForm : public OBQReportForm {
public:
    using OBQReportForm::OBQReportForm;
    ~JsonForm() override { Leave(); }

    void SetUp() override {
        // Titles become member names: lower case, spaces as "-".
        for (OBQReportColumn& column : report_.columns)
            for (char& c : column.title) c = (c == ' ') ? '-' : char(tolower(static_cast<unsigned char>(c)));
        std::weak_ptr<JsonDocument>& open = OpenDocuments()[report_.output];
        document_ = open.lock();
        if (document_) {
            // Another report's document takes this report's sections.
            cJSON_Delete(report_.jsonRoot);
        } else {
            document_ = std::make_shared<JsonDocument>(report_.jsonRoot);
            open = document_;
            if (report_.flags & OBQRPTF_CGI) OBQReportForm_CgiContentType(report_, "application/json");
        }
        report_.jsonRoot = document_->root;  // the document owns it from now on
        output_ = report_.output;
    }

    void Header(const OBQReport::PreHeader&, const std::string& title, const std::string&) override {
        if (!report_.jsonRoot) return;
        cJSON* object = cJSON_CreateObject();
        cJSON_AddStringToObject(object, "title", title.c_str());
        cJSON_AddStringToObject(object, "creation_time", OBQReport_Time(report_.headerTime).c_str());
        if (report_.reportId != 0) cJSON_AddNumberToObject(object, "report_id", report_.reportId);
        report_.jsonRecords = cJSON_AddArrayToObject(object, "records");
        cJSON_AddItemToArray(report_.jsonRoot, object);
        report_.jsonReport = object;
        sections_.push_back(object);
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
        if (!document_) return;  // no header: no document
        if (document_.use_count() == 1) {
            char* text = cJSON_Print(document_->root);
            if (text) {
                report_.Write(text);
                report_.Write("\n");
                cJSON_free(text);
            } else {
                report_.Fail(output_ == stdout ? "standard output" : "the report output", "out of memory");
            }
        }
        Leave();
    }

private:
    // Gives up this report's share of the document; the document goes with its last report.
    void Leave() {
        if (!document_) return;
        if (document_.use_count() > 1) KeepKeys();
        report_.jsonRoot = report_.jsonReport = report_.jsonRecords = nullptr;
        sections_.clear();
        document_.reset();
        auto& documents = OpenDocuments();
        auto open = documents.find(output_);
        if (open != documents.end() && open->second.expired()) documents.erase(open);
    }

    // The document outlives this report: its records get copies of the member names, which
    // were the column titles until now.
    void KeepKeys() {
        for (cJSON* section : sections_) {
            cJSON* records = cJSON_GetObjectItemCaseSensitive(section, "records");
            cJSON* record = nullptr;
            cJSON_ArrayForEach(record, records) {
                for (cJSON* member = record->child, *next = nullptr; member; member = next) {
                    next = member->next;
                    if (!(member->type & cJSON_StringIsConst) || !member->string) continue;
                    const size_t size = strlen(member->string) + 1;
                    char* copy = static_cast<char*>(cJSON_malloc(size));
                    if (!copy) {
                        // Out of memory: the value goes rather than keep a name that goes away.
                        cJSON_Delete(cJSON_DetachItemViaPointer(record, member));
                        continue;
                    }
                    memcpy(copy, member->string, size);
                    member->string = copy;
                    member->type &= ~cJSON_StringIsConst;
                }
            }
        }
    }

    std::shared_ptr<JsonDocument> document_;
    std::vector<cJSON*> sections_;  // the objects of this report's headers
    FILE* output_ = nullptr;
    std::string value_;
};

}  // namespace

std::unique_ptr<OBQReportForm> OBQReportForm_Json(OBQReport& report) { return std::make_unique<JsonForm>(report); }
