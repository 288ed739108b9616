/*
 * Exercises OBQFile, a record holding a FILE*, its description, its stat status, an optional owner
 * program for log lines and an optional buffer size. OBQFile_Open opens the path and takes its
 * status, returning stdin for the name "stdin" in any case. When an owner is set, it logs the
 * opening and the file's information: path, size and times, or which standard stream it is.
 * OBQFile_Close logs and closes the file, leaving the file pointer null and standard streams open.
 * OBQFile_ReadAll reads from the current position into a buffer it terminates.
 */
#include "runtime/file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>

#include "log_capture.h"
#include "support/support.h"

using testsupport::TempDir;
using testsupport::writeFile;
using utiltest::LogCapture;

namespace {

TEST(File, OpenLogsInformationAndClose) {
    LogCapture log;
    TempDir dir;
    const std::string path = dir.file("input.txt");
    writeFile(path, std::string(1234, 'x'));
    OBQFile record;
    // The owner must be set before Open; a record without one logs nothing, as
    // WithoutOwnerNothingIsLogged shows.
    record.owner = &log.program;
    FILE* f = OBQFile_Open(&record, path.c_str(), "r", "Import File");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(record.file, f);
    EXPECT_EQ(record.description, "Import File");
    EXPECT_EQ(record.status.st_size, 1234);
    EXPECT_EQ(OBQFile_Close(&record), 0);
    EXPECT_EQ(record.file, nullptr);

    char real[PATH_MAX];
    ASSERT_NE(realpath(path.c_str(), real), nullptr);
    const auto lines = log.lines();
    // Seven lines: opening, information heading, path, size, two time lines and closing.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "ZBT001N Opening Import File file: " + path);
    EXPECT_EQ(lines[1], "ZBT001N File Information for: Import File");
    // The opening line shows the path as given, while the information shows it resolved by
    // realpath.
    EXPECT_EQ(lines[2], std::string("ZBT001N \tFile Path: ") + real);
    // The size is shown with thousands separators: 1234 becomes 1,234.
    EXPECT_EQ(lines[3], "ZBT001N \tFile Size: 1,234");
    const std::regex when("ZBT001N \t(File Created|File Last Accessed): [A-Z][a-z]+day, [A-Z][a-z]+ [0-9]{2}, "
                          "[0-9]{4} - [0-9]{2}:[0-9]{2}:[0-9]{2}");
    EXPECT_TRUE(std::regex_match(lines[4], when)) << lines[4];
    // "ZBT001N " (8) plus a tab (1) plus "File Created:" (13) is 22 characters, so the first time
    // line must be the creation time.
    EXPECT_EQ(lines[4].substr(0, 22), "ZBT001N \tFile Created:");
    EXPECT_TRUE(std::regex_match(lines[5], when)) << lines[5];
    EXPECT_EQ(lines[6], "ZBT001N Closing file: Import File");
}

TEST(File, StdinInAnyCase) {
    LogCapture log;
    OBQFile record;
    record.owner = &log.program;
    EXPECT_EQ(OBQFile_Open(&record, "StdIn", "r", "Configuration File"), stdin);
    EXPECT_EQ(OBQFile_Close(&record), 0);  // standard input is never closed
    const auto lines = log.lines();
    // Only three lines appear: opening, heading and the STDIN line, with no closing line for
    // standard input.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "ZBT001N File Information for: Configuration File");
    EXPECT_EQ(lines[2], "ZBT001N \tFile is STDIN");
}

TEST(File, StandardOutputIsDescribedAndStaysOpen) {
    LogCapture log;
    OBQFile record;
    record.owner = &log.program;
    // The record is filled by hand instead of opened, so Info describes a stream it did not open.
    record.file = stdout;
    record.description = "Report";
    OBQFile_Info(&record);
    EXPECT_EQ(OBQFile_Close(&record), 0);
    EXPECT_NE(fflush(stdout), EOF);  // still usable
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "ZBT001N \tFile is STDOUT");
    EXPECT_EQ(lines[2], "ZBT001N Closing file: Report");
}

