// The message log: line format, counters, CRC, summary, filters and syslog forwarding.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <regex>

#include "runtime/config.h"
#include "runtime/program.h"
#include "runtime/syslog.h"
#include "support/support.h"
#include "text/clock.h"

using namespace testsupport;

namespace {
// A control record whose lines go to a temporary file instead of the console.
struct CapturedProgram {
    OBQProgram program;
    // text() rewinds this file and reads it whole, so each call returns everything written since
    // construction.
    FILE* file = tmpfile();
    // OBQPROG_NOTCONSOLE and the "ZBT" prefix give the plain "ZBTnnnX-hh:mm:ss text" lines that
    // the tests compare, and the record is made current.
    CapturedProgram() {
        program.output = file;
        program.flags |= OBQPROG_NOTCONSOLE;
        program.prefix = "ZBT";
        program.programName = "ZEPH10Test";
        OBQProgram_SetCurrent(&program);
    }
    // Output goes back to stderr before the file is closed, so the record, which may still be
    // current, never holds a closed stream.
    ~CapturedProgram() { program.output = stderr; fclose(file); }
    std::string text() {
        // The flush puts buffered lines into the file before it is rewound and read.
        fflush(file);
        std::string all;
        rewind(file);
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, file)) > 0) all.append(buffer, n);
        return all;
    }
};

// A fixed local time built with mktime, with tm_isdst -1 so the library decides daylight saving.
// The log shows "14:02:33" whatever the time zone.
time_t fixedTime() {
    struct tm t {};
    t.tm_year = 2025 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 17;
    t.tm_hour = 14;
    t.tm_min = 2;
    t.tm_sec = 33;
    t.tm_isdst = -1;
    return mktime(&t);
}

struct FixedClock {
    // fixedTime is the clock for this object's lifetime, and nullptr clears it on destruction.
    FixedClock() { OBQClock_Set(fixedTime); }
    ~FixedClock() { OBQClock_Set(nullptr); }
};
}  // namespace

TEST(MessageLog, LineFormatNumbersAndSeverityLetters) {
    FixedClock clock;
    CapturedProgram p;
    // Each line is the prefix, the number padded to at least three digits, a severity letter, "-",
    // the time and the text. Letters: 0 gives E, 1 W, 2 I, 3 N, 7 D. For example, severity 1 with
    // number 0 gives "ZBT000W-". The four-digit 1234 is kept whole.
    struct Case { int severity, number; const char* expected; } cases[] = {
        {3, 900, "ZBT900N-14:02:33 Program Complete\n"},
        {0, 5, "ZBT005E-14:02:33 Program Complete\n"},
        {7, 1234, "ZBT1234D-14:02:33 Program Complete\n"},
        {1, 0, "ZBT000W-14:02:33 Program Complete\n"},
        {2, 42, "ZBT042I-14:02:33 Program Complete\n"},
    };
    std::string expected;
    for (const auto& c : cases) {
        int written = p.program.Message(c.severity, c.number, "%s", "Program Complete");
        // Message returns the number of bytes it wrote, line end included.
        EXPECT_EQ(written, int(strlen(c.expected)));
        expected += c.expected;
    }
    EXPECT_EQ(p.text(), expected);
    EXPECT_EQ(p.program.messagesWritten, 5u);
    EXPECT_EQ(p.program.bytesWritten, uint32_t(expected.size()));
    // sessionCrc is zlib's crc32 of every byte written, starting from 0, so it matches one crc32
    // over the five lines joined.
    EXPECT_EQ(p.program.sessionCrc, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(expected.data()), uInt(expected.size()))));
}

TEST(MessageLog, LongTextsAreWrittenWhole) {
    FixedClock clock;
    CapturedProgram p;
    // Lengths either side of 511 and 512, plus 0 and 5000, check that a text is neither cut nor
    // split. After each one, the file is rewound and truncated so text() holds only that line.
    for (size_t length : {size_t(0), size_t(510), size_t(511), size_t(512), size_t(5000)}) {
        SCOPED_TRACE(length);
        const std::string text(length, 'x');
        const std::string expected = "ZBT017N-14:02:33 <" + text + ">-7\n";
        EXPECT_EQ(p.program.Message(3, 17, "<%s>-%d", text.c_str(), 7), int(expected.size()));
        EXPECT_EQ(p.text(), expected);
        rewind(p.file);
        (void)!ftruncate(fileno(p.file), 0);
    }
    // An error's text becomes the summary in full, all 700 characters.
    p.program.Message(0, 1, "%s", std::string(700, 'e').c_str());
    EXPECT_EQ(p.program.summary, std::string(700, 'e'));
}

