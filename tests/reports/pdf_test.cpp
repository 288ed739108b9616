// PDF form, checked with poppler's readers (pdfinfo, pdftotext, pdftohtml, pdffonts, pdftoppm) and
// the QR code with zbarimg, not with our own code.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "report_fixture.h"

using namespace reporttest;
using testsupport::run;

namespace {

// Only pdfinfo's standard output is kept, so a missing or unreadable file shows up as an empty
// text in which the later lookups find nothing.
std::string Info(const std::string& pdf) { return run({"pdfinfo", pdf}).out; }

// Reads the page count from the pdfinfo line that begins "Pages:"; for "Pages:          3"
// substr(6) leaves the padded "          3" and stoi skips the spaces, giving 3. It returns -1
// when no such line exists, for instance when no PDF was written, so an ASSERT_EQ on the count
// fails with -1 instead of throwing.
int Pages(const std::string& pdf) {
    std::istringstream in(Info(pdf));
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("Pages:", 0) == 0) return std::stoi(line.substr(6));
    return -1;
}

std::string PageText(const std::string& pdf, int page) {
    // -f and -l set to the same number restrict the text to that one page, -layout keeps words
    // roughly where they stand on it, and "-" sends the text to standard output.
    return run({"pdftotext", "-layout", "-f", std::to_string(page), "-l", std::to_string(page), pdf, "-"}).out;
}

// Bookmark titles as poppler lists them ("<item page=...>title</item>").
std::vector<std::string> Bookmarks(const std::string& pdf, const std::string& dir) {
    // pdftohtml -xml writes the outline as outline.xml under dir; each call overwrites the file of
    // the call before, and -q keeps its messages off the test's output.
    run({"pdftohtml", "-xml", "-i", "-q", pdf, dir + "/outline"});
    const std::string xml = testsupport::readFile(dir + "/outline.xml");
    std::vector<std::string> titles;
    size_t at = 0;
    // Items are taken in the order of the XML, so a nested bookmark follows its parent: this is
    // why "Customer ACME" comes right after "Picking" in the expected list. Each title is the raw
    // text between '>' and "</item>", with any XML entities left unescaped, and `at = close` moves
    // the search past the item just read.
    while ((at = xml.find("<item", at)) != std::string::npos) {
        size_t open = xml.find('>', at) + 1, close = xml.find("</item>", open);
        titles.push_back(xml.substr(open, close - open));
        at = close;
    }
    return titles;
}

// RGB of the pixel at (x, y) points from the top left of a page rendered at 72 dpi.
struct Rgb {
    int r, g, b;
};
Rgb Pixel(const std::string& pdf, int page, int x, int y, const std::string& dir) {
    // At 72 dpi one pixel is one point, so x and y in points index the image directly; -singlefile
    // names the output pixel.ppm with no page suffix, and each call overwrites it.
    run({"pdftoppm", "-r", "72", "-f", std::to_string(page), "-l", std::to_string(page), "-singlefile", pdf, dir + "/pixel"});
    const std::string ppm = testsupport::readFile(dir + "/pixel.ppm");
    std::istringstream in(ppm);
    std::string magic;
    int width, height, max;
    in >> magic >> width >> height >> max;
    in.get();
    // Each pixel takes three bytes, red, green and blue. On a letter page 612 pixels wide, the
    // pixel (300, 45) starts (45 × 612 + 300) × 3 = 83520 bytes after the header.
    const size_t offset = size_t(in.tellg()) + (size_t(y) * size_t(width) + size_t(x)) * 3;
    // A render that failed, or a point outside the image, gives {-1, -1, -1}, so the colour checks
    // fail instead of reading past the data.
    if (magic != "P6" || offset + 2 >= ppm.size()) return {-1, -1, -1};
    // The casts to unsigned char keep bytes above 127 from turning negative where char is signed.
    return {static_cast<unsigned char>(ppm[offset]), static_cast<unsigned char>(ppm[offset + 1]),
            static_cast<unsigned char>(ppm[offset + 2])};
}

