// PDF form: a paged document drawn with libharu, saved at Close of the master report.
//
// Page layout (points, origin bottom left): logo and coloured title band at the top, notes and
// production time below it, a grey column-heading band, striped rows, a footer rule with the report
// ID, the notice and the page number, and a QR code "page;title;production time" at the top right.
//
// Columns are as wide as their widest values: the pages of a section are laid out as the rows come,
// but the column titles and the rows' values are drawn when the section ends (or the report
// closes), once every value of the section is known.
#include <hpdf.h>
#include <qrcodegen.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "reports/column_fit.h"
#include "reports/report_form.h"

namespace {
// Written into the document's author field by Prepare.
constexpr const char* kAuthor = "Spoolmark";
constexpr const char* kNotice = "Spoolmark tape management - confidential";
// Upper bound in bytes on any path taken from an argument or the environment; longer paths are cut
// to this length, not refused.
constexpr size_t kMaxPath = 260;
// Fallbacks for the title, body and fixed-width fonts, in that order, used when a font setting is
// absent or cannot be loaded.
constexpr const char* kDefaultFonts[3] = {"Helvetica-Bold", "Helvetica", "Courier"};
// Every row value, tag and column title is set at this size, and TextWidth measures at it too, so
// measured and drawn widths agree.
constexpr float kFontSize = 8;
constexpr float kColumnPadding = 10;  // 5 points inside each edge of a column
constexpr const char* kCut = "...";   // ends a value cut to its column

// A report whose rows are not drawn yet; the master draws them all before it saves the document.
class PendingDrawing {
public:
    // Draws every queued column title and row of the report and empties its queues; the
    // implementation also removes itself from the shared pending list, which is what ends the loop
    // in Close.
    virtual void DrawPending() = 0;

protected:
    // Protected and non-virtual, so the shared pending list can call DrawPending through the
    // pointer but can never delete the form through it.
    ~PendingDrawing() = default;
};
}  // namespace

// Drawing state of one document, shared through a shared_ptr by a master report and the reports
// that borrow it; page geometry is in points and is reset by Prepare.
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
    // Points per unit of declared column width, set on each new page; LayOutColumns multiplies
    // each declared width by it to get the column's share.
    float unit = 1;
    // Baseline y of row slot 1 on the current page; later slots go down by rowHeight each.
    float firstRow = 0;
    std::string logoPath;
    std::string outputPath;
    float widthFactor = 1.0f;
    // Bit 0x1 makes the logo load once per document; bits 0x2 and 0x4 are set by Header and
    // cleared by the next NewPage after it adds the bookmark.
    uint32_t flags = 0;  // 0x1 images set up, 0x2 title bookmark pending, 0x4 notes bookmark pending
    int orientation = HPDF_PAGE_PORTRAIT;
    int pageSize = HPDF_PAGE_SIZE_LETTER;
    // RGB fill of the title band, each part 0 to 1; ZEPHPDFCOLORHDR replaces it, and an invalid
    // value leaves it unchanged.
    float heading[3] = {0, 0, 0.5f};
    bool hasBookmarkTitle = false;
    std::string bookmarkTitle;  // the title of the last title bookmark
    // Raw pointers: each form takes itself out in DrawPending and in its destructor, so no entry
    // outlives its form.
    std::vector<PendingDrawing*> pending;  // reports on this document with rows not drawn yet

    OBQReportPdf() = default;
    OBQReportPdf(const OBQReportPdf&) = delete;
    OBQReportPdf& operator=(const OBQReportPdf&) = delete;
    // Close frees the document and sets it to null, so this frees only a document that was never
    // closed.
    ~OBQReportPdf() {
        if (document) HPDF_Free(document);
    }
};

std::shared_ptr<OBQReportPdf> OBQReportPdf_New() { return std::make_shared<OBQReportPdf>(); }

void OBQReport::SetOrientation(int value) { pdf->orientation = value; }
void OBQReport::SetPageSize(int value) { pdf->pageSize = value; }
// A null path clears the output path, so Prepare then picks the default name; a path set here is
// still replaced by ZEPHPDFOUTPUTPATH.
void OBQReport::SetPdfPath(const char* path) { pdf->outputPath.assign(path ? path : "", path ? strnlen(path, kMaxPath) : 0); }

// Returns 0 once the logo is stored, EINVAL for a null path or anything that is not a regular
// file, and otherwise the errno left by stat, such as ENOENT.
int OBQReport::SetPdfLogo(const char* path) {
    struct stat status;
    if (!path || stat(path, &status) != 0) return path ? errno : EINVAL;
    if (!S_ISREG(status.st_mode)) return EINVAL;
    pdf->logoPath.assign(path, strnlen(path, kMaxPath));
    return 0;
}