// A file or a pipe has every line as soon as Message returns, whatever its severity: a run that
// goes quiet (waiting for input or a server) or is killed leaves its last line on the log. What
// the file holds is read here by its path, not through the stream.
TEST(MessageLog, EveryLineIsOnTheLogWhenMessageReturns) {
    FixedClock clock;
    TempDir dir;
    const std::string path = dir.path() + "/log";
    OBQProgram program;
    // A plain file stream buffers its writes, and readFile reads by path, so each check passes
    // only if Message has flushed.
    program.output = fopen(path.c_str(), "w");
    ASSERT_NE(program.output, nullptr);
    program.flags |= OBQPROG_NOTCONSOLE;
    program.prefix = "ZBT";
    const std::string first = "ZBT000N-14:02:33 Listing Volumes\n";
    const std::string event = "ZBT000I-14:02:33 Refreshing\n";
    const std::string error = "ZBT000E-14:02:33 Failed\n";

    program.Message(OBQ_NORMAL, 0, "Listing Volumes");
    EXPECT_EQ(readFile(path), first);
    program.Message(OBQ_EVENT, 0, "Refreshing");
    EXPECT_EQ(readFile(path), first + event);
    program.Message(OBQ_ERROR, 0, "Failed");
    EXPECT_EQ(readFile(path), first + event + error);
    const std::string all = first + event + error;
    // The counters grow with each line, just as they do for the temporary file.
    EXPECT_EQ(program.bytesWritten, uint32_t(all.size()));
    EXPECT_EQ(program.sessionCrc, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(all.data()), uInt(all.size()))));
    // stderr is restored after the close, as CapturedProgram does.
    fclose(program.output);
    program.output = stderr;
}

TEST(MessageLog, FirstErrorBecomesTheSummary) {
    CapturedProgram p;
    // A warning leaves the summary unset. Only the first error sets it, a later error does not
    // replace it, and SetSummary overwrites whatever is there.
    p.program.Message(1, 0, "a warning is no summary");
    p.program.Message(0, 0, "first error %d", 1);
    p.program.Message(0, 0, "second error");
    EXPECT_EQ(p.program.summary, "first error 1");
    p.program.SetSummary("given %s", "summary");
    EXPECT_EQ(p.program.summary, "given summary");
}

TEST(MessageLog, QuietRecordWritesNothing) {
    CapturedProgram p;
    // With OBQPROG_QUIET set, Message returns 0, writes nothing and does not count the line.
    p.program.flags |= OBQPROG_QUIET;
    EXPECT_EQ(p.program.Message(0, 1, "x"), 0);
    EXPECT_EQ(p.text(), "");
    EXPECT_EQ(p.program.messagesWritten, 0u);
}

TEST(MessageLog, FilteredLinesCountButAddNoBytesOrCrc) {
    TempDir dir;
    // The filters are read from the configuration. "a secret line" matches "*secret*", while "an
    // open line" matches none of the filters.
    writeFile(dir.file("z.cfg"),
              "options = { filters = ( { nofilter = \"x\"; }, { filter = \"*secret*\"; }, { filter = \"Never*\"; } ); };\n");
    CapturedProgram p;
    ASSERT_EQ(p.program.ReadConfiguration(dir.file("z.cfg")), 1);
    uint32_t crcBefore = p.program.sessionCrc, bytesBefore = p.program.bytesWritten;
    uint32_t countBefore = p.program.messagesWritten;
    // A filtered line returns 0 but still adds to messagesWritten. Nothing is written, so bytes
    // and CRC stay the same.
    EXPECT_EQ(p.program.Message(3, 0, "a secret line"), 0);
    EXPECT_EQ(p.program.messagesWritten, countBefore + 1);
    EXPECT_EQ(p.program.sessionCrc, crcBefore);
    EXPECT_EQ(p.program.bytesWritten, bytesBefore);
    EXPECT_GT(p.program.Message(3, 0, "an open line"), 0);
    EXPECT_EQ(p.text().find("secret"), std::string::npos);
    EXPECT_NE(p.text().find("an open line"), std::string::npos);
}

