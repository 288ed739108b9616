// Loading a text scan file (scan-list definitions are in scan_file_list.cpp).
#include <cctype>
#include <cstring>
#include <string>

#include "reports/report.h"
#include "runtime/file.h"
#include "runtime/program.h"
#include "text/clock.h"
#include "volumes/barcode.h"
#include "volumes/scan_file.h"
#include "volumes/scan_file_lines.h"
#include "volumes/volume_identity.h"

namespace {

// Printable characters only, without leading and trailing characters up to space.
std::string CleanLine(const std::string& line) {
    // Filtering runs before trimming, so tabs, CRs and other non-printables are already gone when
    // the trim loops run; for example " \tAB \r" becomes " AB " and then "AB".
    std::string out;
    for (char c : line)
        if (std::isprint(static_cast<unsigned char>(c))) out += c;
    size_t begin = 0, end = out.size();
    while (begin < end && static_cast<unsigned char>(out[begin]) <= ' ') ++begin;
    while (end > begin && static_cast<unsigned char>(out[end - 1]) <= ' ') --end;
    return out.substr(begin, end - begin);
}

bool IsDefinitionPath(const char* path) {
    const char* dot = std::strrchr(path, '.');
    // Only the text after the last dot counts, and the match is case-sensitive, so "a.b.qxidef" is
    // a definition path; a name that is only ".qxidef" is not, because its dot is the first
    // character.
    return dot && dot != path && std::strcmp(dot, ".qxidef") == 0;
}

// The text for a report row: a "|" in it must not start another column.
std::string RowText(const std::string& text) {
    // The escaping works on a copy, so the line stored or reported elsewhere keeps its bars.
    std::string out = text;
    OBQReport::EscapeBars(&out[0], out.size());
    return out;
}

void Reject(ZEPH10ScanFile& scanFile, uint32_t line, const std::string& text, const char* reason) {
    // The rejected count goes up even when no hook is set; the hook gets the line number, the
    // cleaned text, 0 and the reason.
    ++scanFile.rejected;
    if (scanFile.rejectionHook) scanFile.rejectionHook(scanFile, line, text.c_str(), 0, reason);
}

}  // namespace

// Returns 1 once the whole stream has been read, even if some lines were rejected; returns 0 when
// the file cannot be opened or a read fails.
int ZEPH10ScanFile_Load(ZEPH10ScanFile& scanFile, ZEPH10APIControl* api, const char* path, OBQReport* loadReport) {
    // The API control's log wins over the scan file's own log, and either may be absent.
    OBQProgram* log = api && api->log ? api->log : scanFile.log;
    scanFile.loadTime = OBQClock_Now();
    if (loadReport) {
        loadReport->width = 1;
        loadReport->reportId = 108;
        loadReport->AddColumn(6, "Seq.", OBQCOL_RIGHT | OBQCOL_COUNT);
        loadReport->AddColumn(6, "Record", OBQCOL_RIGHT | OBQCOL_COUNT);
        loadReport->AddColumn(40, "Barcode", 0);
        loadReport->AddColumn(20, "Resolved As", 0);
        loadReport->AddColumn(6, "Status", 0);
        loadReport->AddColumn(64, "Notes", 0);
        loadReport->Header(nullptr, scanFile.reportTitle.c_str(), nullptr);
    }
    // The report columns and header are already set up at this point, so a definition file is
    // handed over with the same report.
    if (path && IsDefinitionPath(path)) return ZEPH10ScanFile_LoadDefinition(scanFile, api, path, loadReport, log);

    if (log) log->Message(OBQ_NORMAL, 0, "Loading Scan List File");
    OBQFile file;
    file.owner = log;
    // With no path the lines come from stdin, which is why only a named file is closed after the
    // loop.
    FILE* stream = path ? OBQFile_Open(&file, path, "rb", "Spoolmark Scan-File") : stdin;
    if (!stream) {
        if (loadReport) loadReport->Close();
        return 0;
    }
    ZEPH10Barcode barcode;
    ZEPH10Barcode_Init(&barcode, api, log);

    ZEPH10ScanFileLines lines(stream);
    std::string raw;
    uint32_t number = 0;
    bool toldUnicode = false;
    while (lines.Next(raw)) {
        ++number;
        if (lines.unicode() && !toldUnicode) {
            toldUnicode = true;
            if (log) log->Message(OBQ_EVENT, 0, "Input file detected as UNICODE. Records will be converted to ASCII");
        }
        scanFile.progress.Add(1);
        const std::string line = CleanLine(raw);
        // Blank and '#' lines are skipped only after they are counted, so Seq. in the report is
        // the physical line number, not the record number.
        if (line.empty() || line[0] == '#') continue;

        ZEPH10ParsedBarcode key;
        // With NO_PARSE, no barcode parsing happens: the first 10 characters become the volume id,
        // and unless UNQUALIFIED is set, the barcode's default customer and media fill the rest of
        // the key.
        if (scanFile.flags & ZEPH10SCAN_NO_PARSE) {
            key.setVolumeId(line.substr(0, 10));
            if (!(scanFile.flags & ZEPH10SCAN_UNQUALIFIED)) {
                key.setCustomerId(barcode.defaultCustomerId);
                key.setMediaId(barcode.defaultMediaId);
            }
        } else if (ZEPH10Barcode_Parse(barcode, line.c_str(), key, nullptr, nullptr) != 0) {
            if (loadReport) loadReport->Row("%u| |%s | |NOT-OK|Failed barcode resolution", number, RowText(line).c_str());
            if (log) log->Message(OBQ_ERROR, 0, "Error parsing Scan-File record at line: %u", number);
            Reject(scanFile, number, line, "Failed barcode resolution");
            continue;
        } else if (key.notAVolume()) {
            // A line that parses but is not a volume is skipped silently: it is not counted as
            // loaded or rejected, and it gets no report row.
            continue;
        }
        ++scanFile.loaded;
        // The key holds the customer id at offset 0, the media id at 4 and the volume id at 8, as
        // the identity call reads it.
        const char* k = reinterpret_cast<const char*>(key.key());
        if (loadReport)
            loadReport->Row("%u|%u|%s |%s |OK", number, scanFile.loaded, RowText(line).c_str(),
                            ZEPH10Volume_Identity(k, k + 4, k + 8));
        ZEPH10ScanFile_AddByKey(scanFile, key.key(), 0);
    }

    if (path) OBQFile_Close(&file);
    ZEPH10Barcode_Destroy(barcode);
    // The read error is checked only after the file and barcode are released; lines added before
    // the error stay in the scan file.
    if (lines.readError()) {
        if (log) log->Message(OBQ_ERROR, 0, "Error reading file: %s", strerror(lines.readError()));
        if (loadReport) loadReport->Close();
        return 0;
    }
    // The final count is the size of the scan file's entries, not the loaded counter.
    if (log)
        log->Message(OBQ_NORMAL, 0, "Scan-File load is now complete. %u records loaded",
                     static_cast<unsigned>(scanFile.entries.size()));
    if (loadReport) loadReport->Close();
    return 1;
}
