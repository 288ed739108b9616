// ZEPH10IRM_Send: writes the Iron Mountain picking and distribution file for the volumes that
// are to come back from the vault or go into it, and marks each newly listed volume as requested
// on the Spoolmark Server so that the next run does not ask for it again.
#include <strings.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "runtime/clock.h"
#include "runtime/logon_string.h"
#include "runtime/map_file.h"
#include "runtime/options.h"
#include "runtime/program.h"
#include "runtime/side_output.h"
#include "send_context.h"
#include "server/api_control.h"
#include "server/api_logon.h"
#include "server/code_tables.h"
#include "server/session_failure.h"
#include "volumes/traversal.h"

namespace {

constexpr uint16_t kProgramIdentifier = 40;

std::string volumeFilter = "*.*.*";
std::string editPattern = "*";
std::string destinationFilter = "*";
std::string mapPath = "NUL";
std::string forceOnsiteFilter;
std::string logonValue = "batch@127.0.0.1:5000";
std::string configPath;
int includeRequested = 0, excludeOverdue = 0, overdueOnMonday = 0, onlyScannedOut = 0, csvOutput = 0,
    noPicking = 0, noDistribution = 0, keepAuditFailures = 0;
OBQLogonString logon;

// The null device of the system the program was first written for: an empty map here.
bool IsNullDevice(const std::string& path) { return strcasecmp(path.c_str(), "NUL") == 0; }

// Tests fix "today" (seconds since 1970) with ZEPHTESTNOW, for the Monday rule.
void ApplyTestClock() {
    const char* now = getenv("ZEPHTESTNOW");
    if (!now || !*now) return;
    const time_t fixed = static_cast<time_t>(strtoll(now, nullptr, 10));
    OBQClock_Set([fixed] { return fixed; });
}

bool TodayIsMonday() {
    const time_t now = OBQClock_Now();
    struct tm local {};
    return localtime_r(&now, &local) && local.tm_wday == 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Standard output is the transmission file: the reports and traces of the walk go to the
    // message log's stream instead.
    OBQSideOutput_Set(stderr);
    OBQOption options[] = {
        {'V', "Volume Filter", &volumeFilter},
        {'E', "Volume Edit Pattern", &editPattern},
        {'o', "Destination Repository Filter", &destinationFilter},
        {'m', "Customer Mapping File", &mapPath, OBQOPT_REQUIRED | OBQOPT_COMMAND_LINE_ONLY},
        {'O', "Force Onsite Repository Filter", &forceOnsiteFilter},
        {'S', "Server", &logonValue, OBQOPT_LOGON, nullptr, nullptr, nullptr, &logon},
        {'c', "Configuration File", &configPath, OBQOPT_COMMAND_LINE_ONLY},
        {'r', "Include Volumes already requested", nullptr, 0, nullptr, &includeRequested},
        {'d', "Exclude Volumes that are overdue", nullptr, 0, nullptr, &excludeOverdue},
        {'M', "Include overdue on Monday", nullptr, 0, nullptr, &overdueOnMonday},
        {'U', "Exclude if not scanned-out", nullptr, 0, nullptr, &onlyScannedOut},
        {'C', "CSV formatted output", nullptr, 0, nullptr, &csvOutput},
        {'P', "Do not produce picking list", nullptr, 0, nullptr, &noPicking},
        {'D', "Do not produce distribution list", nullptr, 0, nullptr, &noDistribution},
        {'A', "Do not fix offsite audit failures", nullptr, 0, nullptr, &keepAuditFailures},
        {0, nullptr},
    };
    OBQProgram* program = OBQProgram_Init();
    program->options = options;
    program->argc = argc;
    program->argv = argv;
    program->Start(__DATE__, __TIME__, "(c) Spoolmark Iron Mountain interface", "ZEPH10IRM_Send", "ZBT",
                   "this will produce an Iron Mountain format picking and distribution file");
    ApplyTestClock();

    logon.user = "batch";
    logon.password.clear();
    logon.host = "127.0.0.1";
    logon.port = "5000";
    program->Banner(&configPath);
    if (program->argumentErrors) program->End(1);

    ZEPH10IRMSend_Context context;
    if (!mapPath.empty() && !IsNullDevice(mapPath)) {
        if (!OBQMap_Load(mapPath.c_str(), &context.customerMap)) program->End(1);
    }

    if (!overdueOnMonday && !excludeOverdue && TodayIsMonday()) {
        program->Message(OBQ_EVENT, 0, "Today is Monday so just for today we will not re-request overdue Volumes");
        excludeOverdue = 1;
    }

    ZEPH10APIControl api;
    ZEPH10API_Init(&api);
    api.log = program;

    int failed = 0;
    char passwordBuffer[1024];
    const char* password = program->GetPassword(logon.user.c_str(), logon.password.c_str(), "zeph", passwordBuffer);
    if (!password) {
        failed = 1;
    } else if (api.Connect(api, logon.host.c_str(), logon.port.c_str()) != 0) {
        failed = 1;
    } else if (api.Logon(api, logon.user.c_str(), password, kProgramIdentifier, nullptr) != 0) {
        failed = 1;
    }
    std::fill(std::begin(passwordBuffer), std::end(passwordBuffer), '\0');

    if (!failed) {
        ZEPH10Traversal traversal;
        const int ready = ZEPH10Traversal_Init(traversal, api);
        traversal.volumeFilterText = volumeFilter;
        traversal.VolumeSubroutine = ZEPH10IRMSend_ConsiderVolume;
        context.listVolumes = traversal.MediaSubroutine;
        traversal.MediaSubroutine = ZEPH10IRMSend_WriteMedia;
        // A transmission file that cannot be written ends the walk over every customer.
        traversal.CustomerSubroutine = [listMedia = traversal.CustomerSubroutine, &context](ZEPH10Traversal& t) {
            const int goOn = listMedia(t);
            return context.outputFailed ? 0 : goOn;
        };
        context.destinationFilter = destinationFilter;
        context.forceOnsiteFilter = forceOnsiteFilter;
        context.editPattern = editPattern == "*" ? std::string() : editPattern;
        const auto flag = [](int given, uint32_t bit) { return given ? bit : uint32_t(0); };
        context.flags = flag(includeRequested, ZEPH10IRMSEND_INCLUDE_REQUESTED) |
                        flag(excludeOverdue, ZEPH10IRMSEND_EXCLUDE_OVERDUE) |
                        flag(onlyScannedOut, ZEPH10IRMSEND_ONLY_SCANNED_OUT) | flag(csvOutput, ZEPH10IRMSEND_CSV) |
                        flag(noPicking, ZEPH10IRMSEND_NO_PICKING) | flag(noDistribution, ZEPH10IRMSEND_NO_DISTRIBUTION) |
                        flag(keepAuditFailures, ZEPH10IRMSEND_KEEP_AUDIT_FAILURES);
        traversal.userContext = &context;
        // Without the configured scan file the volume rules would select the wrong volumes.
        if (ready) traversal.Run(traversal);
        else failed = 1;
        traversal.Close(traversal);
    }

    OBQMap_Free(&context.customerMap);
    const uint8_t sessionFailure = api.sessionFailure;
    api.Close(api);
    if (failed) return 1;
    // The file does not hold what the catalogue asks for: the scheduler must see a failure.
    if (sessionFailure) {
        char text[ZEPH10_CODE_TEXT_SIZE];
        program->Message(OBQ_ERROR, 0, "The session with the Spoolmark Server failed: %s",
                         ZEPH10API_ReturnCodeText(sessionFailure, text));
        return 1;
    }
    if (context.outputFailed) return 1;
    return context.total == 0 ? 100 : 0;
}
