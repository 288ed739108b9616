// ZEPH10IRM_Export: reads an Iron Mountain inventory file through an import definition and
// writes a Spoolmark export file (typed binary records the server's import facility reads),
// with a report of every volume written. It works offline: no server connection.
#include <unistd.h>

#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <system_error>

#include "definitions/import.h"
#include "definitions/import_options.h"
#include "export_output.h"
#include "export_pipeline.h"
#include "export_records.h"
#include "reports/report.h"
#include "text/clock.h"
#include "text/format.h"
#include "runtime/program_descriptor.h"
#include "server/program_session.h"
#include "volumes/volume_identity.h"

namespace {

const char* const kFields[] = {"CUSTOMER", "MEDIA", "VOLUME", "INDATE", "OUTDATE", "DESCRIPTION", "MOVEDATE",
                               "USER1", "USER2", "USER3", "USER4", "USER5", "USER6", "USER7", "USER8", "USER9"};

}  // namespace

// The program's state, handed to the import engine as its program context.
struct ZEPH10IRMExport_Context {
    OBQReport report;
    std::string_view offsite;        // repository-id of the vault (option text)
    std::string_view library;        // repository-id of the library
    ZEPH10ExportOutput* output = nullptr;
    ZEPH10ExportPipeline* pipeline = nullptr;  // the writing thread, when there is one
    std::unique_ptr<ZEPH10ExportVolumeWriter> writer;
    time_t defaultInDate = 0;
    uint32_t attributeIndex = 0;
    bool unqualified = false;        // ZEPHUNQUALIFIEDVOLUME, read once: the environment stays as it is
    // Reused for every volume, so the loop does not allocate.
    char descriptionText[256 + 1] = {};

    // The fields the program reads, looked up once: this is OBQImport_GetValue without the
    // search by name for every line of the inventory.
    enum Field { kCustomer, kMedia, kDescription, kInDate, kOutDate, kMoveDate, kVolume, kFieldCount };
    const OBQImportField* fields[kFieldCount] = {};
    bool fieldsFound = false;
    void FindFields(OBQImport& engine) {
        if (fieldsFound) return;
        static const char* const names[kFieldCount] = {"CUSTOMER", "MEDIA",    "DESCRIPTION", "INDATE",
                                                       "OUTDATE",  "MOVEDATE", "VOLUME"};
        for (int i = 0; i < kFieldCount; ++i) fields[i] = engine.FindField(names[i]);
        fieldsFound = true;
    }
    // The field's value as OBQImport_GetValue would give it in a buffer of size bytes read as a
    // terminated text: at most size characters (the engine's values never hold a NUL: records
    // keep printable characters only, and query columns end at their first NUL).
    std::string_view Get(Field which, size_t size) const {
        const std::string_view value = OBQImport::ValueOf(fields[which]);
        return value.size() <= size ? value : value.substr(0, size);
    }
};

namespace {

// A decimal number of seconds; 0 when the text does not read as a number.
int64_t Seconds(std::string_view text) {
    // The usual value is plain digits, read here; anything else goes to strtoll.
    int64_t value = 0;
    size_t i = 0;
    while (i < text.size() && i < 18 && text[i] >= '0' && text[i] <= '9') value = value * 10 + (text[i++] - '0');
    if (i == text.size()) return value;
    char terminated[64 + 1];
    const size_t n = text.size() < 64 ? text.size() : 64;
    memcpy(terminated, text.data(), n);
    terminated[n] = '\0';
    return static_cast<int64_t>(strtoll(terminated, nullptr, 10));
}

// A date field's seconds: the number the engine converted the date to, or else its text read
// as a decimal number.
int64_t DateSeconds(const OBQImport& engine, const ZEPH10IRMExport_Context& context,
                    ZEPH10IRMExport_Context::Field which) {
    long long seconds = 0;
    if (engine.SecondsOf(context.fields[which], seconds)) return static_cast<int64_t>(seconds);
    return Seconds(context.Get(which, 64));
}

}  // namespace