// Words of a page as poppler places them (pdftotext -bbox), in reading order.
struct Word {
    double xMin, yMin, xMax, yMax;
    std::string text;
};
// pdftotext -bbox writes XHTML with one <word xMin yMin xMax yMax> element per word, in points
// from the top left of the page.
std::vector<Word> Words(const std::string& pdf, int page) {
    const std::string html =
        run({"pdftotext", "-bbox", "-f", std::to_string(page), "-l", std::to_string(page), pdf, "-"}).out;
    std::vector<Word> words;
    size_t at = 0;
    while ((at = html.find("<word ", at)) != std::string::npos) {
        Word word{};
        const size_t open = html.find('>', at);
        // The loop stops at the first word tag without the four coordinates in this order, or
        // without a closing '>'; the words read before it are still returned.
        if (sscanf(html.c_str() + at, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &word.xMin, &word.yMin,
                   &word.xMax, &word.yMax) != 4 || open == std::string::npos)
            break;
        const size_t close = html.find("</word>", open);
        // The text is taken raw, so XML entities in a word stay escaped.
        word.text = html.substr(open + 1, close - open - 1);
        words.push_back(word);
        at = close;
    }
    return words;
}

// The first word of the page whose text is `text`; xMin -1 when there is none.
Word Find(const std::vector<Word>& words, const std::string& text) {
    for (const Word& word : words)
        if (word.text == text) return word;
    // A word that is not found keeps `text` and gets -1 as every coordinate, so callers can
    // ASSERT_GE(xMin, 0) to require that it was found.
    return Word{-1, -1, -1, -1, text};
}

// There is one column for each kind of flag: plain, numeric and right-aligned, tags, and fixed.
// The tests expect the numeric column's 1000 as "1,000" and the tags "[offsite][ vault ]" as the
// words "offsite" and "vault".
void Columns(OBQReport& report) {
    report.AddColumn(10, "Volume", 0);
    report.AddColumn(8, "Count", OBQCOL_NUMERIC | OBQCOL_RIGHT);
    report.AddColumn(20, "Tags", OBQCOL_TAGS);
    report.AddColumn(10, "Serial", OBQCOL_FIXED);
}

}  // namespace

class PdfReportTest : public ReportTest {
protected:
    // dir is a member, so it is built before this body runs and dir.file can be used here. Each
    // test writes report.pdf into its own temporary directory unless it sets ZEPHPDFOUTPUTPATH
    // again.
    PdfReportTest() {
        Env("ZEPHREPORTFORMAT", "pdf");
        Env("ZEPHPDFOUTPUTPATH", dir.file("report.pdf"));
    }
    std::string Pdf() const { return dir.file("report.pdf"); }
    testsupport::TempDir dir;
};

TEST_F(PdfReportTest, ThreePagesWithFooterTitlesRowsAndAQrCodeOnEveryPage) {
    {
        OBQReport report;
        Columns(report);
        report.reportId = 42;
        report.Header(nullptr, "Inventory", nullptr);
        // 54 rows fit on a letter page without notes: 120 rows make three pages.
        for (int i = 1; i <= 120; ++i) report.Row("VOL%05d|%d|[offsite][ vault ]|SN%d", i, i * 1000, i);
        report.EndSection();
        report.Close();
    }
    // With 54 rows to a page, 120 rows split as 54 + 54 + 12.
    ASSERT_EQ(Pages(Pdf()), 3);
    EXPECT_NE(Info(Pdf()).find("Author:          Spoolmark"), std::string::npos);
    const std::string first = PageText(Pdf(), 1);
    for (const char* expected : {"Inventory", "Production Time: Friday, March 14, 2025 - 13:45:30 (UTC)", "Report-ID 042",
                                 "Page 1", "Volume", "Count", "VOL00001", "1,000", "offsite", "vault", "SN1", "VOL00054"})
        EXPECT_NE(first.find(expected), std::string::npos) << expected;
    // Row 55 is the first row of page 2.
    EXPECT_EQ(first.find("VOL00055"), std::string::npos);
    const std::string third = PageText(Pdf(), 3);
    EXPECT_NE(third.find("Page 3"), std::string::npos);
    EXPECT_NE(third.find("VOL00120"), std::string::npos);
    EXPECT_EQ(third.find("Report-ID"), std::string::npos);  // only on the report's first page

    // Each page is rendered as a 200 dpi PNG for zbarimg; --raw prints only the decoded text. The
    // expected text is the page number, the title and the production time, separated by ';'.
    for (int page : {1, 3}) {
        const std::string png = dir.file("page" + std::to_string(page));
        run({"pdftoppm", "-r", "200", "-png", "-f", std::to_string(page), "-l", std::to_string(page), "-singlefile", Pdf(), png});
        auto decoded = run({"zbarimg", "-q", "--raw", png + ".png"});
        EXPECT_EQ(decoded.out, std::to_string(page) + ";Inventory;Friday, March 14, 2025 - 13:45:30\n") << decoded.err;
    }
}

