// PDF form: a paged document drawn with libharu, saved at Close of the master report.
//
// Page layout (points, origin bottom left): logo and coloured title band at the top, notes and
// production time below it, a grey column-heading band, striped rows, a footer rule with the report
// ID, the notice and the page number, and a QR code "page;title;production time" at the top right.
#include <hpdf.h>
#include <qrcodegen.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "reports/report_form.h"
#include "runtime/side_output.h"

namespace {
constexpr const char* kAuthor = "Spoolmark";
constexpr const char* kNotice = "Spoolmark tape management - confidential";
constexpr size_t kMaxPath = 260;
constexpr const char* kDefaultFonts[3] = {"Helvetica-Bold", "Helvetica", "Courier"};
}  // namespace

struct OBQReportPdf {
    HPDF_Doc document = nullptr;
    HPDF_Page page = nullptr;
    HPDF_Outline titleOutline = nullptr;
    HPDF_Image logo = nullptr;
    float logoWidth = 158, logoHeight = 39;
    float topMargin = 30, bottomMargin = 30;
    float leftMargin = 10, rightMargin = 10;
    float rowHeight = 12;
    float bandWidth = 0, bandStart = 0;
    HPDF_Font titleFont = nullptr, bodyFont = nullptr, fixedFont = nullptr;
    float unit = 1;
    float firstRow = 0;
    std::string logoPath;
    std::string outputPath;
    float widthFactor = 1.0f;
    uint32_t flags = 0;  // 0x1 images set up, 0x2 title bookmark pending, 0x4 notes bookmark pending
    int orientation = HPDF_PAGE_PORTRAIT;
    int pageSize = HPDF_PAGE_SIZE_LETTER;
    float heading[3] = {0, 0, 0.5f};
    bool hasBookmarkTitle = false;
    std::string bookmarkTitle;  // the title of the last title bookmark

    OBQReportPdf() = default;
    OBQReportPdf(const OBQReportPdf&) = delete;
    OBQReportPdf& operator=(const OBQReportPdf&) = delete;
    ~OBQReportPdf() {
        if (document) HPDF_Free(document);
    }
};

std::shared_ptr<OBQReportPdf> OBQReportPdf_New() { return std::make_shared<OBQReportPdf>(); }

void OBQReport::SetOrientation(int value) { pdf->orientation = value; }
void OBQReport::SetPageSize(int value) { pdf->pageSize = value; }
void OBQReport::SetPdfPath(const char* path) { pdf->outputPath.assign(path ? path : "", path ? strnlen(path, kMaxPath) : 0); }

int OBQReport::SetPdfLogo(const char* path) {
    struct stat status;
    if (!path || stat(path, &status) != 0) return path ? errno : EINVAL;
    if (!S_ISREG(status.st_mode)) return EINVAL;
    pdf->logoPath.assign(path, strnlen(path, kMaxPath));
    return 0;
}

