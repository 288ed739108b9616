// ZEPH10IRM_Reconcile: reads an Iron Mountain inventory file on standard input and writes a
// Spoolmark scan file on standard output, each volume resolved through the Spoolmark Server to
// its customer, media and volume, ready for a reconciliation.
#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "reconcile_process.h"
#include "runtime/clock.h"
#include "runtime/logon_string.h"
#include "runtime/map_file.h"
#include "runtime/options.h"
#include "runtime/program.h"
#include "server/api_control.h"
#include "server/api_logon.h"
#include "server/code_tables.h"

namespace {

constexpr uint16_t kProgramIdentifier = 40;
constexpr size_t kMapLimit = 1023;

std::string mapPath = "NUL";
std::string inclusion = "*";
std::string skipText = "1";
std::string logonValue = "batch@127.0.0.1:5000";
int usDates = 0;
OBQLogonString logon;

// "NUL" names the null device of the system the inventory tools were first written for; here it
// is an empty map.
bool IsNullDevice(const std::string& path) { return strcasecmp(path.c_str(), "NUL") == 0; }

void CheckWholeNumber(OBQProgram& program, OBQOption& entry, const std::string& value) {
    bool digits = !value.empty() && value.size() <= 9;
    for (char c : value) digits = digits && c >= '0' && c <= '9';
    if (!digits) {
        program.Message(OBQ_ERROR, 0, "Argument -%c must be a whole number", entry.letter);
        entry.flags |= OBQOPT_ERROR;
    }
}

// Tests fix the creation time of the scan file (seconds since 1970) with ZEPHTESTNOW.
void ApplyTestClock() {
    const char* now = getenv("ZEPHTESTNOW");
    if (!now || !*now) return;
    const time_t fixed = static_cast<time_t>(strtoll(now, nullptr, 10));
    OBQClock_Set([fixed] { return fixed; });
}

}  // namespace

int main(int argc, char** argv) {
    OBQOption options[] = {
        {'m', "Customer Mapping File", &mapPath, OBQOPT_REQUIRED | OBQOPT_COMMAND_LINE_ONLY},
        {'I', "Iron Mountain account inclusions", &inclusion},
        {'U', "Dates are in MMDDYYYY (US) format not DDMMYYY", nullptr, 0, nullptr, &usDates},
        {'n', "Number of records at beginning of Inventory File to skip", &skipText, 0, CheckWholeNumber},
        {'S', "Server", &logonValue, OBQOPT_LOGON, nullptr, nullptr, nullptr, &logon},
        {0, nullptr},
    };
    logon.user = "batch";
    logon.password.clear();
    logon.host = "127.0.0.1";
    logon.port = "5000";

    OBQProgram* program = OBQProgram_Init();
    program->options = options;
    program->argc = argc;
    program->argv = argv;
    program->Start(__DATE__, __TIME__, "(c) Spoolmark Iron Mountain interface", "ZEPH10IRM_Reconcile", "ZBT",
                   "this program processes and Iron Mountain inventory file and produces a Spoolmark Scan File to "
                   "be used for reconciliation");
    ApplyTestClock();
    program->Banner(nullptr);
    if (program->argumentErrors) program->End(1);

    OBQMap customerMap;
    customerMap.limit = kMapLimit;
    if (!IsNullDevice(mapPath) && !OBQMap_Load(mapPath.c_str(), &customerMap)) program->End(1);

    ZEPH10APIControl api;
    ZEPH10API_Init(&api);
    api.log = program;
    char passwordBuffer[1024];
    const char* password = program->GetPassword(logon.user.c_str(), logon.password.c_str(), "zeph", passwordBuffer);
    bool failed = !password || api.Connect(api, logon.host.c_str(), logon.port.c_str()) != 0 ||
                  api.Logon(api, logon.user.c_str(), password, kProgramIdentifier, nullptr) != 0;
    std::memset(passwordBuffer, 0, sizeof passwordBuffer);
    if (failed) {
        api.Close(api);
        program->End(1);
    }

    program->Message(OBQ_EVENT, 0, "Loading Iron Mountain Inventory file from stdin");
    const bool complete = ZEPH10IRMReconcile_Process(static_cast<unsigned>(std::strtoul(skipText.c_str(), nullptr, 10)),
                                                     usDates != 0, api, customerMap, inclusion);

    OBQMap_Free(&customerMap);
    const uint8_t sessionFailure = api.sessionFailure;
    api.Close(api);
    if (sessionFailure) {
        char text[ZEPH10_CODE_TEXT_SIZE];
        program->Message(OBQ_ERROR, 0, "The session with the Spoolmark Server failed: %s",
                         ZEPH10API_ReturnCodeText(sessionFailure, text));
    }
    // A scan file that is not whole must not look like a finished run (the reason is logged).
    if (!complete) program->End(1);
    return 0;
}