TEST_F(PdfReportTest, SectionsGiveOneBookmarkPerDistinctTitleAndNotesBookmarksBelowIt) {
    {
        OBQReport report;
        Columns(report);
        report.Header(nullptr, "Picking", "Customer %s", "ACME");
        report.Row("V1|1|x|s");
        report.EndSection();
        // One bookmark is made for each distinct title, and the notes line "Customer ACME" becomes
        // a bookmark below "Picking".
        report.Header(nullptr, "Picking", nullptr);  // same title: no new bookmark
        report.Row("V2|2|x|s");
        report.EndSection();
        report.Header(nullptr, "Distribution", nullptr);
        report.Row("V3|3|x|s");
        report.EndSection();
        report.Close();
    }
    EXPECT_EQ(Pages(Pdf()), 3);  // every section with rows ends its page
    EXPECT_EQ(Bookmarks(Pdf(), dir.path()), (std::vector<std::string>{"Picking", "Customer ACME", "Distribution"}));
    EXPECT_NE(PageText(Pdf(), 1).find("Customer ACME"), std::string::npos);
}

TEST_F(PdfReportTest, PageSizeAndOrientationFromTheEnvironment) {
    struct Case {
        const char* size;
        const char* orientation;
        const char* expected;
    };
    // An unknown size ("tabloid") falls back to letter, and an unknown orientation ("sideways")
    // leaves the page portrait. "LEGAL" and "Landscape" are matched regardless of case, giving
    // legal's 612 × 1008 turned on its side.
    const Case cases[] = {
        {"a4", nullptr, "595.276 x 841.89 pts (A4)"},
        {"tabloid", nullptr, "612 x 792 pts (letter)"},
        {"LEGAL", "Landscape", "1008 x 612 pts"},
        {"letter", "sideways", "612 x 792 pts (letter)"},
    };
    for (const Case& test : cases) {
        testsupport::ScopedEnv size("ZEPHPDFPAGESIZE", std::string(test.size));
        // A null orientation unsets the variable for its case, so a value set for an earlier case
        // does not carry over.
        testsupport::ScopedEnv orientation("ZEPHPDFORIENTATION",
                                           test.orientation ? std::optional<std::string>(test.orientation) : std::nullopt);
        {
            OBQReport report;
            Columns(report);
            report.Header(nullptr, "T", nullptr);
            report.Row("V|1|x|s");
            report.Close();
        }
        EXPECT_NE(Info(Pdf()).find(test.expected), std::string::npos) << test.size << "\n" << Info(Pdf());
    }
}

