// Diagnostics of the import engine: the dump run, which shows every record with the values the
// definition gives it under a ruler of offsets (CSV records with their fields numbered), and the
// listing of the engine's vocabulary.
#include <cstring>
#include <string>

#include "definitions/import.h"

namespace {

// A space, then 400 characters: the tens digit at every tenth position, dots between, so a
// record printed under it shows the 0-based offsets of its characters.
const std::string& Ruler() {
    static const std::string ruler = [] {
        std::string text(" ");
        for (unsigned p = 0; p < 400; ++p) text += p % 10 == 0 ? char('0' + (p / 10) % 10) : '.';
        return text;
    }();
    return ruler;
}

// The ruler and the record lines go to the report's output (standard output) between the rows.
// A JSON report there is one document that a reader parses as a whole: lines of another kind
// would break it, so with JSON the rows alone show the record.
bool RulerShown(const OBQReport& report) { return report.format != OBQRPT_JSON; }

void ClearColumns(OBQReport& report) {
    report.columns.clear();
    report.columnCount = 0;
    report.width = 1;
    report.hiddenWidth = 0;
}

int DumpRecord(OBQImport& engine) {
    std::string value;
    for (const auto& field : engine.fields) {
        if (!field->value) continue;
        value = *field->value;
        OBQReport::EscapeBars(value.data(), value.size());
        engine.report.Row("%u|%.*s|%u|%u|%s", unsigned(engine.recordIndex), int(OBQImportField::kNameWidth),
                          field->name, unsigned(field->value->size()), field->matchedTranslation, value.c_str());
    }
    if (!(engine.flags & OBQIMPF_ODBC) && RulerShown(engine.report)) {
        size_t length = strnlen(engine.record, OBQImport::kRecordLength);
        while (length > 0 && static_cast<unsigned char>(engine.record[length - 1]) <= ' ') --length;
        if (engine.csvDelimiter) {
            // EXTRACT counts CSV fields, not characters: a ruler of characters would mislead.
            // The record, then each field numbered as EXTRACT takes it (unquoted).
            OBQCSVFields csv;
            OBQCSV_Split(csv, engine.record, length, engine.csvDelimiter);
            engine.report.Print("\n %.*s\n", int(length), engine.record);
            for (size_t number = 1; number <= csv.Count(); ++number) {
                const std::string_view field = csv.Field(number);
                engine.report.Print("  %3u: %.*s\n", unsigned(number), int(field.size()), field.data());
            }
            engine.report.Print("\n");
            engine.report.Rule();
            return 1;
        }
        const std::string& ruler = Ruler();
        const size_t shown = std::min(length + 1, ruler.size());
        engine.report.Print("\n%.*s\n", int(shown), ruler.c_str());
        engine.report.Print(" %.*s\n\n", int(length), engine.record);
    }
    engine.report.Rule();
    return 1;
}

}  // namespace

int OBQImport::DumpRun() {
    ClearColumns(report);
    report.AddColumn(5, "Rec.", OBQCOL_RIGHT);
    report.AddColumn(20, "Field", 0);
    report.AddColumn(6, "Length", OBQCOL_RIGHT);
    report.AddColumn(6, "Trans.", OBQCOL_RIGHT);
    report.AddColumn(100, "Value", 0);
    report.Header(nullptr, "Import Dump Report", "%s", "");
    auto programCallback = std::move(recordCallback);
    recordCallback = DumpRecord;
    const int result = Run();
    report.EndSection();
    recordCallback = std::move(programCallback);
    return result;
}

void OBQImport::ListFields() {
    ClearColumns(report);
    report.AddColumn(4, "Seq.", 0);
    report.AddColumn(20, "Field", 0);
    report.Header(nullptr, "Import Engine Fields", nullptr);
    unsigned position = 0;
    for (const auto& field : fields)
        report.Row("%u|%.*s", ++position, int(OBQImportField::kNameWidth), field->name);
    report.EndSection();
    parser.SyntaxList(nullptr, &report);
    OBQImport_OdbcListSources(*this);
}
