// ZEPH10IRM_Sync: keeps a Spoolmark Server in step with an Iron Mountain inventory file. Phase 1
// points every volume the vault holds at the offsite repository; phase 2 sends the server's
// offsite volumes that the inventory no longer lists back to the library, but only when the
// inventory loaded enough volumes to be trusted.
#include <cstdlib>
#include <string>

#include "definitions/import.h"
#include "runtime/logon_string.h"
#include "runtime/options.h"
#include "runtime/program.h"
#include "server/api_control.h"
#include "server/api_logon.h"
#include "server/code_tables.h"
#include "server/session_failure.h"
#include "sync_context.h"

namespace {

constexpr uint16_t kProgramIdentifier = 63;
constexpr unsigned long kMaxAttributeIndex = 200;

std::string definitionPath = "default.qxidef";
std::string offsiteRepository = "OFFS";
std::string libraryRepository = "LIBR";
std::string attributeIndexText = "0";
int dumpMode = 0;
std::string volumeFilterText = "*.*.*";
std::string minimumText = "10";
std::string logonValue = "batch@127.0.0.1:5000";
std::string configPath;
OBQLogonString logon;

}  // namespace

int main(int argc, char** argv) {
    OBQOption options[] = {
        {'d', "Import Definition File", &definitionPath, OBQOPT_COMMAND_LINE_ONLY},
        {'O', "Offsite Repository-ID", &offsiteRepository},
        {'L', "Library Repository-ID", &libraryRepository},
        {'A', "Long barcode attribute index", &attributeIndexText},
        {'M', "Dump Mode", nullptr, 0, nullptr, &dumpMode},
        {'V', "Volume Filter", &volumeFilterText},
        {'m', "Minimum loaded Volumes to continue", &minimumText},
        {'S', "Server", &logonValue, OBQOPT_LOGON, nullptr, nullptr, nullptr, &logon},
        {'c', "Configuration File", &configPath, OBQOPT_FILE},
        {0, nullptr},
    };
    OBQProgram* program = OBQProgram_Init();
    program->options = options;
    program->argc = argc;
    program->argv = argv;
    program->Start(__DATE__, __TIME__, "(c) Spoolmark Iron Mountain interface", "ZEPH10IRM_Sync", "ZBT",
                   "this program will keep a Spoolmark Server synchronized with an Iron Mountain inventory file");
    program->Banner(&configPath);
    if (program->argumentErrors) program->End(1);

    const unsigned long attributeIndex = strtoul(attributeIndexText.c_str(), nullptr, 10);
    if (attributeIndex > kMaxAttributeIndex) {
        program->Message(OBQ_ERROR, 0, "Long barcode attribute index must not exceed 200");
        program->End(1);
    }

    char passwordBuffer[1024];
    const char* password = program->GetPassword(logon.user.c_str(), logon.password.c_str(), "zeph", passwordBuffer);
    if (!password) program->End(1);

    OBQReport report;
    ZEPH10VolumeFilter filter;
    ZEPH10ScanFile scanFile;
    ZEPH10VolumeCache volumeCache;
    ZEPH10APIControl api;

    OBQImport engine;
    engine.Init(program);
    engine.recordCallback = ZEPH10IRMSync_InventoryRecord;
    ZEPH10IRMSync_Context context;
    engine.programContext = &context;
    context.report = &report;
    context.offsiteRepository = &offsiteRepository;
    context.libraryRepository = &libraryRepository;
    context.filter = &filter;
    context.longBarcodeAttribute = static_cast<uint32_t>(attributeIndex);
    context.api = &api;

    ZEPH10VolumeFilter_Parse(filter, volumeFilterText.c_str(), program);

    for (const char* field : ZEPH10IRMSync_Fields) engine.AddField(field);
    if (!engine.Load(definitionPath.c_str())) {
        engine.Destroy();
        program->End(1);
    }

    if (dumpMode) {
        const int result = engine.DumpRun();
        engine.Destroy();  // closes the dump report: a report that could not be written fails the run
        program->End(result == 0 && !engine.report.failed() ? 0 : 1);
    }

    ZEPH10API_Init(&api);
    api.log = program;
    if (api.Connect(api, logon.host.c_str(), logon.port.c_str()) != 0 ||
        api.Logon(api, logon.user.c_str(), password, kProgramIdentifier, nullptr) != 0) {
        std::fill(std::begin(passwordBuffer), std::end(passwordBuffer), '\0');
        api.Close(api);
        engine.Destroy();
        program->End(1);
    }
    std::fill(std::begin(passwordBuffer), std::end(passwordBuffer), '\0');

    OBQReport_Init(&report);
    report.width = 1;
    report.AddColumn(8, "Seq.", OBQCOL_RIGHT);
    report.AddColumn(8, "FileSeq.", OBQCOL_RIGHT);
    report.AddColumn(5, "Phase", OBQCOL_RIGHT);
    report.AddColumn(20, "Barcode", 0);
    report.AddColumn(50, "Changed", 0);
    report.AddColumn(10, "Expiry", 0);
    report.AddColumn(44, "Description", 0);
    report.Header(nullptr, "Iron Mountain Inventory Synchronization Report", nullptr);

    ZEPH10VolumeCache_Init(volumeCache, &api);
    context.volumeCache = &volumeCache;

    program->Message(OBQ_EVENT, 0, "Phase 1: Updating tapes that are offsite");
    ZEPH10ScanFile_Init(scanFile, program);
    context.scanFile = &scanFile;

    // An inventory that was not read to its end must not drive phase 2: the volumes it did not
    // reach would be sent back to the library although the vault still holds them.
    const int readResult = engine.Run();
    const bool inventoryComplete = readResult == OBQIMP_OK || readResult == OBQIMP_POST_FAILED;

    volumeCache.Destroy(volumeCache);
    context.volumeCache = nullptr;
    engine.Destroy();
    ZEPH10ScanFile_Statistics(scanFile);

    int rc = 0;
    const unsigned long minimum = strtoul(minimumText.c_str(), nullptr, 10);
    const unsigned long count = scanFile.entries.size();
    program->Message(OBQ_NORMAL, 0, "Input Scan-File must have at least %i items", static_cast<int>(minimum));
    if (ZEPH10API_SessionFailed(api)) {
        // Phase 1 stopped part way: the scan-file misses what it did not reach.
        rc = 1;
    } else if (!inventoryComplete) {
        program->Message(OBQ_ERROR, 0, "The inventory was not read completely: no volume is returned to the library");
        rc = 1;
    } else if (count < minimum) {
        program->Message(OBQ_ERROR, 0, "There are insufficient Scan-File items to continue. Expected at least %i, got %i",
                         static_cast<int>(minimum), static_cast<int>(count));
        rc = 1;
    } else {
        ZEPH10Traversal traversal;
        const int ready = ZEPH10Traversal_Init(traversal, api);
        traversal.volumeFilterText = volumeFilterText;
        traversal.userContext = &context;
        traversal.VolumeSubroutine = ZEPH10IRMSync_ReturnVolume;
        // Without the configured scan file the volume rules would select the wrong volumes.
        if (ready) traversal.Run(traversal);
        else rc = 1;
        traversal.Close(traversal);
    }
    if (ZEPH10API_SessionFailed(api)) {
        char text[ZEPH10_CODE_TEXT_SIZE];
        program->Message(OBQ_ERROR, 0, "The session with the Spoolmark Server failed: %s",
                         ZEPH10API_ReturnCodeText(api.sessionFailure, text));
        rc = 1;
    }

    api.Close(api);
    scanFile.Destroy(scanFile);
    report.EndSection();
    if (!report.Close()) rc = 1;  // a report that could not be written fails the run
    return rc;
}