TEST_F(PdfReportTest, HeadingColourSixHexDigitsOrNavy) {
    // Only six hex digits are taken as a colour; five digits, or a non-hex 'g', fall back to navy
    // (0, 0, 128).
    const std::pair<const char*, Rgb> cases[] = {{"ff0000", {255, 0, 0}}, {"12345", {0, 0, 128}}, {"00ff0g", {0, 0, 128}}};
    for (const auto& [colour, expected] : cases) {
        testsupport::ScopedEnv env("ZEPHPDFCOLORHDR", std::string(colour));
        {
            OBQReport report;
            Columns(report);
            report.Header(nullptr, "T", nullptr);
            report.Row("V|1|x|s");
            report.Close();
        }
        // Inside the title band, left of the QR code: 300 points across, 45 down from the top.
        Rgb pixel = Pixel(Pdf(), 1, 300, 45, dir.path());
        // A tolerance of 2 allows for small rounding in the rendered colour.
        EXPECT_NEAR(pixel.r, expected.r, 2) << colour;
        EXPECT_NEAR(pixel.g, expected.g, 2) << colour;
        EXPECT_NEAR(pixel.b, expected.b, 2) << colour;
    }
}

TEST_F(PdfReportTest, SectionWithoutRowsAddsAPageOnlyWithBlankPageText) {
    for (bool blankText : {false, true}) {
        testsupport::ScopedEnv env("ZEPHPDFBLANKPAGETEXT",
                                   blankText ? std::optional<std::string>("Nothing to report") : std::nullopt);
        {
            OBQReport report;
            Columns(report);
            report.Header(nullptr, "First", nullptr);
            report.Row("V|1|x|s");
            report.EndSection();
            report.Header(nullptr, "Empty", nullptr);
            report.EndSection();
            report.Close();
        }
        // Without ZEPHPDFBLANKPAGETEXT the section without rows adds no page. With it, that
        // section gets page 2, which carries the text.
        EXPECT_EQ(Pages(Pdf()), blankText ? 2 : 1);
        if (blankText) {
            EXPECT_NE(PageText(Pdf(), 2).find("Nothing to report"), std::string::npos);
        }
    }
}

TEST_F(PdfReportTest, GroupHeadingsAndMasterSharingOneDocument) {
    {
        OBQReport master;
        Columns(master);
        OBQReport second;
        second.AddColumn(10, "Other", 0);
        // With master set, the second report draws into the master's document, so both reports end
        // up in report.pdf and its page numbers go on from the master's.
        second.master = &master;
        master.Header(nullptr, "Main", nullptr);
        master.GroupHeading("Group A");
        master.Row("V1|1|x|s");
        master.EndSection();
        second.reportId = 7;
        second.Header(nullptr, "Second", nullptr);
        second.Row("only");
        second.EndSection();
        second.Close();
        master.Close();
    }
    ASSERT_EQ(Pages(Pdf()), 2);
    EXPECT_NE(PageText(Pdf(), 1).find("Group A"), std::string::npos);
    const std::string page2 = PageText(Pdf(), 2);
    // The second report starts on page 2 with its own Report-ID, which is printed with three
    // digits: 7 becomes "007", as 42 became "042" above.
    for (const char* expected : {"Second", "Other", "only", "Page 2", "Report-ID 007"})
        EXPECT_NE(page2.find(expected), std::string::npos) << expected;
}

TEST_F(PdfReportTest, FontsFromTheEnvironmentIncludingAType1MetricsFile) {
    // This is a minimal Type 1 metrics file that defines only the space and "A"; the body font is
    // taken from a file path, while the fixed font is given by a standard font name.
    const std::string afm = dir.file("Vault.afm");
    testsupport::writeFile(afm,
                           "StartFontMetrics 2.0\nFontName VaultSans\nFullName Vault Sans\nFamilyName Vault\n"
                           "Weight Medium\nItalicAngle 0\nIsFixedPitch false\nFontBBox 0 -200 1000 800\n"
                           "UnderlinePosition -100\nUnderlineThickness 50\nVersion 1.0\nEncodingScheme AdobeStandardEncoding\n"
                           "CapHeight 700\nXHeight 500\nAscender 750\nDescender -200\nStartCharMetrics 2\n"
                           "C 32 ; WX 250 ; N space ; B 0 0 0 0 ;\nC 65 ; WX 600 ; N A ; B 0 0 600 700 ;\n"
                           "EndCharMetrics\nEndFontMetrics\n");
    Env("ZEPHPDFFONTBODY", afm);
    Env("ZEPHPDFFONTTT", "Times-Roman");
    Env("ZEPHPDFFONTTITLE", "NoSuchFont");  // falls back to Helvetica-Bold
    // Started before the report, so it catches the error the PDF library prints for the unknown
    // title font.
    StdoutCapture out;
    {
        OBQReport report;
        Columns(report);
        report.Header(nullptr, "T", nullptr);
        report.Row("A|1|x|s");
        report.Close();
    }
    const std::string errors = out.Text();
    const std::string fonts = run({"pdffonts", Pdf()}).out;
    for (const char* name : {"VaultSans", "Times-Roman", "Helvetica-Bold"})
        EXPECT_NE(fonts.find(name), std::string::npos) << name << "\n" << fonts;
    EXPECT_NE(errors.find("Error PDF Object: error_no="), std::string::npos);  // the unknown title font
}

