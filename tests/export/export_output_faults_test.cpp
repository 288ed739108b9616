// The export file when the disk fails it: a write, the flush, the sync to disk, the close or the
// rename into place that fails is told with the system's text, the temporary file goes away and
// the previous export stays as it was. A finished export is on disk before it replaces the
// previous one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <ostream>
#include <string>
#include <vector>

#include "export_fixture.h"
#include "export_output.h"
#include "support/log_capture.h"
#include "support/support.h"

using exporttest::Files;
using testsupport::LogCapture;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

class ExportOutputFile : public ::testing::Test {
protected:
    ExportOutputFile() : path(dir.file("out.qxexport")) { writeFile(path, "previous export"); }

    // Every system call the output makes, in order.
    void Record(ZEPH10ExportOutput& output) {
        ZEPH10ExportFileOperations real;
        output.operations.Write = [this, real](const void* data, size_t n, FILE* stream) {
            calls.push_back("write");
            return real.Write(data, n, stream);
        };
        output.operations.Flush = [this, real](FILE* stream) {
            calls.push_back("flush");
            return real.Flush(stream);
        };
        output.operations.Sync = [this, real](int fd) {
            calls.push_back("sync");
            return real.Sync(fd);
        };
        output.operations.Close = [this, real](FILE* stream) {
            calls.push_back("close");
            return real.Close(stream);
        };
        output.operations.Rename = [this, real](const char* from, const char* to) {
            calls.push_back("rename");
            return real.Rename(from, to);
        };
    }

    TempDir dir;
    std::string path;
    LogCapture log;
    std::vector<std::string> calls;
};

TEST_F(ExportOutputFile, IsOnDiskBeforeItReplacesThePreviousExport) {
    ZEPH10ExportOutput output;
    Record(output);
    ASSERT_TRUE(output.Open(&log.program, path));
    ASSERT_TRUE(output.Write("new export", 10));
    ASSERT_TRUE(output.Commit()) << log.text();
    EXPECT_EQ((std::vector<std::string>{"write", "flush", "sync", "close", "rename", "sync"}), calls);
    EXPECT_EQ("new export", readFile(path));
    EXPECT_EQ((std::vector<std::string>{"out.qxexport"}), Files(dir.path()));
}

// The rename is done when the directory's sync fails: the new export is in place, and the run
// still says that it may not survive a crash.
TEST_F(ExportOutputFile, DirectoryThatCannotBeSyncedFailsTheCommit) {
    ZEPH10ExportOutput output;
    Record(output);
    auto sync = output.operations.Sync;
    int syncs = 0;
    output.operations.Sync = [&syncs, sync](int fd) {
        if (++syncs == 2) {
            errno = EIO;
            return -1;
        }
        return sync(fd);
    };
    ASSERT_TRUE(output.Open(&log.program, path));
    ASSERT_TRUE(output.Write("new export", 10));
    EXPECT_FALSE(output.Commit());
    EXPECT_TRUE(log.has("ZBT000E Syncing the directory of the export file " + path + " failed: " + strerror(EIO)))
        << log.text();
    EXPECT_EQ("new export", readFile(path));
    EXPECT_EQ((std::vector<std::string>{"out.qxexport"}), Files(dir.path()));
}

struct FailingCall {
    const char* name;
    const char* call;   // the operation that fails
    int error;          // with this errno
    const char* message;
};

void PrintTo(const FailingCall& c, std::ostream* out) { *out << c.name; }

class ExportOutputFaults : public ExportOutputFile, public ::testing::WithParamInterface<FailingCall> {};

TEST_P(ExportOutputFaults, FailTheCommitAndKeepThePreviousExport) {
    const FailingCall& c = GetParam();
    ZEPH10ExportOutput output;
    Record(output);
    const int error = c.error;
    const std::string failing = c.call;
    auto fails = [this, failing, error](const char* call) {
        if (failing != call) return false;
        calls.push_back(std::string("failed ") + call);
        errno = error;
        return true;
    };
    auto write = output.operations.Write;
    output.operations.Write = [=](const void* data, size_t n, FILE* stream) {
        return fails("write") ? n / 2 : write(data, n, stream);
    };
    auto flush = output.operations.Flush;
    output.operations.Flush = [=](FILE* stream) { return fails("flush") ? EOF : flush(stream); };
    auto sync = output.operations.Sync;
    output.operations.Sync = [=](int fd) { return fails("sync") ? -1 : sync(fd); };
    auto close = output.operations.Close;
    // A close that fails still releases the stream, as fclose does.
    output.operations.Close = [=](FILE* stream) {
        const int result = close(stream);
        return fails("close") ? EOF : result;
    };
    auto rename = output.operations.Rename;
    output.operations.Rename = [=](const char* from, const char* to) { return fails("rename") ? -1 : rename(from, to); };

    ASSERT_TRUE(output.Open(&log.program, path));
    output.Write("new export", 10);
    EXPECT_FALSE(output.Commit());
    EXPECT_NE(calls.end(), std::find(calls.begin(), calls.end(), std::string("failed ") + c.call));
    EXPECT_TRUE(log.has(std::string("ZBT000E ") + c.message + " export file " + path + " failed: " + strerror(c.error)))
        << log.text();
    EXPECT_EQ("previous export", readFile(path));
    EXPECT_EQ((std::vector<std::string>{"out.qxexport"}), Files(dir.path()));  // no temporary left
}

INSTANTIATE_TEST_SUITE_P(
    Calls, ExportOutputFaults,
    ::testing::Values(FailingCall{"write", "write", ENOSPC, "Writing to"},
                      FailingCall{"flush", "flush", EIO, "Writing to"},
                      FailingCall{"sync", "sync", EIO, "Syncing"},
                      FailingCall{"close", "close", EDQUOT, "Closing"},
                      FailingCall{"rename", "rename", EXDEV, "Renaming the"}),
    [](const ::testing::TestParamInfo<FailingCall>& info) { return std::string(info.param.name); });

}  // namespace