TEST(File, OpenFailureLogsTheSystemError) {
    LogCapture log;
    OBQFile record;
    record.owner = &log.program;
    // Cleared so the ENOENT seen afterwards can only come from this open.
    errno = 0;
    EXPECT_EQ(OBQFile_Open(&record, "/nonexistent/x", "r", "Export output file"), nullptr);
    EXPECT_EQ(errno, ENOENT);  // left for the caller's own message
    EXPECT_EQ(record.file, nullptr);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "ZBT001E Error opening file: No such file or directory");
    // Closing a record whose file is null still returns 0.
    EXPECT_EQ(OBQFile_Close(&record), 0);
}

TEST(File, WithoutOwnerNothingIsLogged) {
    LogCapture log;
    TempDir dir;
    const std::string path = dir.file("quiet.txt");
    writeFile(path, "abc");
    OBQFile record;
    ASSERT_NE(OBQFile_Open(&record, path.c_str(), "r", "Quiet"), nullptr);
    EXPECT_EQ(record.status.st_size, 3);  // the status is still taken
    OBQFile_Close(&record);
    // A failed open is silent as well when there is no owner.
    EXPECT_EQ(OBQFile_Open(&record, "/nonexistent/x", "r", "Quiet"), nullptr);
    EXPECT_TRUE(log.lines().empty());
}

TEST(File, BufferSizeIsApplied) {
    LogCapture log;
    TempDir dir;
    OBQFile record;
    record.owner = &log.program;
    // The buffer size is applied when the file is opened, so it must be set before OBQFile_Open.
    record.bufferSize = 1 << 16;
    ASSERT_NE(OBQFile_Open(&record, dir.file("out.bin").c_str(), "wb", "Export output file"), nullptr);
    EXPECT_EQ(fwrite("data", 1, 4, record.file), 4u);
    // 40 KB stay in the 64 KB buffer: nothing reaches the file before it is closed (the C
    // library's own buffer would have written most of it already).
    const std::string block(40000, 'x');
    EXPECT_EQ(fwrite(block.data(), 1, block.size(), record.file), block.size());
    // 4 + 40000 = 40004 bytes is less than 65536, so all of it still waits in the buffer.
    EXPECT_EQ(testsupport::readFile(dir.file("out.bin")).size(), 0u);
    EXPECT_EQ(OBQFile_Close(&record), 0);
    EXPECT_EQ(testsupport::readFile(dir.file("out.bin")), "data" + block);
    // A failure to apply the buffer would show up as a "setvbuf failed" log line.
    for (const std::string& l : log.lines()) EXPECT_EQ(l.find("setvbuf failed"), std::string::npos);
}

TEST(File, ReadAllFromTheCurrentPosition) {
    TempDir dir;
    const std::string path = dir.file("data.txt");
    writeFile(path, "0123456789");
    OBQFile record;
    ASSERT_NE(OBQFile_Open(&record, path.c_str(), "r", "Data"), nullptr);
    char buffer[32];
    memset(buffer, 'z', sizeof buffer);
    // The 10 bytes read are followed by a terminator, which is why STREQ works on a buffer
    // prefilled with 'z'.
    EXPECT_EQ(OBQFile_ReadAll(&record, buffer, sizeof buffer), 10u);
    EXPECT_STREQ(buffer, "0123456789");
    rewind(record.file);
    char small[5];
    // One byte of the five is kept for the terminator.
    EXPECT_EQ(OBQFile_ReadAll(&record, small, sizeof small), 4u);  // size - 1, terminated
    EXPECT_STREQ(small, "0123");
    // Reading resumes at position 4, where the previous call stopped, and takes the remaining 6
    // bytes.
    EXPECT_EQ(OBQFile_ReadAll(&record, buffer, sizeof buffer), 6u);
    EXPECT_STREQ(buffer, "456789");
    // A size of zero leaves no room even for the terminator, and nothing is read.
    EXPECT_EQ(OBQFile_ReadAll(&record, buffer, 0), 0u);
}

TEST(File, ReadAllFromAPipe) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], "piped", 5), 5);
    // Closing the write end lets the read see end of file after the 5 bytes instead of blocking.
    close(fds[1]);
    OBQFile record;
    // No OBQFile_Open and no status are involved, so ReadAll works from the FILE* alone, here on a
    // stream that cannot seek.
    record.file = fdopen(fds[0], "r");
    char buffer[16];
    EXPECT_EQ(OBQFile_ReadAll(&record, buffer, sizeof buffer), 5u);
    EXPECT_STREQ(buffer, "piped");
}

}  // namespace