namespace {
struct UdpListener {
    // A UDP socket bound to loopback on a port the system chooses. getsockname reads that port
    // back so it can go into the configuration.
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    int port = 0;
    UdpListener() {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~UdpListener() { close(fd); }
    std::string receive() {
        pollfd p{fd, POLLIN, 0};
        // Waits at most three seconds and returns "<timeout>", so a missing datagram fails the
        // comparison instead of hanging the test.
        if (poll(&p, 1, 3000) != 1) return "<timeout>";
        char buffer[2048];
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        return std::string(buffer, n > 0 ? size_t(n) : 0);
    }
};
}  // namespace

TEST(MessageLog, SyslogDatagramsCarryHeaderAndRawText) {
    UdpListener listener;
    TempDir dir;
    writeFile(dir.file("s.cfg"), "options: { syslog: { enable = true; host = \"127.0.0.1\"; port = " +
                                     std::to_string(listener.port) + "; facility = \"LOCAL3\"; }; };\n");
    // Any syslog link left open by an earlier test is closed, so this configuration opens one to
    // the listener's port.
    OBQSyslog_Close();
    CapturedProgram p;
    p.program.programName = "ZEPH10Syslog";
    ASSERT_EQ(p.program.ReadConfiguration(dir.file("s.cfg")), 1);
    // Syslog codes put the facility above three severity bits. LOCAL3 is facility 19, and 19 times
    // 8 gives 152.
    EXPECT_EQ(p.program.syslogFacility, 152u);
    // ReadConfiguration also exports the port to ZEPHSYSLOGPORT, which is why the test unsets it
    // at the end.
    EXPECT_STREQ(getenv("ZEPHSYSLOGPORT"), std::to_string(listener.port).c_str());

    // The text is passed through "%s", so its own "%s" stays literal. Severity 0 goes out as
    // priority 155, which is 152 plus the error level 3.
    p.program.Message(0, 7, "%s", "keep %s as it is\nsecond line");
    std::string datagram = listener.receive();
    // <priority>Mon dd hh:mm:ss host tag[process-thread]: text. A line feed of the text is shown
    // escaped, in the datagram as in the log line: a text cannot forge a line of either.
    std::regex header(R"(<155>[A-Z][a-z]{2} [ 123]\d \d\d:\d\d:\d\d \S{1,15} ZEPH10Syslog\[0-\d+\]: keep %s as it is\\nsecond line)");
    EXPECT_TRUE(std::regex_match(datagram, header)) << datagram;
    EXPECT_NE(p.text().find("keep %s as it is\\nsecond line\n"), std::string::npos) << p.text();

    p.program.Message(4, 0, "detail");
    // Severity 4 goes out as 159, which is 152 plus the debug level 7.
    EXPECT_EQ(listener.receive().substr(0, 5), "<159>");
    OBQSyslog_Close();
    unsetenv("ZEPHSYSLOGHOST");
    unsetenv("ZEPHSYSLOGPORT");
}

TEST(Configuration, ErrorsFacilitiesPrefixAndDisabledSyslog) {
    TempDir dir;
    CapturedProgram p;
    // A syntax error on line 7.
    writeFile(dir.file("bad.cfg"), "a = 1;\nb = 2;\nc = 3;\nd = 4;\ne = 5;\nf = 6;\ng = = 7;\n");
    // A failed read returns 0 and logs an error line with the parser's line number and message. No
    // filters are left set.
    EXPECT_EQ(p.program.ReadConfiguration(dir.file("bad.cfg")), 0);
    EXPECT_NE(p.text().find("E-"), std::string::npos);
    EXPECT_NE(p.text().find("Load of config file failed: Line(7) - Error(syntax error)"), std::string::npos);
    EXPECT_EQ(p.program.filters, nullptr);

    // Forwarding disabled: host and port do not reach the environment.
    unsetenv("ZEPHSYSLOGHOST");
    writeFile(dir.file("off.cfg"), "options: { syslog: { enable = false; host = \"h\"; port = 9; }; };\n");
    // Disabled forwarding still counts as a successful read, and the "Reading Config File" line is
    // logged.
    EXPECT_EQ(p.program.ReadConfiguration(dir.file("off.cfg")), 1);
    EXPECT_EQ(getenv("ZEPHSYSLOGHOST"), nullptr);
    EXPECT_FALSE(p.program.flags & OBQPROG_SYSLOG);
    EXPECT_NE(p.text().find("Reading Config File " + dir.file("off.cfg")), std::string::npos);

    // No path: nothing read, nothing said.
    size_t before = p.text().size();
    EXPECT_EQ(p.program.ReadConfiguration(""), 1);
    EXPECT_EQ(p.text().size(), before);
}

TEST(Configuration, FacilityNames) {
    // Each name maps to its syslog facility number times 8: authpriv 10 gives 80 and kern 0 gives
    // 0. An unknown name falls back to 128, which is local0.
    EXPECT_EQ(OBQConfig_Facility("LOCAL3"), 152u);
    EXPECT_EQ(OBQConfig_Facility("authpriv"), 80u);
    EXPECT_EQ(OBQConfig_Facility("kern"), 0u);
    EXPECT_EQ(OBQConfig_Facility("nonsense"), 128u);
}