namespace {

// Error handler given to HPDF_New: it reports both codes in hex to the library error stream and
// does not stop the report, so callers check results and reset errors themselves.
void HPDF_STDCALL PdfError(HPDF_STATUS errorNumber, HPDF_STATUS detailNumber, void*) {
    fprintf(OBQReportForm_LibraryErrors(), "Error PDF Object: error_no=%04X, detail_no=%u\n", unsigned(errorNumber), unsigned(detailNumber));
}

// Case-insensitive lookup, so "LANDSCAPE" or "a4" match; an unknown name gives the fallback rather
// than an error.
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

// Accepts exactly six hex digits, as "1F3A7C" giving about 0.12, 0.23 and 0.49; any other text
// returns false before rgb is written, so the old colour stays.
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
    // Read straight from the environment, unlike the heading colour, which Prepare takes through
    // the report's Setting.
    const char* value = getenv(variable);
    std::string name = value ? value : fallback;
    HPDF_Font font = nullptr;
    if (name.find('.') != std::string::npos) {
        // For a name such as "Custom.afm" the glyph file path comes from the variable
        // "Custom.afm.PFM"; when that is unset, null is passed as the data file.
        const char* data = getenv((name + ".PFM").c_str());
        if (const char* loaded = HPDF_LoadType1FontFromFile(document, name.c_str(), data))
            font = HPDF_GetFont(document, loaded, nullptr);
    } else {
        font = HPDF_GetFont(document, name.c_str(), nullptr);
    }
    // A bad file, a bad name or a failed load leaves an error on the document; it is reset so
    // later calls succeed, and the built-in fallback font is used.
    if (!font) {
        HPDF_ResetError(document);
        font = HPDF_GetFont(document, fallback, nullptr);
    }
    return font;
}

// A zero time gives "Not-Set" instead of a formatted date, as in the default file name
// "Report-Not-Set.pdf".
std::string PlainTime(time_t value, const char* pattern) {
    if (value == 0) return "Not-Set";
    return OBQReport_Time(value, pattern);
}

// Width in points of a text in a font at the size the rows use.
float TextWidth(HPDF_Font font, std::string_view text) {
    if (!font || text.empty()) return 0;
    // libharu gives widths in thousandths of the font size, so a measured 2500 at size 8 is 2500 ×
    // 8 / 1000 = 20 points.
    const HPDF_TextWidth measured = HPDF_Font_TextWidth(font, reinterpret_cast<const HPDF_BYTE*>(text.data()), HPDF_UINT(text.size()));
    return float(measured.width) * kFontSize / 1000.0f;
}

// The text as it fits in `room` points: whole, or its longest beginning that fits with "..." after
// it (cut between characters of UTF-8 text), or nothing when not even the mark fits.
std::string FitText(HPDF_Font font, const std::string& text, float room) {
    // Text that fits as it is comes back unchanged, with no mark.
    if (TextWidth(font, text) <= room) return text;
    // Binary search over prefix lengths: low always holds a length known to fit with the mark (0
    // at the start), and high the longest still possible.
    size_t low = 0, high = text.size();
    while (low < high) {  // the longest beginning that fits
        // Rounds up so that middle is above low and the loop always narrows; for a 10-byte text
        // the first probe is 5 bytes.
        const size_t middle = (low + high + 1) / 2;
        if (TextWidth(font, text.substr(0, middle) + kCut) <= room) low = middle;
        else high = middle - 1;
    }
    while (low > 0 && (static_cast<unsigned char>(text[low]) & 0xC0) == 0x80) --low;
    // An empty result tells DrawText to draw nothing at all.
    if (low == 0 && TextWidth(font, kCut) > room) return std::string();
    return text.substr(0, low) + kCut;
}

// The tags of a tag-list value ("[offsite][ vault ]"), trimmed, without empty ones.
std::vector<std::string> Tags(std::string_view value) {
    std::vector<std::string> tags;
    size_t start = 0;
    // Uses <= so the piece after the last bracket is read too; start then passes the end and the
    // loop stops.
    while (start <= value.size()) {
        size_t end = value.find_first_of("[]", start);
        if (end == std::string_view::npos) end = value.size();
        // Each bracket ends a piece, so "[offsite][ vault ]" gives the pieces "", "offsite", "", "
        // vault " and "", and only "offsite" and "vault" are kept.
        std::string tag(OBQReport_Trim(value.substr(start, end - start)));
        start = end + 1;
        if (!tag.empty()) tags.push_back(std::move(tag));
    }
    return tags;
}

