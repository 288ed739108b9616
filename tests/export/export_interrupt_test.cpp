// A scheduler that gives up on a run sends SIGTERM; an operator presses Ctrl-C. The program must
// end at once with 128 + the signal even while it waits for inventory lines that never come (a
// pipe whose writer is alive but silent), and leave no export file behind.
#include <gtest/gtest.h>
#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/child_wait.h"
#include "support/support.h"

namespace {

using testsupport::binPath;
using testsupport::sourcePath;
using testsupport::TempDir;

using testsupport::ReadUntil;
using testsupport::WaitBounded;

class ExportInterrupted : public ::testing::TestWithParam<int> {};

TEST_P(ExportInterrupted, WhileWaitingForInputEndsAtOnce) {
    const int signal = GetParam();
    TempDir dir;
    const std::string output = dir.file("out.qxexport");
    int input[2], errors[2];
    ASSERT_EQ(pipe(input), 0);
    ASSERT_EQ(pipe(errors), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(input[0], 0);
        dup2(errors[1], 2);
        close(input[1]);
        close(errors[0]);
        const std::string program = binPath("ZEPH10IRM_Export");
        const std::string definition = sourcePath("examples/default.qxidef");
        execl(program.c_str(), program.c_str(), "-d", definition.c_str(), "-f", output.c_str(), nullptr);
        _exit(127);
    }
    close(input[0]);
    close(errors[1]);
    // One line, so the engine is surely reading; the writer end stays open and says no more.
    const std::string line = "ACME    A00001L7   LTO7\n";
    ASSERT_EQ(write(input[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
    std::string log;
    ASSERT_TRUE(ReadUntil(errors[0], log, "Arguments parsed and validated", std::chrono::seconds(20))) << log;
    usleep(300 * 1000);  // into the blocking read
    kill(pid, signal);
    const int code = WaitBounded(pid, std::chrono::seconds(10));
    std::string rest;
    ReadUntil(errors[0], rest, "\x01never", std::chrono::milliseconds(200));
    close(input[1]);
    close(errors[0]);
    EXPECT_EQ(code, 128 + signal) << log << rest;
    EXPECT_NE((log + rest).find("Control-C Entered Program Terminating"), std::string::npos) << log << rest;
    EXPECT_NE(access(output.c_str(), F_OK), 0) << "an interrupted run left an export file";
}

// The files of a run that is interrupted: the workbook an xlsx report is made in (in TMPDIR) and
// the export file written under its temporary name are removed, not left behind.
std::vector<std::string> FilesIn(const std::string& directory) {
    std::vector<std::string> names;
    if (DIR* d = opendir(directory.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

TEST_P(ExportInterrupted, WhileMakingAWorkbookLeavesNoTemporaryFile) {
    const int signal = GetParam();
    TempDir dir, temporary;
    const std::string output = dir.file("out.qxexport");
    int input[2], errors[2];
    ASSERT_EQ(pipe(input), 0);
    ASSERT_EQ(pipe(errors), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(input[0], 0);
        dup2(errors[1], 2);
        close(input[1]);
        close(errors[0]);
        if (chdir(dir.path().c_str()) != 0) _exit(126);
        setenv("ZEPHREPORTFORMAT", "xlsx", 1);
        setenv("TMPDIR", temporary.path().c_str(), 1);
        const std::string program = binPath("ZEPH10IRM_Export");
        const std::string definition = sourcePath("examples/default.qxidef");
        execl(program.c_str(), program.c_str(), "-d", definition.c_str(), "-f", output.c_str(), nullptr);
        _exit(127);
    }
    close(input[0]);
    close(errors[1]);
    const std::string line = "ACME    A00001L7   LTO7\n";
    ASSERT_EQ(write(input[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
    std::string log;
    ASSERT_TRUE(ReadUntil(errors[0], log, "Arguments parsed and validated", std::chrono::seconds(20))) << log;
    usleep(300 * 1000);  // into the blocking read, the workbook begun
    const std::vector<std::string> during = FilesIn(temporary.path());
    kill(pid, signal);
    const int code = WaitBounded(pid, std::chrono::seconds(10));
    close(input[1]);
    close(errors[0]);
    EXPECT_EQ(code, 128 + signal) << log;
    ASSERT_EQ(1u, during.size()) << "no workbook was begun in TMPDIR";
    EXPECT_EQ(0u, during[0].rfind("zeph-report-", 0)) << during[0];
    EXPECT_EQ(std::vector<std::string>{}, FilesIn(temporary.path()));
    EXPECT_EQ(std::vector<std::string>{}, FilesIn(dir.path()));
}

INSTANTIATE_TEST_SUITE_P(Signals, ExportInterrupted, ::testing::Values(SIGINT, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGINT ? "control_c" : "sigterm");
                         });

}  // namespace
