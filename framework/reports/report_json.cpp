// JSON form: a root array with one object per header, written as it comes: a report object when
// its header is written, a record when its row is. The bytes are those of the whole document
// printed formatted (tab indents, as cJSON prints it), but nothing grows with the rows.
//
// A reader takes an output as one JSON document, so reports that are open at the same time on
// one output (a program's report and the reports of the framework parts it calls while it runs)
// share one root array: each adds its sections in the order of their headers, and the last of
// them to close ends the document. The sections are written in that order: the first one that is
// not finished (by its report's next header or Close) is written as it comes, a later one is held
// until all before it are finished. A report that never wrote a header has no part in it and
// writes nothing.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <list>
#include <map>
#include <utility>
#include <vector>

#include "reports/report_form.h"

namespace {

// Appends text as a JSON string: quotes, backslashes and control characters escaped, every other
// byte as it is. A text ends at its first NUL, as a C string does.
void AppendString(std::string& out, std::string_view text) {
    text = text.substr(0, text.find('\0'));
    out += '"';
    for (const char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 32) {
                    char escaped[8];
                    snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    out += escaped;
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
}

// One report object of the document, from its header to its end.
struct JsonSection {
    std::string held;       // its text while a section before it is not finished
    bool finished = false;  // its records array and object are closed
};

// The root array of the reports open on one output. Each piece of text is written by the report
// whose call completes it; after a failed write nothing more is written or held.
class JsonDocument {
public:
    JsonSection* Begin(OBQReport& by, std::string_view opening) {
        sections_.emplace_back();
        JsonSection* section = &sections_.back();
        Add(*section, by, begun_ ? ", " : "[");
        begun_ = true;
        Add(*section, by, opening);
        return section;
    }

    void Add(JsonSection& section, OBQReport& by, std::string_view text) {
        if (failed_) return;
        if (&section == &sections_.front())
            Emit(by, text);
        else
            section.held.append(text.data(), text.size());
    }

    void Finish(JsonSection& section, OBQReport& by) {
        Add(section, by, "]\n\t}");
        section.finished = true;
        // The sections that waited for it follow, up to the next one that is not finished.
        while (!sections_.empty() && sections_.front().finished) {
            sections_.pop_front();
            if (sections_.empty()) break;
            JsonSection& next = sections_.front();
            if (!next.held.empty()) Emit(by, next.held);
            std::string().swap(next.held);
        }
    }

    // Ends the document, once every section is finished.
    void End(OBQReport& by) {
        if (begun_ && sections_.empty()) Emit(by, "]\n");
    }

    bool failed() const { return failed_; }

private:
    void Emit(OBQReport& by, std::string_view text) {
        if (failed_ || by.Write(text)) return;
        failed_ = true;
        for (JsonSection& section : sections_) std::string().swap(section.held);
    }

    std::list<JsonSection> sections_;  // not yet written whole, in the order of their headers
    bool begun_ = false;                // the root array is open
    bool failed_ = false;
};

// The document of every output that has reports open on it. Reports are set up and closed on
// the main thread; a report's rows may be written on another thread while no other report of
// the document writes.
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
        for (unsigned i = 0; i < report_.columns.size(); ++i) {
            if (!report_.Visible(i)) continue;
            std::string member = "\t\t\t\t";
            AppendString(member, report_.columns[i].title);
            member += ":\t";
            members_.emplace_back(i, std::move(member));
        }
        std::weak_ptr<JsonDocument>& open = OpenDocuments()[report_.output];
        document_ = open.lock();
        if (!document_) {
            document_ = std::make_shared<JsonDocument>();
            open = document_;
            if (report_.flags & OBQRPTF_CGI) OBQReportForm_CgiContentType(report_, "application/json");
        }
        output_ = report_.output;
    }

    void Header(const OBQReport::PreHeader&, const std::string& title, const std::string&) override {
        if (!document_) return;
        if (section_) document_->Finish(*section_, report_);
        std::string opening = "{\n\t\t\"title\":\t";
        AppendString(opening, title);
        opening += ",\n\t\t\"creation_time\":\t";
        AppendString(opening, OBQReport_Time(report_.headerTime));
        opening += ",\n";
        if (report_.reportId != 0) opening += "\t\t\"report_id\":\t" + std::to_string(report_.reportId) + ",\n";
        opening += "\t\t\"records\":\t[";
        section_ = document_->Begin(report_, opening);
        records_ = 0;
    }

    void Row() override {
        if (!section_) return;  // rows before any header have no place in the document
        record_.assign(records_++ ? ", {\n" : "{\n");
        for (size_t m = 0; m < members_.size(); ++m) {
            record_ += members_[m].second;
            AppendString(record_, OBQReport_Trim(report_.Value(members_[m].first)));
            record_ += m + 1 < members_.size() ? ",\n" : "\n";
        }
        record_ += "\t\t\t}";
        document_->Add(*section_, report_, record_);
    }

    void Close() override {
        if (!document_) return;  // no header: no document
        // Output of this report that another report failed to write is this report's failure too.
        const bool lost = section_ && document_->failed();
        Leave();
        if (lost) report_.FailTold();
    }

private:
    // Finishes this report's section and gives up its share of the document; the last report of
    // the document ends it.
    void Leave() {
        if (!document_) return;
        if (section_) document_->Finish(*section_, report_);
        section_ = nullptr;
        if (document_.use_count() == 1) document_->End(report_);
        document_.reset();
        auto& documents = OpenDocuments();
        auto open = documents.find(output_);
        if (open != documents.end() && open->second.expired()) documents.erase(open);
    }

    std::shared_ptr<JsonDocument> document_;
    JsonSection* section_ = nullptr;  // of the current header
    FILE* output_ = nullptr;
    std::vector<std::pair<unsigned, std::string>> members_;  // visible columns: index, "\t\t\t\t\"name\":\t"
    size_t records_ = 0;      // in the current section
    std::string record_;      // reused for every row
};

}  // namespace

std::unique_ptr<OBQReportForm> OBQReportForm_Json(OBQReport& report) { return std::make_unique<JsonForm>(report); }
