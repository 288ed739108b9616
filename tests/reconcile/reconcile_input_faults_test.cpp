// ZEPH10IRM_Reconcile when its inventory cannot be read to the end: standard input is the master
// side of a pseudo-terminal whose slave side has written part of the inventory and is then
// closed, so that once the program has read what was written its next read fails with EIO.
// (Closing the master instead hangs the slave up, and a hung-up terminal reads as an end of
// input.) A failed read is no end of input: the run ends with return code 1 and the system's
// reason, and the scan file carries no footer claiming completion.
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
    unsigned records;    // inventory records written after its header line before the break
    std::string output;  // the whole scan file
};

void PrintTo(const InputFault& c, std::ostream* out) { *out << c.name; }

class ReconcileInputFaults : public ::testing::TestWithParam<InputFault> {};

TEST_P(ReconcileInputFaults, ReadErrorIsNoEndOfInput) {
    const InputFault& f = GetParam();
    E2EServer server(CasesDir() + "/catalogue.json");
    ASSERT_TRUE(server.ok());

    int master = -1, slave = -1;
    ASSERT_EQ(0, openpty(&master, &slave, nullptr, nullptr, nullptr));
    fcntl(slave, F_SETFD, FD_CLOEXEC);  // the program holds only the master side
    termios raw{};
    ASSERT_EQ(0, tcgetattr(slave, &raw));
    cfmakeraw(&raw);  // bytes as they are
    ASSERT_EQ(0, tcsetattr(slave, TCSANOW, &raw));
    const std::vector<std::string> inventory = lines(readFile(CasesDir() + "/default/stdin"));
    std::string sent;
    for (unsigned i = 0; i <= f.records && i < inventory.size(); ++i) sent += inventory[i] + "\n";
    ASSERT_EQ(static_cast<ssize_t>(sent.size()), write(slave, sent.data(), sent.size()));
    close(slave);  // the terminal goes away after these records

    RunOptions options;
    options.stdinFd = master;
    options.timeoutSeconds = 60;
    options.setEnv = {{"TZ", "UTC"}, {"ZEPHTESTNOW", "1741860000"}};
    RunResult run = server.runProgram("ZEPH10IRM_Reconcile", {}, options);
    close(master);

    EXPECT_EQ(1, run.exitCode) << run.err;
    EXPECT_TRUE(logContains(run.err, "ZBT000E Failed to read the Iron Mountain Inventory file: Input/output error"))
        << run.err;
    EXPECT_TRUE(logContains(run.err, "ZBT999N Program ended with RC=1 (Failure)")) << run.err;
    EXPECT_EQ(f.output, run.out);
}

const char* kHeader =
    "#\n"
    "# This Spoolmark-Scan File was produced by ZEPH10IRM_Reconcile\n"
    "# Creation @ Thursday, March 13, 2025 - 10:00:00\n"
    "#\n";

INSTANTIATE_TEST_SUITE_P(
    Inputs, ReconcileInputFaults,
    ::testing::Values(InputFault{"after_three_records", 3,
                                 std::string(kHeader) + "ACME.LTO4.A00001     # Volume is OK\n"
                                                        "ACME.LTO6.B00001     # Volume is OK\n"},
                      InputFault{"after_the_header_line", 0, kHeader}),
    [](const ::testing::TestParamInfo<InputFault>& info) { return std::string(info.param.name); });

}  // namespace