// Form that draws a report into a PDF; rows and column titles are queued and drawn in batches, and
// the master report's form saves the document.
class PdfForm : public OBQReportForm, private PendingDrawing {
public:
    using OBQReportForm::OBQReportForm;

    // Takes the form out of the shared pending list, so Close never calls a form that is gone.
    ~PdfForm() override { Unregister(); }

    // Must run before any header or row: it points report_.pdf at the state the drawing uses.
    void SetUp() override {
        OBQReport* master = report_.master ? report_.master : &report_;
        if (master != &report_) {
            // A borrowing report uses the master's state object itself, so pages, fonts and the
            // pending list are shared with the master.
            report_.pdf = master->pdf;
            // This flag makes Close leave the saving and freeing of the document to the master.
            report_.flags |= OBQRPTF_PDFBORROWED;
            if (report_.pdf->document) return;
            // Fills in the master's state, which is also this report's, so the master's own SetUp
            // later finds the document already made.
            Prepare(*master);  // the master has not written its first header yet
            return;
        }
        Prepare(report_);
    }

    void Header(const OBQReport::PreHeader&, const std::string& title, const std::string& notes) override {
        OBQReportPdf& state = *report_.pdf;
        // A title bookmark is queued only when the title differs from the last one, so sections
        // that repeat a title share one bookmark.
        if (!state.hasBookmarkTitle || state.bookmarkTitle != title) {
            state.flags |= 0x2;
            state.bookmarkTitle = title;
            state.hasBookmarkTitle = true;
        }
        if (!notes.empty()) state.flags |= 0x4;
        // EndSection uses this count to choose between drawing the section's rows and the
        // blank-page notice.
        sectionRows_ = 0;
    }

    void Row() override {
        OBQReport& master = Master();
        // Only the master's count is raised here when the report borrows.
        if (&master != &report_) ++master.rows;
        ++sectionRows_;
        // rowInPage is 0 at the start and after the last slot of a page has been used, since
        // RowSlot maps slot perPage back to 0; so this row opens a new page.
        if (master.rowInPage == 0) NewPage();
        OBQReportPdf& state = *report_.pdf;
        // No page means HPDF_AddPage failed; the row is counted but not drawn.
        if (!state.page) return;
        const float y = Slot();
        HPDF_Page page = state.page;
        // The stripe is drawn now, under the text drawn later by DrawPending; even slots get a
        // very light grey.
        if (RowSlot() % 2 == 0) {
            HPDF_Page_SetGrayFill(page, 0.98f);
            HPDF_Page_Rectangle(page, state.leftMargin, y, UsableWidth(), state.rowHeight);
            HPDF_Page_Fill(page);
        }
        // The values are drawn with the section, when the widths of the columns are known.
        PendingRow pendingRow{page, y, {}};
        for (unsigned i = 0; i < report_.columns.size(); ++i) {
            const OBQReportColumn& column = report_.columns[i];
            std::string_view value = report_.Value(i);
            if (report_.Visible(i) && !value.empty()) {
                // Numbers are formatted now, while the report still holds this row's values; tag
                // lists are kept raw because DrawTags splits them later.
                if ((column.flags & OBQCOL_NUMERIC) && !(column.flags & OBQCOL_TAGS))
                    pendingRow.texts += report_.NumericText(value, column.flags);
                else
                    pendingRow.texts += value;
            }
            // Every column gets its end mark, hidden or empty ones too, so Split gives one text
            // per column at the column's own index.
            pendingRow.texts += '\0';
        }
        pendingRows_.push_back(std::move(pendingRow));
        // Registering with the shared list lets the master draw these rows at its Close if this
        // report never ends its section.
        Register();
    }