// Writes the records and the report row of one inventory line; false once the file cannot be
// written any more. Runs on the writing thread when there is one.
bool ZEPH10IRMExport_Write(ZEPH10IRMExport_Context& context, const ZEPH10ExportLine& line) {
    const std::string_view volume = line.volume;
    char checksum[11];
    const std::string_view volumeId = ZEPH10Volume_IdOf(volume, checksum);
    bool longBarcode = volume.size() > 10;

    ZEPH10ExportVolume v;
    v.customerId = line.customer;
    v.mediaId = line.media;
    v.volumeId = volumeId;
    v.in = line.in;
    v.out = line.out;
    v.move = line.move;
    v.offsite = context.offsite;
    v.library = context.library;
    v.attributeIndex = context.attributeIndex;

    const std::string_view description = line.description;
    v.description = description;
    if (!description.empty() && longBarcode && context.attributeIndex == 0) {
        // Without an attribute for it, the full volume text goes into the description, cut to
        // the attribute's 256 characters.
        char joined[256 * 2 + 4];
        const int n = snprintf(joined, sizeof joined, "%.*s [%.*s]", int(description.size()), description.data(),
                               int(volume.size()), volume.data());
        const size_t kept = n < 256 ? size_t(n) : 256;
        memcpy(context.descriptionText, joined, kept);
        context.descriptionText[kept] = '\0';
        v.description = std::string_view(context.descriptionText, kept);
        longBarcode = false;
    }
    if (longBarcode) v.longBarcode = volume;

    uint8_t* records = context.output->Room(kZEPH10ExportMaxVolumeBytes);
    if (!records) return false;
    context.output->Append(context.writer->Write(records, v));

    // The row of record index, identity and description, handed over as its values: this runs
    // for every line of the inventory.
    char sequence[24];
    char identity[kZEPH10VolumeIdentityMax + 1];
    const size_t sequenceLength = OBQFormat_Decimal(static_cast<long long>(line.sequence), sequence);
    const size_t identityLength =
        ZEPH10Volume_IdentityOf(identity, line.customer, line.media, volumeId, context.unqualified);
    context.report.RowValues({std::string_view(sequence, sequenceLength), std::string_view(identity, identityLength),
                              v.description});
    return true;
}

// The engine's callback for every volume line: takes the fields' values and writes the line, or
// hands it to the writing thread. Returns 0 (stop reading) once the file cannot be written.
int ZEPH10IRMExport_WriteVolume(OBQImport& engine) {
    auto& context = *static_cast<ZEPH10IRMExport_Context*>(engine.programContext);
    context.FindFields(engine);
    ZEPH10ExportLine line;
    line.sequence = engine.recordIndex;
    line.customer = context.Get(ZEPH10IRMExport_Context::kCustomer, 4);
    line.media = context.Get(ZEPH10IRMExport_Context::kMedia, 4);
    line.description = context.Get(ZEPH10IRMExport_Context::kDescription, 256);
    line.volume = context.Get(ZEPH10IRMExport_Context::kVolume, 256);
    line.in = DateSeconds(engine, context, ZEPH10IRMExport_Context::kInDate);
    if (line.in == 0) line.in = static_cast<int64_t>(context.defaultInDate);
    line.out = DateSeconds(engine, context, ZEPH10IRMExport_Context::kOutDate);
    line.move = DateSeconds(engine, context, ZEPH10IRMExport_Context::kMoveDate);
    if (context.pipeline) return context.pipeline->Add(line) ? 1 : 0;
    return ZEPH10IRMExport_Write(context, line) ? 1 : 0;
}