TEST_F(PdfReportTest, CgiModeStreamsHeadersAndTheDocument) {
    // These CGI variables make the report stream to standard output as a download.
    // ZEPHPDFOUTPUTPATH then only names the file in Content-disposition.
    Env("REQUEST_URI", "/cgi-bin/report");
    Env("REQUEST_METHOD", "GET");
    Env("QUERY_STRING", "RPT=pdf");
    Env("ZEPHPDFOUTPUTPATH", "vault.pdf");
    StdoutCapture out;
    {
        OBQReport report;
        Columns(report);
        report.Header(nullptr, "T", nullptr);
        report.Row("V|1|x|s");
        report.Close();
    }
    const std::string text = out.Text();
    const std::string head = "Content-type: application/pdf\r\nContent-disposition: attachment; filename=\"vault.pdf\"\r\n"
                             "Content-Length: ";
    ASSERT_EQ(text.compare(0, head.size(), head), 0) << text.substr(0, 200);
    // The length line ends in "\r\n" and is followed by the blank line "\r\n". For
    // "Content-Length: 1234\r\n\r\n", the search finds the '\n' after "1234\r", stoul stops at the
    // '\r' and reads 1234, and the body begins three bytes after that '\n'.
    size_t lengthEnd = text.find("\n\r\n", head.size());
    ASSERT_NE(lengthEnd, std::string::npos);
    const size_t length = std::stoul(text.substr(head.size(), lengthEnd - head.size()));
    const std::string body = text.substr(lengthEnd + 3);
    // Content-Length must match the bytes that follow exactly, and the body written to a file must
    // open as a one-page PDF.
    EXPECT_EQ(body.size(), length);
    testsupport::writeFile(dir.file("cgi.pdf"), body);
    EXPECT_EQ(Pages(dir.file("cgi.pdf")), 1);
    EXPECT_FALSE(std::ifstream("vault.pdf").good());  // nothing written to a file in CGI mode
}

TEST_F(PdfReportTest, DefaultFileNameCarriesTheCreationTime) {
    testsupport::ScopedEnv unset("ZEPHPDFOUTPUTPATH", std::nullopt);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // With no output path set, the file goes into the working directory under a name made from the
    // creation time. Moving into dir keeps the file in the test's own directory, and the old
    // directory is restored afterwards.
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    {
        OBQReport report;
        Columns(report);
        report.Header(nullptr, "T", nullptr);
        report.Row("V|1|x|s");
        report.Close();
    }
    EXPECT_EQ(chdir(cwd), 0);
    EXPECT_EQ(Pages(dir.file("Report-2025-03-14-13-45-30.pdf")), 1);
}