namespace {

void HPDF_STDCALL PdfError(HPDF_STATUS errorNumber, HPDF_STATUS detailNumber, void*) {
    // In CGI mode standard output is the answer, which a line of text would spoil: the line goes
    // to the log's stream, the web server's error log.
    fprintf(OBQCgiAnswer_Active() ? stderr : OBQSideOutput(), "Error PDF Object: error_no=%04X, detail_no=%u\n", unsigned(errorNumber), unsigned(detailNumber));
}

int NamedValue(const char* value, const std::pair<const char*, int>* names, size_t count, int fallback) {
    for (size_t i = 0; i < count; ++i)
        if (strcasecmp(value, names[i].first) == 0) return names[i].second;
    return fallback;
}

constexpr std::pair<const char*, int> kOrientations[] = {{"portrait", HPDF_PAGE_PORTRAIT},
                                                         {"landscape", HPDF_PAGE_LANDSCAPE}};
constexpr std::pair<const char*, int> kPageSizes[] = {
    {"letter", HPDF_PAGE_SIZE_LETTER}, {"legal", HPDF_PAGE_SIZE_LEGAL}, {"A3", HPDF_PAGE_SIZE_A3},
    {"A4", HPDF_PAGE_SIZE_A4},         {"A5", HPDF_PAGE_SIZE_A5},       {"B4", HPDF_PAGE_SIZE_B4},
    {"B5", HPDF_PAGE_SIZE_B5},         {"executive", HPDF_PAGE_SIZE_EXECUTIVE}};

bool ParseColour(const char* text, float rgb[3]) {
    if (strlen(text) != 6) return false;
    for (int i = 0; i < 6; ++i)
        if (!isxdigit(static_cast<unsigned char>(text[i]))) return false;
    unsigned r, g, b;
    if (sscanf(text, "%02x%02x%02x", &r, &g, &b) != 3) return false;
    rgb[0] = r / 255.0f;
    rgb[1] = g / 255.0f;
    rgb[2] = b / 255.0f;
    return true;
}

// The font named by a setting: a name containing "." is a Type 1 metrics (AFM) file whose glyph
// data file is named by the setting "<name>.PFM"; anything else a standard font.
HPDF_Font LoadFont(HPDF_Doc document, const char* variable, const char* fallback) {
    const char* value = getenv(variable);
    std::string name = value ? value : fallback;
    HPDF_Font font = nullptr;
    if (name.find('.') != std::string::npos) {
        const char* data = getenv((name + ".PFM").c_str());
        if (const char* loaded = HPDF_LoadType1FontFromFile(document, name.c_str(), data))
            font = HPDF_GetFont(document, loaded, nullptr);
    } else {
        font = HPDF_GetFont(document, name.c_str(), nullptr);
    }
    if (!font) {
        HPDF_ResetError(document);
        font = HPDF_GetFont(document, fallback, nullptr);
    }
    return font;
}

std::string PlainTime(time_t value, const char* pattern) {
    if (value == 0) return "Not-Set";
    return OBQReport_Time(value, pattern);
}

class PdfForm : public OBQReportForm {
public:
    using OBQReportForm::OBQReportForm;

    void SetUp() override {
        OBQReport* master = report_.master ? report_.master : &report_;
        if (master != &report_) {
            report_.pdf = master->pdf;
            report_.flags |= OBQRPTF_PDFBORROWED;
            if (report_.pdf->document) return;
            Prepare(*master);  // the master has not written its first header yet
            return;
        }
        Prepare(report_);
    }

    void Header(const OBQReport::PreHeader&, const std::string& title, const std::string& notes) override {
        OBQReportPdf& state = *report_.pdf;
        if (!state.hasBookmarkTitle || state.bookmarkTitle != title) {
            state.flags |= 0x2;
            state.bookmarkTitle = title;
            state.hasBookmarkTitle = true;
        }
        if (!notes.empty()) state.flags |= 0x4;
        sectionRows_ = 0;
    }

    void Row() override {
        OBQReport& master = Master();
        if (&master != &report_) ++master.rows;
        ++sectionRows_;
        if (master.rowInPage == 0) NewPage();
        OBQReportPdf& state = *report_.pdf;
        if (!state.page) return;
        const float y = Slot();
        HPDF_Page page = state.page;
        if (RowSlot() % 2 == 0) {
            HPDF_Page_SetGrayFill(page, 0.98f);
            HPDF_Page_Rectangle(page, state.leftMargin, y, UsableWidth(), state.rowHeight);
            HPDF_Page_Fill(page);
        }
        HPDF_Page_SetRGBFill(page, 0, 0, 0);
        for (unsigned i = 0; i < report_.columns.size(); ++i) {
            const OBQReportColumn& column = report_.columns[i];
            std::string_view value = report_.Value(i);
            if (!report_.Visible(i) || value.empty()) continue;
            if (column.flags & OBQCOL_TAGS) {
                DrawTags(column, value, y);
                continue;
            }
            std::string text = (column.flags & OBQCOL_NUMERIC) ? report_.NumericText(value, column.flags) : std::string(value);
            HPDF_Font font = (column.flags & OBQCOL_FIXED) ? state.fixedFont : state.bodyFont;
            HPDF_Page_SetFontAndSize(page, font, 8);
            float x = column.position;
            if (column.flags & OBQCOL_RIGHT) x = column.position + column.pageWidth - 5 - HPDF_Page_TextWidth(page, text.c_str());
            Text(x, y + 3, text);
            if (column.flags & OBQCOL_FIXED) HPDF_Page_SetFontAndSize(page, state.bodyFont, 8);
        }
    }

