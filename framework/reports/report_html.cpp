// HTML form: a heading table and one table per section, values escaped.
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

class HtmlForm : public OBQReportForm {
public:
    using OBQReportForm::OBQReportForm;

    void SetUp() override {
        if (report_.flags & OBQRPTF_CGI) OBQReportForm_CgiContentType(report_, "text/html");
        report_.Write("<html><body>");
    }

    void Header(const OBQReport::PreHeader&, const std::string& title, const std::string& notes) override {
        OBQReport& out = report_;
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

    void Row() override {
        line_ = "<tr>";
        for (unsigned i = 0; i < report_.columns.size(); ++i) {
            if (!report_.Visible(i)) continue;
            line_ += (report_.columns[i].flags & OBQCOL_RIGHT) ? "<td align=\"right\">" : "<td>";
            line_ += "<tt>";
            AppendEscaped(line_, OBQReport_Trim(report_.Value(i)), kMaxEscaped);
            line_ += "</tt></td>";
        }
        line_ += "</tr>";
        report_.Write(line_);
    }

    void EndSection() override { report_.Write("</table><p></p>"); }

    void Close() override {
        if (report_.flags & OBQRPTF_SETUP) report_.Write("</body></html>");
    }

private:
    std::string line_;
};

}  // namespace

std::unique_ptr<OBQReportForm> OBQReportForm_Html(OBQReport& report) { return std::make_unique<HtmlForm>(report); }