// Every column is as wide as its widest value: a long barcode keeps clear of the description
// beside it, in the layouts of the programs' reports, and a value wider than the page allows is
// cut with "..." while the columns after it keep their places and the titles stay whole.
TEST_F(PdfReportTest, ColumnsAreAsWideAsTheirValuesAndTooLongValuesAreCutVisibly) {
    const std::string barcode = "0031.LTO9.X-5DE3C1DC";
    const std::string description = "NORTHSITE-ARCH-0042 quarterly archive of the general ledger, kept seven years";
    struct Layout {
        const char* name;
        struct Column {
            unsigned width;
            const char* title;
            uint32_t flags;
        };
        std::vector<Column> columns;  // as the programs declare them
        std::string row;
        bool descriptionWhole;  // else cut with "..." at the page's edge
    };
    // In the import report the 100-character description fits whole; in the synchronization report
    // the columns before it take so much room that it is cut at the page's edge.
    const Layout layouts[] = {
        {"import report", {{7, "Seq.", OBQCOL_RIGHT}, {20, "Barcode", 0}, {100, "Description", 0}},
         "9|" + barcode + "|" + description, true},
        {"synchronization report",
         {{8, "Seq.", OBQCOL_RIGHT}, {8, "FileSeq.", OBQCOL_RIGHT}, {5, "Phase", OBQCOL_RIGHT}, {20, "Barcode", 0},
          {50, "Changed", 0}, {10, "Expiry", 0}, {44, "Description", 0}},
         "9|12|1|" + barcode + "|[LOCATION][ATTRIBUTE]|2026-01-31|" + description, false},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        {
            OBQReport report;
            for (const Layout::Column& column : layout.columns) report.AddColumn(column.width, column.title, column.flags);
            report.Header(nullptr, "Iron Mountain Inventory Import Report", nullptr);
            report.RowText(layout.row);
            report.Close();
        }
        const std::vector<Word> words = Words(Pdf(), 1);
        const Word code = Find(words, barcode), next = Find(words, "NORTHSITE-ARCH-0042");
        ASSERT_GE(code.xMin, 0) << "the barcode is not one word of its own";
        ASSERT_GE(next.xMin, 0);
        // The words after the barcode on its line begin well clear of it; the last ends on the page.
        Word last = code;
        for (const Word& word : words) {
            // Only words on the barcode's line (yMin within 1 point of it) and to its right are
            // checked, and the rightmost of them is kept as `last`.
            if (std::abs(word.yMin - code.yMin) >= 1 || word.xMin <= code.xMin) continue;
            EXPECT_GE(word.xMin, code.xMax + 4) << word.text;
            if (word.xMin > last.xMin) last = word;
        }
        EXPECT_LE(last.xMax, 612 - 9);
        // When the description is cut, the expected value is `last` with its final three
        // characters replaced by "...", which equals `last` only if it ends in "...". For example,
        // "gene..." gives "gene" + "..." = "gene...". When the description is whole, the last word
        // must be "years".
        EXPECT_EQ(last.text, layout.descriptionWhole ? "years" : last.text.substr(0, last.text.size() - 3) + "...");
        // A title and its values must start within half a point of each other.
        EXPECT_NEAR(Find(words, "Barcode").xMin, code.xMin, 0.5);  // the title stands over its values
        EXPECT_NEAR(Find(words, "Description").xMin, next.xMin, 0.5);
    }

    // A value wider than the page: cut with "...", the next column keeps its place, titles whole.
    const std::string huge(400, 'W');
    {
        OBQReport report;
        report.AddColumn(10, "Volume", 0);
        report.AddColumn(40, "Notes", 0);
        report.AddColumn(8, "Count", OBQCOL_NUMERIC | OBQCOL_RIGHT);
        report.Header(nullptr, "T", nullptr);
        report.Row("%s|%s|%d", barcode.c_str(), huge.c_str(), 1234567);
        report.Close();
    }
    const std::vector<Word> words = Words(Pdf(), 1);
    // The numeric flag writes 1234567 with thousands separators, as "1,234,567".
    const Word code = Find(words, barcode), count = Find(words, "1,234,567");
    Word notes{-1, -1, -1, -1, ""};
    // The cut Notes value has no spaces, so it is one word starting with "WWW"; if several words
    // matched, the last one would be kept.
    for (const Word& word : words)
        if (word.text.rfind("WWW", 0) == 0) notes = word;
    ASSERT_GE(code.xMin, 0);
    ASSERT_GE(count.xMin, 0);
    ASSERT_GE(notes.xMin, 0);
    EXPECT_EQ(notes.text.substr(notes.text.size() - 3), "...") << notes.text;
    EXPECT_LT(notes.text.size(), huge.size());
    EXPECT_GE(notes.xMin, code.xMax + 4);
    // The Count column must start at least 4 points after the cut notes end, and must end inside
    // the letter page.
    EXPECT_GE(count.xMin, notes.xMax + 4);
    EXPECT_LE(count.xMax, 612 - 9);
    for (const char* title : {"Volume", "Notes", "Count"}) EXPECT_GE(Find(words, title).xMin, 0) << title;
}