    void GroupHeading(const char* text) override {
        OBQReport& master = Master();
        auto count = [&] {
            ++report_.rows;
            if (&master != &report_) ++master.rows;
        };
        count();
        const uint32_t perPage = std::max(1u, master.rowsPerPage);
        if (master.rowInPage == 0 || uint32_t(master.rowInPage) == perPage - 1) {
            count();
            NewPage();
        }
        OBQReportPdf& state = *report_.pdf;
        if (!state.page) return;
        HPDF_Page page = state.page;
        const float y = Slot();
        const float width = HPDF_Page_GetWidth(page);
        HPDF_Page_SetLineWidth(page, 1);
        HPDF_Page_SetRGBStroke(page, 0, 0, 0);
        HPDF_Page_MoveTo(page, state.leftMargin, y + state.rowHeight / 2);
        HPDF_Page_LineTo(page, width - state.rightMargin, y + state.rowHeight / 2);
        HPDF_Page_Stroke(page);
        HPDF_Page_SetFontAndSize(page, state.bodyFont, 8);
        const float textWidth = HPDF_Page_TextWidth(page, text);
        const float boxWidth = textWidth + 40;
        const float boxX = state.leftMargin + (UsableWidth() - boxWidth) / 2;
        HPDF_Page_SetRGBFill(page, 0, 0, 0);
        HPDF_Page_Rectangle(page, boxX, y, boxWidth, state.rowHeight);
        HPDF_Page_Fill(page);
        HPDF_Page_SetRGBFill(page, 1, 1, 1);
        Text(boxX + (boxWidth - textWidth) / 2, y + 3, text);
        HPDF_Page_SetRGBFill(page, 0, 0, 0);
    }

    void EndSection() override {
        OBQReport& master = Master();
        if (sectionRows_ > 0) {
            report_.ResetPage();
            master.rows = 0;
            master.rowInPage = 0;
            return;
        }
        const char* blank = getenv("ZEPHPDFBLANKPAGETEXT");
        if (!blank || !report_.pdf->document) return;
        NewPage();
        OBQReportPdf& state = *report_.pdf;
        HPDF_Page page = state.page;
        const float bottom = (HPDF_Page_GetHeight(page) - 30) / 2;
        HPDF_Page_SetGrayFill(page, 0.8f);
        HPDF_Page_Rectangle(page, state.bandStart, bottom, state.bandWidth, 30);
        HPDF_Page_Fill(page);
        HPDF_Page_SetFontAndSize(page, state.titleFont, 18);
        HPDF_Page_SetRGBFill(page, 1, 1, 1);
        Text(state.bandStart + (state.bandWidth - HPDF_Page_TextWidth(page, blank)) / 2, bottom + 10, blank);
        HPDF_Page_SetRGBFill(page, 0, 0, 0);
    }

    void Close() override {
        if (report_.flags & OBQRPTF_PDFBORROWED) return;
        OBQReportPdf& state = *report_.pdf;
        if (!state.document) return;
        // A report without rows is still a document a reader opens: one page with its heading.
        if (!state.page) NewPage();
        const bool cgi = report_.flags & OBQRPTF_CGI;
        if (cgi || !state.outputPath.empty()) {
            // The document is saved to memory and written by the report, which checks every
            // step of the writing and names the file it wrote.
            std::string bytes;
            report_.pdfStatus = long(SaveToMemory(state.document, bytes));
            if (report_.pdfStatus != HPDF_OK) {
                char reason[64];
                snprintf(reason, sizeof reason, "PDF document not saved (error %04X)", unsigned(report_.pdfStatus));
                report_.Fail(cgi ? std::string("standard output") : state.outputPath, reason);
            } else if (cgi) {
                OBQReportForm_SendCgiDocument(report_, "application/pdf", state.outputPath, bytes);
            } else {
                report_.WriteFile(state.outputPath, bytes);
            }
        }
        HPDF_Free(state.document);
        state.document = nullptr;
        state.page = nullptr;
    }

private:
    static HPDF_STATUS SaveToMemory(HPDF_Doc document, std::string& bytes) {
        const HPDF_STATUS saved = HPDF_SaveToStream(document);
        if (saved != HPDF_OK) return saved;
        bytes.reserve(HPDF_GetStreamSize(document));
        HPDF_ResetStream(document);
        for (;;) {
            HPDF_BYTE buffer[8192];
            HPDF_UINT32 got = sizeof buffer;
            const HPDF_STATUS status = HPDF_ReadFromStream(document, buffer, &got);
            bytes.append(reinterpret_cast<const char*>(buffer), got);
            if (status == HPDF_STREAM_EOF) return HPDF_OK;
            if (status != HPDF_OK) return status;
            if (got == 0) return HPDF_OK;
        }
    }