namespace {

struct Settings {
    std::string defaultInDate, definitionPath, offsite, library, outputPath;
    unsigned long attributeIndex = 0;
    int dumpMode = 0;
};

OBQProgramDescriptor Descriptor(Settings& s) {
    OBQProgramDescriptor d;
    d.name = "ZEPH10IRM_Export";
    d.description =
        "this program performs will read in an Iron Mountain inventory file and create a Spoolmark import file";
    d.buildDate = __DATE__;
    d.buildTime = __TIME__;
    d.options = {
        OBQImport_LongBarcodeAttributeRow(&s.attributeIndex),
        OBQOption::Text('I', "Default in-date", &s.defaultInDate).Default("1980-01-01").Argument("date")
            .Meaning("in date of records that have none (YYYY-MM-DD)"),
        OBQImport_DefinitionRow(&s.definitionPath),
        OBQImport_OffsiteRepositoryRow(&s.offsite),
        OBQImport_LibraryRepositoryRow(&s.library),
        OBQOption::File('f', "Output File", &s.outputPath)
            .Meaning("the export file; by default Spoolmark-Export-<start time>.qxexport"),
        OBQImport_DumpModeRow(&s.dumpMode),
    };
    d.synopsis = "< inventory > report";
    d.readsStandardInput = true;
    d.about = {
        "Reads the Iron Mountain inventory through the import definition and writes a Spoolmark export file of "
        "typed binary records for the server's own import facility, with the import report on standard output. "
        "It works offline: it makes no server connection.",
        "A volume whose out date is earlier than its in date is in the vault (the offsite repository), otherwise "
        "back in the library; the export records its creation in the library, its move to the vault at the in "
        "date and, when there is an out date, its move back. The file is written beside its final name and "
        "renamed into place when it is complete.",
    };
    d.environmentGroups = OBQENV_REPORTS | OBQENV_IMPORTS;
    d.environment = {{"ZEPHUNQUALIFIEDVOLUME", "The report shows the bare volume serial."}};
    d.exitStatus = {
        {"0", "The export file was written; in dump mode, the definition read the input."},
        {"1", "Option errors, a default in-date that cannot be read, a definition that does not load, an output "
              "file that cannot be created or written, an inventory that cannot be read to its end, or a report "
              "that cannot be written."},
    };
    d.examples = {
        {"ZEPH10IRM_Export -d default.qxidef -f inventory.qxexport < inventory.txt > import-report.txt",
         "Turn the vault's inventory into an export file, with the import report."},
    };
    return d;
}

OBQRunEnd Work(ZEPH10ProgramSession& session, Settings& s) {
    OBQProgram* program = &session.program;
    ZEPH10IRMExport_Context context;
    struct tm parts {};
    if (!strptime(s.defaultInDate.c_str(), "%Y-%m-%d", &parts)) {
        program->Message(OBQ_ERROR, 0, "Failed to parse default in-date");
        return OBQRunEnd::End(1);
    }
    context.defaultInDate = mktime(&parts);
    program->Message(OBQ_NORMAL, 0, "Default in-date set to: %s", OBQFormat_Time(context.defaultInDate, "%Y-%m-%d"));

    context.attributeIndex = static_cast<uint32_t>(s.attributeIndex);
    context.unqualified = ZEPH10Volume_Unqualified();
    context.offsite = s.offsite;
    context.library = s.library;
    context.writer = std::make_unique<ZEPH10ExportVolumeWriter>(s.offsite, s.library, context.attributeIndex);

    OBQImport engine;
    engine.Init(program);
    engine.recordCallback = ZEPH10IRMExport_WriteVolume;
    engine.programContext = &context;
    for (const char* field : kFields) engine.AddField(field);
    engine.RequireFields({"CUSTOMER", "MEDIA", "VOLUME"}, !s.dumpMode);  // the key of every volume
    if (!engine.Load(s.definitionPath.c_str())) return OBQRunEnd::End(1);

    if (s.dumpMode) {
        const int result = engine.DumpRun();
        engine.Destroy();  // closes the dump report: a report that could not be written fails the run
        return OBQRunEnd::End(result == 0 && !engine.report.failed() ? 0 : 1);
    }

    std::string path = !s.outputPath.empty() ? s.outputPath
                                              : std::string("Spoolmark-Export-") +
                                                    OBQFormat_Time(program->startTime, "%Y-%m-%d-%H-%M-%S.qxexport");
    if (program->flags & OBQPROG_CGI) {
        // A web request changes nothing: it is answered with the report, and the export file that
        // is imported later is not rewritten with what a requester chose.
        if (!s.outputPath.empty())
            program->Message(OBQ_EVENT, 0, "Web request: the export file %s is left alone; the answer is the report",
                             s.outputPath.c_str());
        else
            program->Message(OBQ_EVENT, 0, "Web request: no export file is written; the answer is the report");
        path = "/dev/null";
    }
    ZEPH10ExportOutput output;
    // An interrupted run leaves no half-written file behind; the hook goes with the output.
    program->OnInterrupt = [&output](OBQProgram&) { output.RemoveTemporary(); };
    struct ForgetInterruptHook {
        OBQProgram& program;
        ~ForgetInterruptHook() { program.OnInterrupt = nullptr; }
    } forget{*program};
    if (!output.Open(program, path)) return OBQRunEnd::End(1);
    context.output = &output;
    uint8_t header[kZEPH10ExportHeaderSize];
    ZEPH10Export_Header(header, OBQClock_Now());
    output.Write(header, sizeof header);

    OBQReport_Init(&context.report);
    context.report.width = 1;
    context.report.AddColumn(7, "Seq.", OBQCOL_RIGHT | OBQCOL_COUNT);
    context.report.AddColumn(20, "Barcode", 0);
    context.report.AddColumn(100, "Description", 0);
    context.report.Header(nullptr, "Iron Mountain Inventory Import Report", "%s", "");

    // Off a terminal the records and report rows are written on a thread of their own while the
    // engine reads on. On a terminal the report rows keep their place among the log lines.
    std::unique_ptr<ZEPH10ExportPipeline> pipeline;
    if (!isatty(STDOUT_FILENO)) {
        try {
            pipeline = std::make_unique<ZEPH10ExportPipeline>(
                [&context](const ZEPH10ExportLine& line) { return ZEPH10IRMExport_Write(context, line); });
        } catch (const std::system_error&) {
            // No thread to be had: the lines are written as they are read.
        }
    }
    context.pipeline = pipeline.get();
    const int result = output.failed() ? 0 : engine.Run();
    if (pipeline) pipeline->Finish();
    context.pipeline = nullptr;

    context.report.EndSection();
    // The export is complete when the input was read to its end; only a failing post-command
    // comes after that, and it does not make the file wrong.
    bool written = false;
    if (result == OBQIMP_OK || result == OBQIMP_POST_FAILED) written = output.Commit();
    else output.Abandon();
    const bool reported = context.report.Close();
    engine.Destroy();
    return result != 0 || !written || !reported ? OBQRunEnd::End(1) : OBQRunEnd::Return(0);
}

}  // namespace

int main(int argc, char** argv) {
    // The report comes to standard output line by line: a large buffer writes it in few calls.
    // A terminal keeps its line buffering. The buffer serves standard output to the process's end.
    static char reportBuffer[1 << 16];
    if (!isatty(STDOUT_FILENO)) setvbuf(stdout, reportBuffer, _IOFBF, sizeof reportBuffer);
    return ZEPH10Program_Main(argc, argv, Descriptor, Work);
}
