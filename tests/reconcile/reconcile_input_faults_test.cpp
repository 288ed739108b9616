// ZEPH10IRM_Reconcile when its inventory cannot be read to the end: standard input is a
// pseudo-terminal whose master side is closed part way, so that the next read fails with EIO.
// A failed read is no end of input: the run ends with return code 1 and the system's reason,
// and the scan file carries no footer claiming completion.
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/e2e.h"

using namespace testsupport;

namespace {

std::string CasesDir() { return sourcePath("tests/reconcile/cases"); }

struct InputFault {
    const char* name;
    unsigned records;        // inventory records written to the terminal after its header line
    const char* breakAfter;  // the master is closed once this log line is complete
    std::string output;      // the whole scan file
};

class ReconcileInputFaults : public ::testing::TestWithParam<InputFault> {};

TEST_P(ReconcileInputFaults, ReadErrorIsNoEndOfInput) {
    const InputFault& f = GetParam();
    E2EServer server(CasesDir() + "/catalogue.json");
    ASSERT_TRUE(server.ok());

    int master = -1, slave = -1;
    ASSERT_EQ(0, openpty(&master, &slave, nullptr, nullptr, nullptr));
    fcntl(master, F_SETFD, FD_CLOEXEC);  // the program must hold only the slave side
    termios raw{};
    ASSERT_EQ(0, tcgetattr(slave, &raw));
    cfmakeraw(&raw);  // bytes as they are, no echo
    ASSERT_EQ(0, tcsetattr(slave, TCSANOW, &raw));
    // The inventory's header and its first records, then nothing: the program waits for more.
    const std::vector<std::string> inventory = lines(readFile(CasesDir() + "/default/stdin"));
    std::string sent;
    for (unsigned i = 0; i <= f.records && i < inventory.size(); ++i) sent += inventory[i] + "\n";
    ASSERT_EQ(static_cast<ssize_t>(sent.size()), write(master, sent.data(), sent.size()));

    RunOptions options;
    options.stdinFd = slave;
    options.timeoutSeconds = 60;
    options.setEnv = {{"TZ", "UTC"}, {"ZEPHTESTNOW", "1741860000"}};
    const std::string last = f.breakAfter;
    options.onOutput = [&](const std::string&, const std::string& err) {
        // Once the program has taken in what was sent, the terminal goes away.
        if (master >= 0 && err.find(last) != std::string::npos &&
            err.find("\n", err.find(last)) != std::string::npos) {
            close(master);
            master = -1;
        }
    };
    RunResult run = server.runProgram("ZEPH10IRM_Reconcile", {}, options);
    if (master >= 0) close(master);
    close(slave);

    EXPECT_EQ(1, run.exitCode) << run.err;
    EXPECT_TRUE(logContains(run.err, "ZBT000E Failed to read the Iron Mountain Inventory file: Input/output error"))
        << run.err;
    EXPECT_EQ(f.output, run.out);
}

const char* kHeader =
    "#\n"
    "# This Spoolmark-Scan File was produced by ZEPH10IRM_Reconcile\n"
    "# Creation @ Thursday, March 13, 2025 - 10:00:00\n"
    "#\n";

INSTANTIATE_TEST_SUITE_P(
    Inputs, ReconcileInputFaults,
    ::testing::Values(InputFault{"after_three_records", 3, "Processing Record 4.",
                                 std::string(kHeader) + "ACME.LTO4.A00001     # Volume is OK\n"
                                                        "ACME.LTO6.B00001     # Volume is OK\n"},
                      InputFault{"before_any_record", 0, "Customer Cache refreshed with", kHeader}),
    [](const ::testing::TestParamInfo<InputFault>& info) { return std::string(info.param.name); });

}  // namespace