    OBQReport& Master() { return report_.master ? *report_.master : report_; }

    float UsableWidth() const {
        const OBQReportPdf& state = *report_.pdf;
        return (HPDF_Page_GetWidth(state.page) - state.leftMargin - state.rightMargin) * state.widthFactor;
    }

    // Row slot on the page (1 to rows per page) of the row just counted; its y position.
    uint32_t RowSlot() {
        OBQReport& master = Master();
        const uint32_t perPage = std::max(1u, master.rowsPerPage);
        master.rowInPage = int32_t(master.rows % perPage);
        return master.rowInPage ? uint32_t(master.rowInPage) : perPage;
    }
    float Slot() {
        const OBQReportPdf& state = *report_.pdf;
        return state.firstRow - float(RowSlot() - 1) * state.rowHeight;
    }

    void Text(float x, float y, const std::string& text) { Text(x, y, text.c_str()); }
    void Text(float x, float y, const char* text) {
        HPDF_Page page = report_.pdf->page;
        HPDF_Page_BeginText(page);
        HPDF_Page_TextOut(page, x, y, text);
        HPDF_Page_EndText(page);
    }

    void Prepare(OBQReport& owner) {
        OBQReportPdf& state = *owner.pdf;
        state.document = HPDF_New(PdfError, nullptr);
        if (!state.document) return;
        HPDF_Doc document = state.document;
        HPDF_SetCompressionMode(document, HPDF_COMP_ALL);
        HPDF_SetInfoAttr(document, HPDF_INFO_AUTHOR, kAuthor);
        if (const char* encoding = getenv("ZEPHPDFENCODING")) {
            if (HPDF_SetCurrentEncoder(document, encoding) != HPDF_OK) HPDF_ResetError(document);
        }
        if (const char* logo = getenv("ZEPHPDFLOGOPATH")) state.logoPath.assign(logo, strnlen(logo, kMaxPath));
        if (const char* path = getenv("ZEPHPDFOUTPUTPATH")) {
            state.outputPath.assign(path, strnlen(path, kMaxPath));
        } else if (state.outputPath.empty()) {
            state.outputPath = "Report-" + PlainTime(owner.creationTime, "%Y-%m-%d-%H-%M-%S") + ".pdf";
        }
        if (const char* value = getenv("ZEPHPDFORIENTATION"))
            state.orientation = NamedValue(value, kOrientations, std::size(kOrientations), HPDF_PAGE_PORTRAIT);
        if (const char* value = getenv("ZEPHPDFPAGESIZE"))
            state.pageSize = NamedValue(value, kPageSizes, std::size(kPageSizes), HPDF_PAGE_SIZE_LETTER);
        if (const char* colour = owner.Setting("ZEPHPDFCOLORHDR")) ParseColour(colour, state.heading);

        state.logoWidth = 158;
        state.logoHeight = 39;
        state.topMargin = state.bottomMargin = 30;
        state.leftMargin = state.rightMargin = 10;
        state.rowHeight = 12;
        state.widthFactor = 1.0f;

        state.titleFont = LoadFont(document, "ZEPHPDFFONTTITLE", kDefaultFonts[0]);
        state.bodyFont = LoadFont(document, "ZEPHPDFFONTBODY", kDefaultFonts[1]);
        state.fixedFont = LoadFont(document, "ZEPHPDFFONTTT", kDefaultFonts[2]);
        // In CGI mode the headers go out with the document, at Close.
    }

