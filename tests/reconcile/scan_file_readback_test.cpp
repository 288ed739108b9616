// The scan file the Reconcile program writes, read back by the scan-file loader the other programs
// use: every "Volume is OK" line becomes its customer.media.volume key.
#include <gtest/gtest.h>

#include <set>

#include "runtime/program.h"
#include "server/api_control.h"
#include "server/api_logon.h"
#include "support/e2e.h"
#include "volumes/scan_file.h"

using namespace testsupport;

TEST(ReconcileScanFile, ReadsBackThroughTheScanFileLoader) {
    const std::string cases = sourcePath("tests/reconcile/cases");
    E2EServer server(cases + "/catalogue.json");
    ASSERT_TRUE(server.ok()) << server.errors();
    RunOptions options;
    options.stdinText = readFile(cases + "/map-first-match/stdin");
    RunResult r = server.runProgram("ZEPH10IRM_Reconcile", {"-m", cases + "/map-first-match/customers.map"}, options);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string scanPath = server.dir().file("inventory.scan");
    writeFile(scanPath, r.out);

    OBQProgram program;
    FILE* log = tmpfile();
    program.output = log;
    program.prefix = "ZBT";
    program.flags |= OBQPROG_NOTCONSOLE | OBQPROG_NOCOLOR;
    ZEPH10APIControl api;
    ZEPH10API_Init(&api);
    api.log = &program;
    ASSERT_EQ(ZEPH10API_Connect(api, server.host().c_str(), server.port().c_str()), 0);
    ASSERT_EQ(ZEPH10API_Logon(api, "batch", "spoolmark", 40, nullptr), 0);
    ZEPH10ScanFile scan;
    ZEPH10ScanFile_Init(scan, &program);
    ASSERT_EQ(ZEPH10ScanFile_Load(scan, &api, scanPath.c_str(), nullptr), 1);
    std::set<std::string> keys;
    for (const ZEPH10ScanFileItem* item : ZEPH10ScanFile_Sorted(scan))
        keys.insert(std::string(item->customerId, strnlen(item->customerId, 4)) + "." +
                    std::string(item->mediaId, strnlen(item->mediaId, 4)) + "." +
                    std::string(item->volumeId, strnlen(item->volumeId, 10)));
    // The unresolved lines name no volume the server knows and are refused by the loader.
    EXPECT_EQ(keys, (std::set<std::string>{"ACME.LTO4.A00001", "BET2.LTO4.S00001", "NOAC.DLT4.N00001"})) << r.out;
    scan.Destroy(scan);
    ZEPH10API_Close(api);
    program.output = stderr;
    fclose(log);
}