    void GroupHeading(const char* text) override {
        OBQReport& master = Master();
        // A heading takes one row slot; when this report is the master, the report's count is
        // raised only once.
        auto count = [&] {
            ++report_.rows;
            if (&master != &report_) ++master.rows;
        };
        count();
        const uint32_t perPage = std::max(1u, master.rowsPerPage);
        // rowInPage still holds the previous slot; a heading that would land in slot 1 or in the
        // last slot uses one extra slot and starts a new page.
        if (master.rowInPage == 0 || uint32_t(master.rowInPage) == perPage - 1) {
            // Traced with 50 rows per page: from 49 rows the two counts give 51, so the heading
            // takes slot 1 of the new page; from 0 rows they give 2, so it takes slot 2.
            count();
            NewPage();
        }
        OBQReportPdf& state = *report_.pdf;
        if (!state.page) return;
        HPDF_Page page = state.page;
        const float y = Slot();
        // The rule crosses the full page width between the margins, and the black box drawn next
        // hides its middle under the heading.
        const float width = HPDF_Page_GetWidth(page);
        HPDF_Page_SetLineWidth(page, 1);
        HPDF_Page_SetRGBStroke(page, 0, 0, 0);
        HPDF_Page_MoveTo(page, state.leftMargin, y + state.rowHeight / 2);
        HPDF_Page_LineTo(page, width - state.rightMargin, y + state.rowHeight / 2);
        HPDF_Page_Stroke(page);
        HPDF_Page_SetFontAndSize(page, state.bodyFont, 8);
        const float textWidth = HPDF_Page_TextWidth(page, text);
        // 20 points of black on each side of the text; the box is centred in the usable width.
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
            DrawPending();
            // Clearing the counts makes the next section's first Row start a new page, slot 1.
            report_.ResetPage();
            master.rows = 0;
            master.rowInPage = 0;
            return;
        }
        // With no rows and this setting unset, the section leaves nothing; its header page, if
        // any, keeps its titles queued until the next DrawPending.
        const char* blank = getenv("ZEPHPDFBLANKPAGETEXT");
        if (!blank || !report_.pdf->document) return;
        NewPage();
        OBQReportPdf& state = *report_.pdf;
        HPDF_Page page = state.page;
        // A 30-point band centred on the page's height, in the same place across the page as the
        // title band.
        const float bottom = (HPDF_Page_GetHeight(page) - 30) / 2;
        HPDF_Page_SetGrayFill(page, 0.8f);
        HPDF_Page_Rectangle(page, state.bandStart, bottom, state.bandWidth, 30);
        HPDF_Page_Fill(page);
        HPDF_Page_SetFontAndSize(page, state.titleFont, 18);
        HPDF_Page_SetRGBFill(page, 1, 1, 1);
        Text(state.bandStart + (state.bandWidth - HPDF_Page_TextWidth(page, blank)) / 2, bottom + 10, blank);
        HPDF_Page_SetRGBFill(page, 0, 0, 0);
        DrawPending();  // the column titles of the blank page
    }

    void Close() override {
        // Draws this report's own queued work first, while its pages and columns are still valid.
        DrawPending();
        // A borrowing report leaves the document to the master, whose Close saves it.
        if (report_.flags & OBQRPTF_PDFBORROWED) return;
        OBQReportPdf& state = *report_.pdf;
        if (!state.document) return;
        // Reports that share the document and are still open have their rows drawn now.
        while (!state.pending.empty()) state.pending.front()->DrawPending();
        // A report without rows is still a document a reader opens: one page with its heading.
        if (!state.page) NewPage();
        // The document is written only in CGI mode or with an output path; otherwise it is freed
        // without being written.
        const bool cgi = report_.flags & OBQRPTF_CGI;
        if (cgi || !state.outputPath.empty()) {
            // The document is saved to memory and written by the report, which checks every
            // step of the writing and names the file it wrote.
            std::string bytes;
            // The status is kept on the report, so a caller can tell a failed save from a failed
            // write.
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
        // Freed and set to null here so the state's destructor and a second Close do nothing more
        // with it.
        HPDF_Free(state.document);
        state.document = nullptr;
        state.page = nullptr;
    }

private:
    static HPDF_STATUS SaveToMemory(HPDF_Doc document, std::string& bytes) {
        // libharu first writes the whole document to its internal stream, which is then read back
        // in pieces.
        const HPDF_STATUS saved = HPDF_SaveToStream(document);
        if (saved != HPDF_OK) return saved;
        // The size is known before reading, so bytes grows only once.
        bytes.reserve(HPDF_GetStreamSize(document));
        HPDF_ResetStream(document);
        for (;;) {
            HPDF_BYTE buffer[8192];
            HPDF_UINT32 got = sizeof buffer;
            const HPDF_STATUS status = HPDF_ReadFromStream(document, buffer, &got);
            // A chunk is appended before its status is checked, as the last read returns data
            // together with HPDF_STREAM_EOF.
            bytes.append(reinterpret_cast<const char*>(buffer), got);
            if (status == HPDF_STREAM_EOF) return HPDF_OK;
            if (status != HPDF_OK) return status;
            // A read that brings nothing ends the loop, so a stream that never reports the end
            // still stops.
            if (got == 0) return HPDF_OK;
        }
    }

    OBQReport& Master() { return report_.master ? *report_.master : report_; }

    float UsableWidth() const { return UsableWidth(report_.pdf->page); }
    float UsableWidth(HPDF_Page page) const {
        const OBQReportPdf& state = *report_.pdf;
        // widthFactor scales the space between the margins; on a letter portrait page with factor
        // 1 it is 612 − 10 − 10 = 592 points.
        return (HPDF_Page_GetWidth(page) - state.leftMargin - state.rightMargin) * state.widthFactor;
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
        // Slot 1 sits at firstRow and slot 3 sits 24 points lower with 12-point rows.
        return state.firstRow - float(RowSlot() - 1) * state.rowHeight;
    }

    void Text(float x, float y, const std::string& text) { Text(x, y, text.c_str()); }
    void Text(float x, float y, const char* text) {
        HPDF_Page page = report_.pdf->page;
        HPDF_Page_BeginText(page);
        HPDF_Page_TextOut(page, x, y, text);
        HPDF_Page_EndText(page);
    }

    // Environment settings override what SetPdfPath, SetOrientation and SetPageSize stored,
    // because Prepare runs after those calls.
    void Prepare(OBQReport& owner) {
        OBQReportPdf& state = *owner.pdf;
        state.document = HPDF_New(PdfError, nullptr);
        // With no document, every later drawing step finds a null document or page and does
        // nothing.
        if (!state.document) return;
        HPDF_Doc document = state.document;
        HPDF_SetCompressionMode(document, HPDF_COMP_ALL);
        HPDF_SetInfoAttr(document, HPDF_INFO_AUTHOR, kAuthor);
        if (const char* encoding = getenv("ZEPHPDFENCODING")) {
            // An unknown encoder name is ignored and the library's default stays.
            if (HPDF_SetCurrentEncoder(document, encoding) != HPDF_OK) HPDF_ResetError(document);
        }
        if (const char* logo = getenv("ZEPHPDFLOGOPATH")) state.logoPath.assign(logo, strnlen(logo, kMaxPath));
        if (const char* path = getenv("ZEPHPDFOUTPUTPATH")) {
            state.outputPath.assign(path, strnlen(path, kMaxPath));
        } else if (state.outputPath.empty()) {
            // The default name comes from the creation time, as "Report-2024-01-31-09-05-00.pdf"
            // for that moment.
            state.outputPath = "Report-" + PlainTime(owner.creationTime, "%Y-%m-%d-%H-%M-%S") + ".pdf";
        }
        if (const char* value = getenv("ZEPHPDFORIENTATION"))
            state.orientation = NamedValue(value, kOrientations, std::size(kOrientations), HPDF_PAGE_PORTRAIT);
        if (const char* value = getenv("ZEPHPDFPAGESIZE"))
            state.pageSize = NamedValue(value, kPageSizes, std::size(kPageSizes), HPDF_PAGE_SIZE_LETTER);
        if (const char* colour = owner.Setting("ZEPHPDFCOLORHDR")) ParseColour(colour, state.heading);

        // The geometry is reset here because SetUp can reach Prepare from either the master or a
        // borrower.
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

        // The logo is loaded on the first page only; a missing or unreadable PNG sets its width to
        // 0, so the title band starts at the left margin.
        if (!(state.flags & 0x1)) {
            state.flags |= 0x1;
            if (!state.logoPath.empty()) {
                state.logo = HPDF_LoadPngImageFromFile(document, state.logoPath.c_str());
                if (!state.logo) HPDF_ResetError(document);
            }
            if (!state.logo) state.logoWidth = 0;
        }
        // The master counts every page of the document and a borrower its own pages too; the
        // footer uses both counts.
        ++master.pages;
        if (&master != &report_) ++report_.pages;

        HPDF_Page page = HPDF_AddPage(document);
        state.page = page;
        if (!page) return;
        // Each page takes the size and direction in force when it is added, so a change made while
        // drawing affects only later pages.
        HPDF_Page_SetSize(page, HPDF_PageSizes(state.pageSize), HPDF_PageDirection(state.orientation));
        const float W = HPDF_Page_GetWidth(page), H = HPDF_Page_GetHeight(page);

        if (state.logo)
            HPDF_Page_DrawImage(page, state.logo, state.leftMargin, H - state.logoHeight - state.topMargin, state.logoWidth,
                                state.logoHeight);

        // On a letter portrait page (612 points wide) with the logo, the band is 612 − 20 − 158 −
        // 20 = 414 points wide and starts at x = 188.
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
        // On a 792-point-high page the notes sit at y = 717, and the production time at 702 when
        // there are notes.
        float y = H - state.topMargin - 45;
        if (!report_.notesCopy.empty()) {
            Text(state.bandStart, y, report_.notesCopy);
            y -= 15;
        }
        Text(state.bandStart, y, "Production Time: " + OBQReport_Time(master.creationTime));

        y -= 15;
        HPDF_Page_SetGrayFill(page, 0.8f);
        // The 12-point grey band under the text holds the column titles that DrawPending writes
        // later.
        HPDF_Page_Rectangle(page, state.leftMargin, y - 12, UsableWidth(), 12);
        HPDF_Page_Fill(page);

        uint64_t visibleWidth = 0;
        for (unsigned i = 0; i < report_.columns.size(); ++i)
            if (report_.Visible(i)) visibleWidth += report_.columns[i].width;
        // Traced: 592 usable points and visible declared widths adding up to 74 give 8 points a
        // unit; with no visible columns the unit is 1.
        state.unit = visibleWidth ? UsableWidth() / float(visibleWidth) : 1.0f;

        HPDF_Page_SetLineWidth(page, 1);
        HPDF_Page_SetRGBStroke(page, 0, 0, 0);
        HPDF_Page_MoveTo(page, state.leftMargin, state.bottomMargin);
        HPDF_Page_LineTo(page, W - state.rightMargin, state.bottomMargin);
        HPDF_Page_Stroke(page);

        DrawFooter(W);
        DrawQrCode(W, H);

        // The column titles are drawn with the section's rows (DrawPending).
        titlePages_.push_back({page, y - 8});
        Register();

        // Two row heights below the title band; without notes on a 792-point page this gives 690 −
        // 12 = 678 and (678 − 30) / 12 = 54 rows per page.
        state.firstRow = y - 2 * state.rowHeight;
        const float fit = (state.firstRow - state.bottomMargin) / state.rowHeight;
        // The fit is truncated; a page with no room gives 0, which RowSlot and GroupHeading treat
        // as 1.
        master.rowsPerPage = fit > 0 ? uint32_t(fit) : 0;

        // A title bookmark is made once after each new title; it points at this page.
        if (state.flags & 0x2) {
            state.titleOutline = HPDF_CreateOutline(document, nullptr, report_.titleCopy.c_str(), nullptr);
            if (state.titleOutline) HPDF_Outline_SetDestination(state.titleOutline, HPDF_Page_CreateDestination(page));
            state.flags &= ~0x2u;
        }
        if ((state.flags & 0x4) && !report_.notesCopy.empty()) {
            // The notes bookmark sits under the last title bookmark, or at the top level when that
            // bookmark could not be made.
            HPDF_Outline notes = HPDF_CreateOutline(document, state.titleOutline, report_.notesCopy.c_str(), nullptr);
            if (notes) HPDF_Outline_SetDestination(notes, HPDF_Page_CreateDestination(page));
            state.flags &= ~0x4u;
        }
    }

    void DrawFooter(float W) {
        OBQReportPdf& state = *report_.pdf;
        HPDF_Page page = state.page;
        // A borrower's first page is found by its own count, since the master's count includes the
        // pages of other reports.
        const uint32_t reportPages = (&Master() == &report_) ? Master().pages : report_.pages;
        // The ID box shows only on the report's first page; "%3.3u" pads to three digits, so 7
        // prints as "Report-ID 007".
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
        // The page number is the master's count, so numbering runs on across every report in the
        // document.
        snprintf(number, sizeof number, "Page %u", Master().pages);
        Text(W - 10 - HPDF_Page_TextWidth(page, number), 20, number);
    }

    void DrawQrCode(float W, float H) {
        OBQReportPdf& state = *report_.pdf;
        HPDF_Page page = state.page;
        OBQReport& master = Master();
        char prefix[16];
        // The code holds "page;title;time" text; the page number comes first.
        snprintf(prefix, sizeof prefix, "%u;", master.pages);
        const std::string text = prefix + report_.titleCopy + ";" + PlainTime(master.creationTime, "%A, %B %d, %Y - %H:%M:%S");
        std::vector<uint8_t> code(qrcodegen_BUFFER_LEN_MAX), scratch(qrcodegen_BUFFER_LEN_MAX);
        // When encoding fails the page simply has no code and not even the white square.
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
                // Arguments are column then row, that is x then y.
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

    // Draws the column titles of the pages begun and the rows written since the last drawing, with
    // the columns laid out for the values among them.
    void DrawPending() override {
        // Taken out of the list first, so the loop in Close moves on even when there is nothing to
        // draw.
        Unregister();
        OBQReportPdf& state = *report_.pdf;
        if (!state.document || (pendingRows_.empty() && titlePages_.empty())) {
            pendingRows_.clear();
            titlePages_.clear();
            return;
        }
        // One layout serves every queued page and row, so all pages of a section share the same
        // column positions.
        LayOutColumns();
        for (const TitlePage& titles : titlePages_) {
            HPDF_Page_SetFontAndSize(titles.page, state.bodyFont, kFontSize);
            HPDF_Page_SetRGBFill(titles.page, 0, 0, 0);
            for (unsigned i = 0; i < report_.columns.size(); ++i) {
                const OBQReportColumn& column = report_.columns[i];
                if (report_.Visible(i)) DrawText(titles.page, column, state.bodyFont, column.title, titles.y);
            }
        }
        std::vector<std::string_view> texts;
        for (const PendingRow& row : pendingRows_) {
            HPDF_Page_SetRGBFill(row.page, 0, 0, 0);
            // Hidden columns have empty texts and are skipped below, so only visible columns are
            // drawn.
            row.Split(texts);
            for (unsigned i = 0; i < texts.size(); ++i) {
                const OBQReportColumn& column = report_.columns[i];
                const std::string text(texts[i]);
                if (text.empty()) continue;
                if (column.flags & OBQCOL_TAGS) DrawTags(row.page, column, text, row.y);
                else DrawText(row.page, column, ValueFont(column), text, row.y + 3);
            }
        }
        pendingRows_.clear();
        titlePages_.clear();
    }

    HPDF_Font ValueFont(const OBQReportColumn& column) const {
        const OBQReportPdf& state = *report_.pdf;
        return (column.flags & OBQCOL_FIXED) ? state.fixedFont : state.bodyFont;
    }

    // Positions and widths of the columns: the share of each visible column by its declared width,
    // widened to its widest value (title or pending row) where the page has room.
    void LayOutColumns() {
        const OBQReportPdf& state = *report_.pdf;
        std::vector<float> widest(report_.columns.size(), 0.0f);
        std::vector<std::string_view> texts;
        for (const PendingRow& row : pendingRows_) {
            row.Split(texts);
            for (unsigned i = 0; i < texts.size(); ++i) {
                if (texts[i].empty()) continue;
                const OBQReportColumn& column = report_.columns[i];
                // Each width is measured in the font the value will be drawn with, so fixed-width
                // columns are measured in the fixed font.
                const float width = (column.flags & OBQCOL_TAGS) ? TagsWidth(texts[i]) : TextWidth(ValueFont(column), texts[i]);
                widest[i] = std::max(widest[i], width);
            }
        }
        std::vector<OBQColumnNeed> needs;
        for (unsigned i = 0; i < report_.columns.size(); ++i) {
            const OBQReportColumn& column = report_.columns[i];
            if (!report_.Visible(i)) continue;
            OBQColumnNeed need;
            need.share = float(column.width) * state.unit;
            // A column is never asked for less than its title needs, 5 points inside each edge
            // included.
            need.title = TextWidth(state.bodyFont, column.title) + kColumnPadding;
            need.needed = std::max(need.title, widest[i] + kColumnPadding);
            needs.push_back(need);
        }
        // Columns are fitted to the first queued page when there is one, because state.page may
        // already be a later page.
        const float usable = (titlePages_.empty() ? UsableWidth() : UsableWidth(titlePages_.front().page));
        const std::vector<float> widths = OBQReport_FitColumns(needs, usable);
        // Starts 5 points inside the margin, the left padding of the first column.
        float x = state.leftMargin + 5;
        size_t visible = 0;
        for (unsigned i = 0; i < report_.columns.size(); ++i) {
            OBQReportColumn& column = report_.columns[i];
            column.position = x;
            // A hidden column gets the current x and a width from its declared share, but does not
            // move later columns.
            if (!report_.Visible(i)) {
                column.pageWidth = float(column.width) * state.unit;
                continue;
            }
            column.pageWidth = widths[visible++];
            x += column.pageWidth;
        }
    }

    // A title or value in its column: left-aligned at the column's position, or right-aligned
    // ending 5 points before its right edge; cut with "..." when the column is narrower.
    void DrawText(HPDF_Page page, const OBQReportColumn& column, HPDF_Font font, const std::string& text, float y) {
        // The column keeps 10 points of padding; text too long is cut with "..." and text with no
        // room at all is skipped.
        const std::string shown = FitText(font, text, column.pageWidth - kColumnPadding);
        if (shown.empty()) return;
        HPDF_Page_SetFontAndSize(page, font, kFontSize);
        float x = column.position;
        // Right-aligned text is measured after cutting, so its end lands 5 points before the
        // column's right edge.
        if (column.flags & OBQCOL_RIGHT) x = column.position + column.pageWidth - 5 - TextWidth(font, shown);
        HPDF_Page_BeginText(page);
        HPDF_Page_TextOut(page, x, y, shown.c_str());
        HPDF_Page_EndText(page);
    }

    float TagsWidth(std::string_view value) const {
        float width = 0;
        // Each tag takes its text plus 8 points of box and 2 points of gap; tags of 20 and 30
        // points give 30 + 40 − 2 = 68 once the last gap is dropped.
        for (const std::string& tag : Tags(value)) width += TextWidth(report_.pdf->bodyFont, tag) + 8 + 2;
        return width > 0 ? width - 2 : 0;
    }

    // Tags as white text on black boxes, side by side; those that do not fit the column give way
    // to "...".
    void DrawTags(HPDF_Page page, const OBQReportColumn& column, const std::string& value, float y) {
        OBQReportPdf& state = *report_.pdf;
        HPDF_Page_SetFontAndSize(page, state.bodyFont, kFontSize);
        const float end = column.position + column.pageWidth - kColumnPadding;
        float x = column.position;
        for (const std::string& tag : Tags(value)) {
            const float width = TextWidth(state.bodyFont, tag);
            // Drawing stops at the first tag whose box would pass the column's end, so the tags
            // after it are left out even when they are short.
            if (x + width + 8 > end) {
                // The "..." is drawn only when the mark itself fits the space left.
                if (x + TextWidth(state.bodyFont, kCut) <= end) {
                    HPDF_Page_SetRGBFill(page, 0, 0, 0);
                    HPDF_Page_BeginText(page);
                    HPDF_Page_TextOut(page, x, y + 3, kCut);
                    HPDF_Page_EndText(page);
                }
                break;
            }
            HPDF_Page_SetRGBFill(page, 0, 0, 0);
            // The box stands 1 point above the slot's bottom and is 2 points shorter than a row,
            // so the boxes of adjacent rows do not touch.
            HPDF_Page_Rectangle(page, x, y + 1, width + 8, state.rowHeight - 2);
            HPDF_Page_Fill(page);
            HPDF_Page_SetRGBFill(page, 1, 1, 1);
            HPDF_Page_BeginText(page);
            HPDF_Page_TextOut(page, x + 4, y + 3, tag.c_str());
            HPDF_Page_EndText(page);
            x += width + 8 + 2;
        }
        HPDF_Page_SetRGBFill(page, 0, 0, 0);
    }

    void Register() {
        PendingDrawing* const self = this;
        std::vector<PendingDrawing*>& pending = report_.pdf->pending;
        // The list holds each form at most once, however many rows or pages it queues.
        if (std::find(pending.begin(), pending.end(), self) == pending.end()) pending.push_back(self);
    }
    void Unregister() {
        // Does nothing for a form that has no shared state.
        if (!report_.pdf) return;
        PendingDrawing* const self = this;
        std::vector<PendingDrawing*>& pending = report_.pdf->pending;
        pending.erase(std::remove(pending.begin(), pending.end(), self), pending.end());
    }

    struct PendingRow {
        HPDF_Page page;
        float y;
        // The text of every column, each ended by a NUL (nothing before it for no value or a
        // hidden column): one allocation a row, as a long section holds many.
        std::string texts;

        void Split(std::vector<std::string_view>& out) const {
            out.clear();
            // Splits at each NUL; since each column's text ends with one, a row with three columns
            // gives three views, empty ones included.
            for (size_t start = 0, end; (end = texts.find('\0', start)) != std::string::npos; start = end + 1)
                out.push_back(std::string_view(texts).substr(start, end - start));
        }
    };
    struct TitlePage {
        HPDF_Page page;
        float y;
    };
    std::vector<PendingRow> pendingRows_;
    std::vector<TitlePage> titlePages_;
    // Rows written since the last Header; zero at EndSection means the section had no rows.
    uint32_t sectionRows_ = 0;
};

}  // namespace

// Builds the PDF form for a report; the form keeps a reference to the report, which must outlive
// the form.
std::unique_ptr<OBQReportForm> OBQReportForm_Pdf(OBQReport& report) { return std::make_unique<PdfForm>(report); }