    void NewPage() {
        OBQReportPdf& state = *report_.pdf;
        if (!state.document) return;
        OBQReport& master = Master();
        HPDF_Doc document = state.document;

        if (!(state.flags & 0x1)) {
            state.flags |= 0x1;
            if (!state.logoPath.empty()) {
                state.logo = HPDF_LoadPngImageFromFile(document, state.logoPath.c_str());
                if (!state.logo) HPDF_ResetError(document);
            }
            if (!state.logo) state.logoWidth = 0;
        }
        ++master.pages;
        if (&master != &report_) ++report_.pages;

        HPDF_Page page = HPDF_AddPage(document);
        state.page = page;
        if (!page) return;
        HPDF_Page_SetSize(page, HPDF_PageSizes(state.pageSize), HPDF_PageDirection(state.orientation));
        const float W = HPDF_Page_GetWidth(page), H = HPDF_Page_GetHeight(page);

        if (state.logo)
            HPDF_Page_DrawImage(page, state.logo, state.leftMargin, H - state.logoHeight - state.topMargin, state.logoWidth,
                                state.logoHeight);

        state.bandWidth = W - (state.rightMargin + state.leftMargin + state.logoWidth);
        state.bandStart = state.leftMargin;
        if (state.logo) {
            state.bandStart = state.logoWidth + 20 + state.leftMargin;
            state.bandWidth -= 20;
        }
        HPDF_Page_SetLineWidth(page, 2);
        HPDF_Page_SetRGBStroke(page, 0, 0, 0);
        HPDF_Page_SetRGBFill(page, state.heading[0], state.heading[1], state.heading[2]);
        HPDF_Page_Rectangle(page, state.bandStart, H - state.topMargin - 30, state.bandWidth, 30);
        HPDF_Page_FillStroke(page);

        HPDF_Page_SetFontAndSize(page, state.titleFont, 18);
        HPDF_Page_SetRGBFill(page, 1, 1, 1);
        Text(state.bandStart + 10, H - state.topMargin - 20, report_.titleCopy);

        HPDF_Page_SetFontAndSize(page, state.bodyFont, 8);
        HPDF_Page_SetRGBFill(page, 0, 0, 0);
        float y = H - state.topMargin - 45;
        if (!report_.notesCopy.empty()) {
            Text(state.bandStart, y, report_.notesCopy);
            y -= 15;
        }
        Text(state.bandStart, y, "Production Time: " + OBQReport_Time(master.creationTime));

        y -= 15;
        HPDF_Page_SetGrayFill(page, 0.8f);
        HPDF_Page_Rectangle(page, state.leftMargin, y - 12, UsableWidth(), 12);
        HPDF_Page_Fill(page);

        uint64_t visibleWidth = 0;
        for (unsigned i = 0; i < report_.columns.size(); ++i)
            if (report_.Visible(i)) visibleWidth += report_.columns[i].width;
        state.unit = visibleWidth ? UsableWidth() / float(visibleWidth) : 1.0f;

        HPDF_Page_SetLineWidth(page, 1);
        HPDF_Page_SetRGBStroke(page, 0, 0, 0);
        HPDF_Page_MoveTo(page, state.leftMargin, state.bottomMargin);
        HPDF_Page_LineTo(page, W - state.rightMargin, state.bottomMargin);
        HPDF_Page_Stroke(page);

        DrawFooter(W);
        DrawQrCode(W, H);

        HPDF_Page_SetFontAndSize(page, state.bodyFont, 8);
        HPDF_Page_SetRGBFill(page, 0, 0, 0);
        float x = state.leftMargin + 5;
        for (unsigned i = 0; i < report_.columns.size(); ++i) {
            OBQReportColumn& column = report_.columns[i];
            column.position = x;
            column.pageWidth = float(column.width) * state.unit;
            if (!report_.Visible(i)) continue;
            float at = x;
            if (column.flags & OBQCOL_RIGHT)
                at = x + column.pageWidth - 5 - HPDF_Page_TextWidth(page, column.title.c_str());
            Text(at, y - 8, column.title);
            x += column.pageWidth;
        }

        state.firstRow = y - 2 * state.rowHeight;
        const float fit = (state.firstRow - state.bottomMargin) / state.rowHeight;
        master.rowsPerPage = fit > 0 ? uint32_t(fit) : 0;

        if (state.flags & 0x2) {
            state.titleOutline = HPDF_CreateOutline(document, nullptr, report_.titleCopy.c_str(), nullptr);
            if (state.titleOutline) HPDF_Outline_SetDestination(state.titleOutline, HPDF_Page_CreateDestination(page));
            state.flags &= ~0x2u;
        }
        if ((state.flags & 0x4) && !report_.notesCopy.empty()) {
            HPDF_Outline notes = HPDF_CreateOutline(document, state.titleOutline, report_.notesCopy.c_str(), nullptr);
            if (notes) HPDF_Outline_SetDestination(notes, HPDF_Page_CreateDestination(page));
            state.flags &= ~0x4u;
        }
    }