// The widths are those of the whole section: a long value on its last page widens the column on
// its first page too, so titles and values stand in the same places on every page. Rows of a
// report that shares the document are drawn even when the master closes before it.
TEST_F(PdfReportTest, ColumnsKeepTheirPlacesOnEveryPageOfASection) {
    {
        OBQReport master;
        // The 4-character Barcode column must widen for the long barcode in row 120, which is on
        // page 3. The Description column on page 1 must move with it.
        master.AddColumn(4, "Barcode", 0);  // narrower than the long barcode needs
        master.AddColumn(30, "Description", 0);
        OBQReport second;
        second.AddColumn(10, "Other", 0);
        second.master = &master;
        master.Header(nullptr, "Main", nullptr);
        for (int i = 1; i <= 120; ++i) master.Row("%s|row%d", i == 120 ? "0031.LTO9.X-5DE3C1DC" : "A1", i);
        master.EndSection();
        second.Header(nullptr, "Second", nullptr);
        second.Row("pending");
        // The master closes while the second report is still open. The second report's row must
        // still be drawn, on page 4, after the master's three pages of 54 + 54 + 12 rows.
        master.Close();
        second.Close();
    }
    ASSERT_EQ(Pages(Pdf()), 4);
    const std::vector<Word> first = Words(Pdf(), 1), third = Words(Pdf(), 3);
    const Word code = Find(third, "0031.LTO9.X-5DE3C1DC");
    ASSERT_GE(code.xMin, 0);
    EXPECT_GE(Find(third, "row120").xMin, code.xMax + 4);
    // The title and the values must stand at the same x on pages 1 and 3, so the widths cover the
    // whole section and not only one page.
    EXPECT_NEAR(Find(first, "Description").xMin, Find(third, "Description").xMin, 0.01);
    EXPECT_NEAR(Find(first, "row1").xMin, Find(third, "row120").xMin, 0.01);
    EXPECT_GE(Find(Words(Pdf(), 4), "pending").xMin, 0);
}

// Values that fit the columns' shares of the page leave the layout by declared widths as it is:
// on a letter page (592 points between the margins) a column of 10 beside one of 30 begins
// 148 points to the right of the first.
TEST_F(PdfReportTest, ColumnsThatHoldTheirValuesKeepTheirDeclaredShares) {
    {
        OBQReport report;
        report.AddColumn(10, "Volume", 0);
        report.AddColumn(30, "Description", 0);
        report.Header(nullptr, "T", nullptr);
        report.Row("A00001L7|WEEKLY FULL BACKUP");
        report.Close();
    }
    const std::vector<Word> words = Words(Pdf(), 1);
    // The first column's title and value both begin at the left margin, 15 points in.
    EXPECT_NEAR(Find(words, "Volume").xMin, 15, 0.5);
    EXPECT_NEAR(Find(words, "A00001L7").xMin, 15, 0.5);
    // The second column starts at 15 + 592 × 10 / (10 + 30) = 15 + 148 points.
    EXPECT_NEAR(Find(words, "Description").xMin, 15 + 148, 0.5);
    EXPECT_NEAR(Find(words, "WEEKLY").xMin, 15 + 148, 0.5);
}
