// ZEPH10IRM_Sync: keeps a Spoolmark Server in step with an Iron Mountain inventory file. Phase 1
// points every volume the vault holds at the offsite repository; phase 2 sends the server's
// offsite volumes that the inventory no longer lists back to the library, but only when the
// inventory loaded enough volumes to be trusted.
#include <string>

#include "definitions/import.h"
#include "definitions/import_options.h"
#include "runtime/logon_string.h"
#include "runtime/preview_notice.h"
#include "runtime/program_descriptor.h"
#include "server/program_session.h"
#include "server/session_failure.h"
#include "sync_context.h"
#include "text/read_failure.h"
#include "volumes/traversal_lanes.h"
#include "volumes/undo_journal.h"

namespace {

struct Settings {
    std::string definitionPath, offsiteRepository, libraryRepository, volumeFilterText, configPath, undoPath;
    unsigned long attributeIndex = 0, minimum = 10, maximumReturnShare = 50, sessions = 1;
    int dumpMode = 0, preview = 0;
    OBQLogonString logon;
};

OBQProgramDescriptor Descriptor(Settings& s) {
    OBQProgramDescriptor d;
    d.name = "ZEPH10IRM_Sync";
    d.description = "this program will keep a Spoolmark Server synchronized with an Iron Mountain inventory file";
    d.buildDate = __DATE__;
    d.buildTime = __TIME__;
    d.needsServer = true;
    d.programId = 63;
    d.configurationOption = 'c';
    d.options = {
        OBQImport_DefinitionRow(&s.definitionPath),
        OBQImport_OffsiteRepositoryRow(&s.offsiteRepository),
        OBQImport_LibraryRepositoryRow(&s.libraryRepository),
        OBQImport_LongBarcodeAttributeRow(&s.attributeIndex),
        OBQImport_DumpModeRow(&s.dumpMode),
        OBQOption_VolumeFilterRow(&s.volumeFilterText),
        OBQOption::WholeNumber('m', "Minimum loaded Volumes to continue", &s.minimum, 0, kOBQWholeNumberMax)
            .Default("10").Argument("count")
            .Meaning("minimum distinct inventory volumes found or added on the server for phase 2 to run"),
        OBQOption::WholeNumber('R', "Maximum share of the vault to return", &s.maximumReturnShare, 0, 100)
            .Default("50").Argument("percent")
            .Meaning("stop before phase 2 when it would return more than this share of the offsite repository's "
                     "volumes to the library (100: no limit)"),
        OBQOption_ServerRow(&s.logon),
        OBQOption_SessionsRow(&s.sessions),
        OBQOption_ConfigurationRow(&s.configPath).MustExist(),
        OBQOption::Switch('N', "Preview: change nothing on the server", &s.preview)
            .Meaning("report every difference between the inventory and the catalogue, change none"),
        OBQOption_UndoRow(&s.undoPath),
    };
    d.synopsis = "< inventory > report";
    d.readsStandardInput = true;
    d.about = {
        "Phase 1 reads the Iron Mountain inventory through the import definition: every volume the vault holds "
        "is made to point at the offsite repository (-O), unknown volumes are added, the next-move date follows "
        "the inventory's MOVEDATE and the description its DESCRIPTION. A serial longer than 10 characters is "
        "stored as X- and its CRC-32, with the full text in attribute -A.",
        "Phase 2 walks the server and sends every volume targeted at the offsite repository that the inventory "
        "did not list back to the library repository (-L). It runs only when phase 1 found or added at least -m "
        "distinct volumes and read the inventory to its end, and when it would return at most -R percent of the "
        "offsite repository's volumes, so a truncated inventory, or one read through the wrong definition, "
        "cannot empty the vault. The report goes to standard output, the message log to standard error.",
        "Every change a run makes is written to a journal (ZEPHJOURNALDIR), named in the log as \"Journal written "
        "to PATH\"; --undo PATH takes that run back.",
    };
    d.environmentGroups = OBQENV_VOLUMES | OBQENV_REPORTS | OBQENV_IMPORTS | OBQENV_CHANGES;
    d.exitStatus = {
        {"0", "Both phases ran; in dump mode, the definition read the input."},
        {"1", "Option errors, no password, a definition or input file that cannot be read, a failed connection or "
              "logon, fewer volumes than -m, a phase 2 that would return more than -R percent of the vault, an "
              "inventory that cannot be read to its end, a report that cannot be written, a session with the "
              "server that failed during the run, or a server that failed a request."},
        {"2", "Both phases ran, but the server refused some changes (logged, and counted in the last lines); "
              "the next run tries them again. With --undo: some volumes were changed since the run and were left "
              "as they are (the report names them)."},
    };
    d.examples = {
        {"ZEPH10IRM_Sync -S batch@vaultserver:5000 -d default.qxidef < inventory.txt > sync-report.txt",
         "Bring the server in line with the vault's inventory."},
        {"ZEPH10IRM_Sync -j 8 -S batch@remotevault:5000 -d default.qxidef < inventory.txt > sync-report.txt",
         "The same report and the same changes with a server in another site, eight sessions at once."},
        {"ZEPH10IRM_Sync -d new-layout.qxidef -M < inventory.txt",
         "Try a new inventory layout: show what the definition reads, without the server."},
        {"ZEPH10IRM_Sync -S batch@vaultserver:5000 -d default.qxidef -N < inventory.txt > differences.txt",
         "List the differences between the vault's inventory and the catalogue, changing nothing: the report "
         "shows what a run would change, [NEW] for a volume it would add."},
        {"ZEPH10IRM_Sync -S batch@vaultserver:5000 --undo ZEPH10IRM_Sync-20260302140233-journal.jsonl > undo.txt",
         "Take back the run that wrote this journal; with -N, see first what it would restore."},
    };
    return d;
}

OBQRunEnd Work(ZEPH10ProgramSession& session, Settings& s) {
    OBQProgram& program = session.program;
    OBQPreview_ForWebRequest(program, s.preview);
    if (!s.undoPath.empty()) return ZEPH10Undo_Program(session, s.undoPath, s.preview != 0);
    const OBQPreviewNotice previewNotice(program, s.preview != 0);
    // Dump mode shows what the definition reads and talks to no server: it needs no password.
    if (!s.dumpMode && !session.ObtainPassword()) return OBQRunEnd::End(1);

    OBQReport report;
    ZEPH10VolumeFilter filter;
    ZEPH10ScanFile scanFile;
    ZEPH10VolumeCache volumeCache;
    ZEPH10APIControl& api = session.api;

    OBQImport engine;
    engine.Init(&program);
    engine.recordCallback = ZEPH10IRMSync_InventoryRecord;
    ZEPH10IRMSync_Context context;
    engine.programContext = &context;
    context.report = &report;
    context.offsiteRepository = &s.offsiteRepository;
    context.libraryRepository = &s.libraryRepository;
    context.filter = &filter;
    context.longBarcodeAttribute = static_cast<uint32_t>(s.attributeIndex);
    context.api = &api;
    context.log = &program;
    context.preview = s.preview != 0;

    ZEPH10VolumeFilter_Parse(filter, s.volumeFilterText.c_str(), &program);

    for (const char* field : ZEPH10IRMSync_Fields) engine.AddField(field);
    engine.RequireFields({"CUSTOMER", "MEDIA", "VOLUME"}, !s.dumpMode);  // the key of every volume
    if (!engine.Load(s.definitionPath.c_str())) return OBQRunEnd::End(1);

    if (s.dumpMode) {
        const int result = engine.DumpRun();
        engine.Destroy();  // closes the dump report: a report that could not be written fails the run
        return OBQRunEnd::End(result == 0 && !engine.report.failed() ? 0 : 1);
    }

    session.KeepJournal(s.preview != 0);
    if (!session.Logon(s.sessions)) return OBQRunEnd::End(1);

    OBQReport_Init(&report);
    report.width = 1;
    report.AddColumn(8, "Seq.", OBQCOL_RIGHT | OBQCOL_COUNT);
    report.AddColumn(8, "FileSeq.", OBQCOL_RIGHT | OBQCOL_COUNT);
    report.AddColumn(5, "Phase", OBQCOL_RIGHT | OBQCOL_COUNT);
    report.AddColumn(20, "Barcode", 0);
    report.AddColumn(50, "Changed", 0);
    report.AddColumn(10, "Expiry", 0);
    report.AddColumn(44, "Description", 0);
    if (s.preview)
        report.Header(nullptr, "Iron Mountain Inventory Synchronization Report",
                      "Preview, nothing was changed: Changed shows what a run would change, %s what it leaves",
                      ZEPH10IRMSync_DescriptionDiffers);
    else
        report.Header(nullptr, "Iron Mountain Inventory Synchronization Report", nullptr);

    ZEPH10VolumeCache_Init(volumeCache, &api);
    context.volumeCache = &volumeCache;
    if (s.preview) {
        // Descriptions are only compared in a preview: a run writes none that differs only in its text.
        context.descriptions = std::make_unique<ZEPH10AttributeCache>();
        ZEPH10AttributeCache_Init(*context.descriptions, &api);
        context.descriptions->flags |= ZEPH10ATTR_QUIET | ZEPH10ATTR_NO_TYPES;
    }

    program.Message(OBQ_EVENT, 0, "Phase 1: Updating tapes that are offsite");
    ZEPH10ScanFile_Init(scanFile, &program);
    context.scanFile = &scanFile;

    // With several sessions the lines are resolved on lanes, the rows written here in inventory
    // order; the first session keeps the run's own caches for a single lane.
    std::unique_ptr<ZEPH10KeyedLanes> lanes;
    if (session.SessionCount() > 1) {
        for (size_t i = 0; i < session.SessionCount(); ++i)
            context.laneContexts.push_back(ZEPH10IRMSync_LaneContext(context, session.Session(i)));
        lanes = std::make_unique<ZEPH10KeyedLanes>(session.SessionCount(), [&report](const std::string& row) {
            if (!row.empty()) report.RowText(row);
            return true;
        });
        context.lanes = lanes.get();
    }
    // An inventory that was not read to its end must not drive phase 2: the volumes it did not
    // reach would be sent back to the library although the vault still holds them.
    const int readResult = engine.Run();
    bool laneFailed = false;
    if (lanes) {
        lanes->Finish();
        laneFailed = ZEPH10IRMSync_MergeLanes(context);
        lanes.reset();
    }
    const bool inventoryComplete = readResult == OBQIMP_OK || readResult == OBQIMP_POST_FAILED;

    volumeCache.Destroy(volumeCache);
    context.volumeCache = nullptr;
    if (context.descriptions) ZEPH10AttributeCache_Destroy(*context.descriptions);
    engine.Destroy();
    ZEPH10ScanFile_Statistics(scanFile);

    unsigned rc = 0;
    // Only volumes that phase 1 found or added count: lines that named nothing the server knows (an
    // inventory read in the wrong format gives nothing else) say nothing about what the vault holds.
    const unsigned long count = context.resolved.size();
    program.Message(context.unresolvedLines ? OBQ_WARNING : OBQ_NORMAL, 0,
                    "%u inventory line(s) did not resolve to a volume of the server", context.unresolvedLines);
    program.Message(OBQ_NORMAL, 0, "Input Scan-File must have at least %i items", static_cast<int>(s.minimum));
    if (ZEPH10API_SessionFailed(api) || laneFailed || OBQReadFailure_Happened()) {
        // Phase 1 stopped part way: the scan-file misses what it did not reach.
        rc = 1;
    } else if (!inventoryComplete) {
        program.Message(OBQ_ERROR, 0, "The inventory was not read completely: no volume is returned to the library");
        rc = 1;
    } else if (count < s.minimum) {
        program.Message(OBQ_ERROR, 0, "There are insufficient Scan-File items to continue. Expected at least %i, got %i",
                        static_cast<int>(s.minimum), static_cast<int>(count));
        rc = 1;
    } else {
        ZEPH10Traversal traversal;
        const int ready = ZEPH10Traversal_Init(traversal, api);
        traversal.volumeFilterText = s.volumeFilterText;
        traversal.userContext = &context;
        traversal.VolumeSubroutine = ZEPH10IRMSync_ReturnVolume;
        // Without the configured scan file the volume rules would select the wrong volumes.
        if (!ready) {
            rc = 1;
        } else if (s.maximumReturnShare < 100 &&
                   !ZEPH10IRMSync_ShareAllowed(traversal, context, static_cast<unsigned>(s.maximumReturnShare))) {
            rc = 1;  // the message says how many and how to allow it
        } else {
            if (s.preview) ZEPH10IRMSync_PreparePreviewWalk(traversal, context);
            // A preview walks the volumes it would have added among the listed ones, in one walk.
            if (session.SessionCount() > 1 && !s.preview && ZEPH10TraversalLanes::Usable(traversal)) {
                ZEPH10IRMSync_ReturnOnLanes(traversal, context, session.Sessions());
            } else {
                ZEPH10Traversal_Run(traversal);
            }
        }
        ZEPH10Traversal_Close(traversal);
    }

    // The session's statistics come before the scan-file and the report are closed.
    if (session.Close()) rc = 1;
    scanFile.Destroy(scanFile);
    report.EndSection();
    if (!report.Close()) rc = 1;  // a report that could not be written fails the run
    // A failed run ends through End, so that the end-of-run lines and the notification tell of it.
    return rc ? OBQRunEnd::End(rc) : OBQRunEnd::Return(rc);
}

}  // namespace

int main(int argc, char** argv) {
    return ZEPH10Program_Main(argc, argv, Descriptor, Work);
}