    void DrawFooter(float W) {
        OBQReportPdf& state = *report_.pdf;
        HPDF_Page page = state.page;
        const uint32_t reportPages = (&Master() == &report_) ? Master().pages : report_.pages;
        if (reportPages == 1 && report_.reportId != 0) {
            char id[32];
            snprintf(id, sizeof id, "Report-ID %3.3u", unsigned(report_.reportId));
            HPDF_Page_SetFontAndSize(page, state.fixedFont, 8);
            HPDF_Page_SetRGBFill(page, 0, 0, 0);
            HPDF_Page_Rectangle(page, 10, state.bottomMargin - 14, HPDF_Page_TextWidth(page, id) + 10, 14);
            HPDF_Page_Fill(page);
            HPDF_Page_SetRGBFill(page, 1, 1, 1);
            Text(15, 21, id);
        }
        HPDF_Page_SetFontAndSize(page, state.bodyFont, 8);
        HPDF_Page_SetRGBFill(page, 0, 0, 0);
        Text((W - HPDF_Page_TextWidth(page, kNotice)) / 2, 20, kNotice);
        char number[32];
        snprintf(number, sizeof number, "Page %u", Master().pages);
        Text(W - 10 - HPDF_Page_TextWidth(page, number), 20, number);
    }

    void DrawQrCode(float W, float H) {
        OBQReportPdf& state = *report_.pdf;
        HPDF_Page page = state.page;
        OBQReport& master = Master();
        char prefix[16];
        snprintf(prefix, sizeof prefix, "%u;", master.pages);
        const std::string text = prefix + report_.titleCopy + ";" + PlainTime(master.creationTime, "%A, %B %d, %Y - %H:%M:%S");
        std::vector<uint8_t> code(qrcodegen_BUFFER_LEN_MAX), scratch(qrcodegen_BUFFER_LEN_MAX);
        if (!qrcodegen_encodeText(text.c_str(), scratch.data(), code.data(), qrcodegen_Ecc_LOW, qrcodegen_VERSION_MIN,
                                  qrcodegen_VERSION_MAX, qrcodegen_Mask_AUTO, true))
            return;
        const int n = qrcodegen_getSize(code.data());
        const float left = W - 90 - state.rightMargin, bottom = H - 90;
        HPDF_Page_SetRGBFill(page, 1, 1, 1);
        HPDF_Page_Rectangle(page, left, bottom, 80, 80);
        HPDF_Page_Fill(page);
        // Light modules are the white square; dark ones are drawn as runs along each row.
        const float module = (80.0f - 10.0f) / float(n);
        const float x0 = left + 5, top = bottom + 80 - 5;
        HPDF_Page_SetRGBFill(page, 0, 0, 0);
        for (int row = 0; row < n; ++row) {
            for (int column = 0; column < n;) {
                if (!qrcodegen_getModule(code.data(), column, row)) {
                    ++column;
                    continue;
                }
                int end = column;
                while (end < n && qrcodegen_getModule(code.data(), end, row)) ++end;
                HPDF_Page_Rectangle(page, x0 + column * module, top - (row + 1) * module, (end - column) * module, module);
                column = end;
            }
        }
        HPDF_Page_Fill(page);
    }

    void DrawTags(const OBQReportColumn& column, std::string_view value, float y) {
        OBQReportPdf& state = *report_.pdf;
        HPDF_Page page = state.page;
        HPDF_Page_SetFontAndSize(page, state.bodyFont, 8);
        float x = column.position;
        size_t start = 0;
        while (start <= value.size()) {
            size_t end = value.find_first_of("[]", start);
            if (end == std::string_view::npos) end = value.size();
            std::string tag(OBQReport_Trim(value.substr(start, end - start)));
            start = end + 1;
            if (tag.empty()) continue;
            const float width = HPDF_Page_TextWidth(page, tag.c_str());
            HPDF_Page_SetRGBFill(page, 0, 0, 0);
            HPDF_Page_Rectangle(page, x, y + 1, width + 8, state.rowHeight - 2);
            HPDF_Page_Fill(page);
            HPDF_Page_SetRGBFill(page, 1, 1, 1);
            Text(x + 4, y + 3, tag);
            x += width + 8 + 2;
        }
        HPDF_Page_SetRGBFill(page, 0, 0, 0);
    }

    uint32_t sectionRows_ = 0;
};

}  // namespace

std::unique_ptr<OBQReportForm> OBQReportForm_Pdf(OBQReport& report) { return std::make_unique<PdfForm>(report); }
