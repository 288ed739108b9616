// ZEPH10IRM_Send: writes the Iron Mountain picking and distribution file for the volumes that
// are to come back from the vault or go into it, and marks each newly listed volume as requested
// on the Spoolmark Server so that the next run does not ask for it again.
#include <ctime>
#include <string>

#include "text/clock.h"
#include "runtime/logon_string.h"
#include "runtime/map_file.h"
#include "runtime/preview_notice.h"
#include "runtime/program_descriptor.h"
#include "runtime/side_output.h"
#include "send_context.h"
#include "server/program_session.h"
#include "volumes/traversal.h"
#include "volumes/traversal_lanes.h"
#include "volumes/undo_journal.h"

namespace {

// Each option row in Descriptor holds the address of one of these fields, so parsing the command
// line fills this struct directly; every switch is an int that is nonzero when given.
struct Settings {
    // An empty undoPath means a normal run; any other value turns Work into taking back the marks
    // of the run that wrote that journal.
    std::string volumeFilter, editPattern, destinationFilter, mapPath, forceOnsiteFilter, configPath, undoPath;
    // Work turns each of these ints into one ZEPH10IRMSEND_* bit, except overdueOnMonday, which
    // only governs the Monday rule, and preview, which is passed on as a bool.
    int includeRequested = 0, excludeOverdue = 0, overdueOnMonday = 0, onlyScannedOut = 0, csvOutput = 0,
        noPicking = 0, noDistribution = 0, keepAuditFailures = 0, preview = 0;
    // More than one session lets the walk run on lanes, but only when the traversal reports itself
    // usable for them.
    unsigned long sessions = 1;
    OBQLogonString logon;
};

// The descriptor ties the options to fields of s, so s must be the Settings that Work later
// receives.
OBQProgramDescriptor Descriptor(Settings& s) {
    OBQProgramDescriptor d;
    d.name = "ZEPH10IRM_Send";
    d.description = "this will produce an Iron Mountain format picking and distribution file";
    d.buildDate = __DATE__;
    d.buildTime = __TIME__;
    d.needsServer = true;
    d.programId = 40;
    d.configurationOption = 'c';
    d.options = {
        OBQOption_VolumeFilterRow(&s.volumeFilter),
        OBQOption::Pattern('E', "Volume Edit Pattern", &s.editPattern).Default("*")
            .Meaning("edit pattern for the volume-id written (*: unchanged; ~~~~~~L4 turns A00001 into A00001L4)"),
        OBQOption::Pattern('o', "Destination Repository Filter", &s.destinationFilter).Default("*")
            .Meaning("only volumes whose target repository-id matches"),
        OBQOption::File('m', "Customer Mapping File", &s.mapPath).Default("NUL").Required()
            .Meaning("customer map: customer-id-pattern iron-mountain-customer per line; NUL is an empty map"),
        OBQOption::Pattern('O', "Force Onsite Repository Filter", &s.forceOnsiteFilter)
            .Meaning("repositories whose id matches count as onsite whatever their type"),
        OBQOption_ServerRow(&s.logon),
        OBQOption_SessionsRow(&s.sessions),
        OBQOption_ConfigurationRow(&s.configPath),
        OBQOption::Switch('r', "Include Volumes already requested", &s.includeRequested)
            .Meaning("also list volumes that were requested already"),
        OBQOption::Switch('d', "Exclude Volumes that are overdue", &s.excludeOverdue)
            .Meaning("do not re-request overdue volumes"),
        OBQOption::Switch('M', "Include overdue on Monday", &s.overdueOnMonday)
            .Meaning("re-request overdue volumes on Mondays too"),
        OBQOption::Switch('U', "Exclude if not scanned-out", &s.onlyScannedOut)
            .Meaning("only volumes that were scanned out (flag U)"),
        OBQOption::Switch('C', "CSV formatted output", &s.csvOutput)
            .Meaning("CSV lines (volume,slot,description), no header or footer lines"),
        OBQOption::Switch('P', "Do not produce picking list", &s.noPicking)
            .Meaning("do not write the picking list"),
        OBQOption::Switch('D', "Do not produce distribution list", &s.noDistribution)
            .Meaning("do not write the distribution list"),
        OBQOption::Switch('A', "Do not fix offsite audit failures", &s.keepAuditFailures)
            .Meaning("do not put offsite audit failures (flags O and a) on the lists"),
        OBQOption::Switch('N', "Preview: change nothing on the server", &s.preview)
            .Meaning("write the file and the log as a run would, but mark no volume requested"),
        OBQOption_UndoRow(&s.undoPath),
    };
    // The synopsis shows a redirection because the file goes to standard output.
    d.synopsis = "> picking-and-distribution-file";
    d.about = {
        "Walks every customer, media and volume of the Spoolmark Server and writes to standard output, per "
        "customer and media, the volumes Iron Mountain is to bring back from the vault (picking list, section "
        "type P) and those it will receive into the vault (distribution list, section type D).",
        "Every volume it lists for the first time is marked as requested on the server once the sections that "
        "list it have been written, so the next run does not ask for it again. On Mondays overdue volumes are "
        "not requested again unless -M is given. The message log goes to standard error.",
        "Every volume a run marks is written to a journal (ZEPHJOURNALDIR), named in the log as \"Journal written "
        "to PATH\"; --undo PATH takes the marks of that run back and writes its report to standard output.",
    };
    d.environmentGroups = OBQENV_VOLUMES | OBQENV_CHANGES;
    // Work produces 1 through OBQRunEnd::End(1), 100 when no entry was written and 0 otherwise.
    d.exitStatus = {
        {"0", "Entries were written."},
        {"100", "There was nothing to write; standard output stays empty."},
        {"1", "Option errors, a customer map or pattern list that cannot be read, no password, a failed "
              "connection or logon, an output that cannot be written, a session with the server that failed during "
              "the walk, or a server that failed a request (a list that failed is no empty list)."},
        {"2", "Entries were written, but the server refused to mark some of them as requested (the log names "
              "them): they are in the file and the next run asks for them again. With --undo: some volumes were "
              "changed since the run and were left as they are (the report names them)."},
    };
    d.examples = {
        {"ZEPH10IRM_Send -S batch@vaultserver:5000 > irm-request.txt",
         "Write the picking and distribution file of every customer, reading the password from the file "
         "named batch in ZEPHPWPATH."},
        {"ZEPH10IRM_Send -S batch@vaultserver:5000 -m customers.map -V 'ACME.*.*' -C > acme.csv",
         "The lists of customer ACME as CSV lines, with Iron Mountain customers from a map."},
        {"ZEPH10IRM_Send -j 8 -S batch@remotevault:5000 > irm-request.txt",
         "The same file with a server in another site, eight media walked at once."},
        {"ZEPH10IRM_Send -S batch@vaultserver:5000 -N > irm-request-preview.txt",
         "See the file a run would write now; no volume is marked requested, so the real run still lists them."},
        {"ZEPH10IRM_Send -S batch@vaultserver:5000 --undo ZEPH10IRM_Send-20260302140233-journal.jsonl > undo.txt",
         "Take back the marks of the run that wrote this journal (a file that went nowhere); -N previews it."},
    };
    return d;
}

// The day is read in local time from OBQClock_Now, where tm_wday 1 is Monday. If localtime_r
// fails, the result is false and the Monday rule is not applied.
bool TodayIsMonday() {
    const time_t now = OBQClock_Now();
    struct tm local {};
    return localtime_r(&now, &local) && local.tm_wday == 1;
}

// The steps run in this order: preview setup, the undo branch, the map, the Monday rule, the
// journal, the logon, the walk, then freeing the map and closing the session. Each early failure
// returns 1 before the steps that depend on it.
OBQRunEnd Work(ZEPH10ProgramSession& session, Settings& s) {
    OBQProgram& program = session.program;
    // This runs before the undo branch, so an undo also honours -N.
    OBQPreview_ForWebRequest(program, s.preview);
    if (!s.undoPath.empty()) {
        // No transmission file is written: standard output takes the undo's report.
        OBQSideOutput_Set(stdout);
        // The undo returns here without loading the map or logging on in this function.
        return ZEPH10Undo_Program(session, s.undoPath, s.preview != 0);
    }
    // The notice lives until Work returns, so anything it logs at its end comes after the session
    // has closed.
    const OBQPreviewNotice previewNotice(program, s.preview != 0);
    ZEPH10IRMSend_Context context;
    // An empty path, or one naming the null device (the default "NUL"), leaves the customer map
    // empty.
    if (!s.mapPath.empty() && !OBQMap_NamesNullDevice(s.mapPath)) {
        if (!OBQMap_Load(s.mapPath.c_str(), &context.customerMap)) return OBQRunEnd::End(1);
    }

    // The rule applies only when neither -M nor -d was given. For example, on a Monday with no
    // switches, the message is logged and excludeOverdue becomes 1, so the flag built below
    // includes ZEPH10IRMSEND_EXCLUDE_OVERDUE (0x2).
    if (!s.overdueOnMonday && !s.excludeOverdue && TodayIsMonday()) {
        program.Message(OBQ_EVENT, 0, "Today is Monday so just for today we will not re-request overdue Volumes");
        s.excludeOverdue = 1;
    }

    // The journal is set up before the logon. A preview run passes true here.
    session.KeepJournal(s.preview != 0);
    if (!session.Logon(s.sessions)) return OBQRunEnd::End(1);

    bool failed = false;
    {
        ZEPH10Traversal traversal;
        const int ready = ZEPH10Traversal_Init(traversal, session.api);
        traversal.volumeFilterText = s.volumeFilter;
        if (s.preview) traversal.flags |= ZEPH10TRAV_PREVIEW;  // the marks are decided and logged, not sent
        traversal.VolumeSubroutine = ZEPH10IRMSend_ConsiderVolume;
        // The traversal's own media sub-routine, the one that lists volumes, is saved before being
        // replaced. ZEPH10IRMSend_WriteMedia reaches it through context.listVolumes, so swapping
        // these two lines would lose it.
        context.listVolumes = traversal.MediaSubroutine;
        traversal.MediaSubroutine = ZEPH10IRMSend_WriteMedia;
        // A transmission file that cannot be written ends the walk over every customer.
        traversal.CustomerSubroutine = [listMedia = traversal.CustomerSubroutine, &context](ZEPH10Traversal& t) {
            const int goOn = listMedia(t);
            return context.outputFailed ? 0 : goOn;
        };
        context.destinationFilter = s.destinationFilter;
        context.forceOnsiteFilter = s.forceOnsiteFilter;
        // A pattern of "*" is stored as an empty string, which means no edit.
        context.editPattern = s.editPattern == "*" ? std::string() : s.editPattern;
        // For example, -C with -P gives 0x8 | 0x10 = 0x18.
        const auto flag = [](int given, uint32_t bit) { return given ? bit : uint32_t(0); };
        context.flags = flag(s.includeRequested, ZEPH10IRMSEND_INCLUDE_REQUESTED) |
                        flag(s.excludeOverdue, ZEPH10IRMSEND_EXCLUDE_OVERDUE) |
                        flag(s.onlyScannedOut, ZEPH10IRMSEND_ONLY_SCANNED_OUT) | flag(s.csvOutput, ZEPH10IRMSEND_CSV) |
                        flag(s.noPicking, ZEPH10IRMSEND_NO_PICKING) | flag(s.noDistribution, ZEPH10IRMSEND_NO_DISTRIBUTION) |
                        flag(s.keepAuditFailures, ZEPH10IRMSEND_KEEP_AUDIT_FAILURES);
        // This points at context on Work's stack, which stays valid for the whole block.
        traversal.userContext = &context;
        // Without the configured scan file the volume rules would select the wrong volumes.
        failed = !ready;
        if (ready) {
            // The lanes need more than one logged-on session and a traversal they can use;
            // otherwise the single traversal runs serially.
            if (session.SessionCount() > 1 && ZEPH10TraversalLanes::Usable(traversal)) {
                ZEPH10IRMSend_WalkOnLanes(traversal, context, session.Sessions());
            } else {
                ZEPH10Traversal_Run(traversal);
            }
        }
        // The traversal is closed whether or not it was ready.
        ZEPH10Traversal_Close(traversal);
    }
    // The map is freed only after the walk, including any lanes, has finished with it.
    OBQMap_Free(&context.customerMap);
    // The session's statistics come before the preview's last word in the log.
    const bool sessionFailed = session.Close();
    // A file that does not hold what the catalogue asks for must show as a failure (so does a
    // session that failed during the walk, told when it closes).
    // It ends through End, so that the end-of-run lines and the notification tell of it.
    if (failed || context.outputFailed || sessionFailed) return OBQRunEnd::End(1);
    // Example: a walk in which no volume qualified leaves context.total at 0, so the run returns
    // 100 with standard output empty.
    return OBQRunEnd::Return(context.total == 0 ? 100 : 0);
}

}  // namespace

int main(int argc, char** argv) {
    // Standard output is the transmission file: the reports and traces of the walk go to the
    // message log's stream instead.
    OBQSideOutput_Set(stderr);
    // The shared main parses options through Descriptor and then calls Work with the session.
    return ZEPH10Program_Main(argc, argv, Descriptor, Work);
}
