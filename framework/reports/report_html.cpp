// HTML form: a heading table and one table per section, values escaped.
#include <algorithm>
#include <cstring>

#include "reports/report_form.h"

namespace {

// Escaped text is cut once it reaches this many bytes.
constexpr size_t kMaxEscaped = 505;

void AppendEscaped(std::string& out, std::string_view text, size_t limit = std::string::npos) {
    const size_t start = out.size();
    for (char c : text) {
        if (out.size() - start >= limit) break;
        switch (c) {
            case '"': out += "&quot;"; break;
            case '&': out += "&amp;"; break;
            case '\'': out += "&apos;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
}

std::string Escaped(std::string_view text) {
    std::string out;
    AppendEscaped(out, text);
    return out;
}

// The entity of each character that has one; empty for the others.
struct Entities {
    const char* text[256] = {};
    unsigned char size[256] = {};
    constexpr Entities() {
        Set('"', "&quot;", 6);
        Set('&', "&amp;", 5);
        Set('\'', "&apos;", 6);
        Set('<', "&lt;", 4);
        Set('>', "&gt;", 4);
    }
    constexpr void Set(char c, const char* entity, unsigned char length) {
        text[static_cast<unsigned char>(c)] = entity;
        size[static_cast<unsigned char>(c)] = length;
    }
};
constexpr Entities kEntities;

char* Put(char* out, std::string_view text) {
    memcpy(out, text.data(), text.size());
    return out + text.size();
}

// What AppendEscaped appends, written at out (room for six bytes a character); returns the end.
// Runs of characters without an entity are copied whole.
char* PutEscaped(char* out, std::string_view text, size_t limit) {
    char* const start = out;
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        const char* run = p;
        while (run < end && kEntities.size[static_cast<unsigned char>(*run)] == 0) ++run;
        if (run > p) {
            const size_t written = size_t(out - start);
            if (written >= limit) break;
            const size_t n = std::min(size_t(run - p), limit - written);
            memcpy(out, p, n);
            out += n;
            if (n < size_t(run - p)) break;
            p = run;
            continue;
        }
        if (size_t(out - start) >= limit) break;
        const unsigned char c = static_cast<unsigned char>(*p++);
        memcpy(out, kEntities.text[c], kEntities.size[c]);
        out += kEntities.size[c];
    }
    return out;
}

class HtmlForm : public OBQReportForm {
public:
    using OBQReportForm::OBQReportForm;

    void SetUp() override {
        if (!(report_.flags & OBQRPTF_CGI)) {
            report_.Write("<html><body>");
            return;
        }
        // In CGI mode a browser gets one whole document: the report that gives the answer opens
        // it (with its title, at the header), the reports that join it add their tables.
        OBQReportForm_CgiContentType(report_, "text/html");
        startDocument_ = report_.cgiPart == OBQCgiPart::kOwner;
    }

    void Header(const OBQReport::PreHeader&, const std::string& title, const std::string& notes) override {
        OBQReport& out = report_;
        if (startDocument_) {
            startDocument_ = false;
            out.Write("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>");
            out.Write(Escaped(title));
            out.Write("</title></head><body>");
        }
        std::string cell;
        if (!report_.htmlLogo.empty())
            cell = "<img src=\"" + Escaped(report_.htmlLogo) +
                   "\" alt=\"Report Logo\" style=\"width:237px;height:59px;border:0;\">";
        else
            cell = "<h1>Report</h1>";
        out.Print("<table width=\"100%%\"><tr><td width=\"20%%\" bgcolor=\"#ffffff\">%s</td><td width=\"80%%\" "
                  "bgcolor=\"#0A4169\"><font size=\"6\" color=\"#fff\">&nbsp; %s</td>",
                  cell.c_str(), Escaped(title).c_str());
        out.Print("<tr><td width = \"20%%\" bgcolor=\"#ffffff\"></td><td width = \"80%%\" bgcolor=\"#ffffff\">"
                  "Production Time: %s</td>",
                  OBQReport_Time(report_.headerTime).c_str());
        if (!notes.empty()) {
            out.Write("</tr><tr>\n<td width=\"20%\" bgcolor=\"#ffffff\"></td><td width=\"80%\" bgcolor=\"#ffffff\">"
                      "Report Notes: ");
            out.Write(Escaped(notes));
            out.Write("</td></tr>");
        }
        out.Write("</tr></table>");
        out.Write("<table><tr bgcolor=\"#EEEEEE\">");
        for (unsigned i = 0; i < report_.columns.size(); ++i)
            if (report_.Visible(i)) out.Print("<th>%s</th>", Escaped(report_.columns[i].title).c_str());
        out.Write("</tr>");
    }

    // The line is put together in a buffer sized once for the longest row: the values of a row
    // hold at most kMaxRowText characters, each of which may become an entity of six.
    void Row() override {
        static constexpr std::string_view kOpen = "<tr>", kClose = "</tr>", kLeft = "<td><tt>",
                                          kRight = "<td align=\"right\"><tt>", kEnd = "</tt></td>";
        if (line_.empty())
            line_.resize(kOpen.size() + kClose.size() + 6 * OBQReport::kMaxRowText +
                         OBQReport::kMaxColumns * (kRight.size() + kEnd.size()));
        char* const start = &line_[0];
        char* out = Put(start, kOpen);
        const unsigned count = unsigned(report_.columns.size());
        for (unsigned i = 0; i < count; ++i) {
            const OBQReportColumn& column = report_.columns[i];
            if (column.flags & OBQCOL_HIDDEN) continue;
            out = Put(out, (column.flags & OBQCOL_RIGHT) ? kRight : kLeft);
            out = PutEscaped(out, OBQReport_Trim(report_.Value(i)), kMaxEscaped);
            out = Put(out, kEnd);
        }
        out = Put(out, kClose);
        report_.Write(std::string_view(start, size_t(out - start)));
    }

    void EndSection() override { report_.Write("</table><p></p>"); }

    void Close() override {
        if (!(report_.flags & OBQRPTF_SETUP)) return;
        // In CGI mode the last report of the answer's body ends the document.
        if (!(report_.flags & OBQRPTF_CGI) || report_.cgiEndsBody) report_.Write("</body></html>");
    }

private:
    std::string line_;
    bool startDocument_ = false;
};

}  // namespace

std::unique_ptr<OBQReportForm> OBQReportForm_Html(OBQReport& report) { return std::make_unique<HtmlForm>(report); }
