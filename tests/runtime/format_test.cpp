/*
 * Tests the text helpers of text/format.h: numbers, percentages, durations and times, trimming,
 * hex-printable text, case changes, edit patterns and their cut-to-room form, and the print
 * helpers on standard output. Tests that depend on time fix the zone with ScopedZone and the clock
 * with OBQClock_Set, and set the clock back to nullptr afterwards so that later tests see the real
 * clock. Where a literal table would be long, snprintf, zlib's crc32 or OBQFormat_Edit itself give
 * the expected text.
 */
#include "text/format.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <unistd.h>

#include "support/support.h"
#include "text/clock.h"

namespace {

// Fixes the local time zone for one test (TZ is read again by tzset).
class ScopedZone {
public:
    // Setting TZ alone is not enough: tzset must run before localtime-based formatting sees the
    // new zone.
    explicit ScopedZone(const char* zone) : env_("TZ", std::string(zone)) { tzset(); }
    ~ScopedZone() { tzset(); }

private:
    testsupport::ScopedEnv env_;
};

// Zero is the odd value: the grouped style prints "0", but the plain and size styles print a
// single space. In the size style, (1<<30)-1 is 1073741823 / 1048576 = 1023.999… and so stays in
// MB, printed rounded as "1024.00 MB".
TEST(FormatNumber, StylesAndGrouping) {
    struct Case {
        uint64_t value;
        unsigned style;
        const char* expected;
    } cases[] = {
        {0, OBQFMT_GROUPED, "0"},
        {0, OBQFMT_PLAIN, " "},
        {0, OBQFMT_SIZE, " "},
        {999, 0, "999"},
        {1000, 0, "1,000"},
        {1001, 0, "1,001"},
        {1234567, 0, "1,234,567"},
        {1000000, 0, "1,000,000"},
        {18446744073709551615ULL, 0, "18,446,744,073,709,551,615"},
        {1234567, OBQFMT_PLAIN, "1234567"},
        {1ULL << 30, OBQFMT_SIZE, "1.00 GB"},
        {3ULL << 29, OBQFMT_SIZE, "1.50 GB"},
        {(1ULL << 30) - 1, OBQFMT_SIZE, "1024.00 MB"},
        {5ULL << 20, OBQFMT_SIZE, "5.00 MB"},
        {512, OBQFMT_SIZE, "512.00 Bytes"},
        // The plain style wins over the size style.
        {1ULL << 30, OBQFMT_PLAIN | OBQFMT_SIZE, "1073741824"},
    };
    for (const Case& c : cases) {
        char buffer[64];
        EXPECT_STREQ(OBQFormat_Number(c.value, buffer, sizeof buffer, c.style), c.expected)
            << c.value << " style " << c.style;
        // The overload that takes no buffer must give the same text as the one that writes into a
        // caller's buffer.
        EXPECT_STREQ(OBQFormat_Number(c.value, c.style), c.expected);
    }
}

TEST(FormatNumber, SmallBufferIsCutNotOverrun) {
    char buffer[6];
    // Filling with 'x' first means the comparison fails unless a terminating NUL was written
    // inside the six bytes: "1,234" plus NUL fills them exactly.
    memset(buffer, 'x', sizeof buffer);
    OBQFormat_Number(1234567, buffer, sizeof buffer, 0);
    EXPECT_STREQ(buffer, "1,234");
}

// The first argument is the whole and the second the part: 50 of 200 gives 25.00%, and 1 of 3
// gives 33.33%. A zero whole gives "ERR%", while a zero part gives "0.00%".
TEST(FormatPercent, TwoDecimalsAndZeroWhole) {
    EXPECT_STREQ(OBQFormat_Percent(0, 5), "ERR%");
    EXPECT_STREQ(OBQFormat_Percent(200, 50), "25.00%");
    EXPECT_STREQ(OBQFormat_Percent(3, 1), "33.33%");
    EXPECT_STREQ(OBQFormat_Percent(10, 0), "0.00%");
}

// The leading letter names the largest unit, and each smaller unit has two digits: 3723 = 1 h + 2
// min + 3 s gives H1:02:03, and 90061 = 86400 + 3600 + 60 + 1 gives D1:01:01:01.
TEST(FormatDuration, EachUnit) {
    struct Case {
        uint64_t seconds;
        const char* expected;
    } cases[] = {
        {0, "S0"},          {59, "S59"},         {60, "M1:00"},
        {61, "M1:01"},      {187, "M3:07"},      {3599, "M59:59"},
        {3600, "H1:00:00"}, {3723, "H1:02:03"},  {86399, "H23:59:59"},
        {86400, "D1:00:00:00"}, {90061, "D1:01:01:01"}, {2 * 86400 + 3723, "D2:01:02:03"},
    };
    for (const Case& c : cases) EXPECT_STREQ(OBQFormat_Duration(c.seconds), c.expected) << c.seconds;
}

TEST(FormatTime, PatternNotSetAndError) {
    // UTC0 makes the expected clock text the same on every machine, and time 0 means unset rather
    // than the epoch.
    ScopedZone zone("UTC0");
    EXPECT_STREQ(OBQFormat_Time(0), "Not-Set");
    // 17 March 2025 11:23:21 UTC.
    const time_t t = 1742210601;
    EXPECT_STREQ(OBQFormat_Time(t), "Monday, March 17, 2025 - 11:23:21");
    EXPECT_STREQ(OBQFormat_Time(t, "%Y-%m-%d"), "2025-03-17");
    EXPECT_EQ(OBQFormat_ClockTime(t), "11:23:21");
    EXPECT_EQ(OBQFormat_ClockTime(0), "Not-Set");
    // A year that does not fit the C library's time structure.
    const time_t huge = static_cast<time_t>(INT64_MAX);
    EXPECT_STREQ(OBQFormat_Time(huge), "**ERROR**");
    EXPECT_EQ(OBQFormat_ClockTime(huge), "**ERROR**");
}

// Bytes at or below space are removed from both ends (tab, CR, LF, 0x01, 0x1f), and the space
// inside the text is kept. A text made only of such bytes becomes empty.
TEST(FormatTrim, ControlsAndSpacesAtBothEnds) {
    char text[] = " \t\r\nABC 1\x01\x1f ";
    EXPECT_STREQ(OBQFormat_Trim(text), "ABC 1");
    char blank[] = " \t ";
    EXPECT_STREQ(OBQFormat_Trim(blank), "");
    char high[] = "\xe9x\xe9";  // bytes above 127 are kept
    EXPECT_STREQ(OBQFormat_Trim(high), "\xe9x\xe9");
    EXPECT_EQ(OBQFormat_Trim(std::string("  in side \n")), "in side");
    EXPECT_EQ(OBQFormat_Trim(std::string("\x01\x02")), "");
}

// Each byte that is not printable becomes two uppercase hex digits (tab gives 09, DEL 7F, 0xFF
// FF). Reading stops at the first NUL or at the given length, whichever comes first.
TEST(FormatPrintable, HexForNonPrintableStopsAtNulAndLength) {
    EXPECT_EQ(OBQFormat_Printable("AB\tC\x7f\xff~", 7), "AB09C7FFF~");
    EXPECT_EQ(OBQFormat_Printable("ABC\0DEF", 7), "ABC");
    EXPECT_EQ(OBQFormat_Printable("ABCDEF", 3), "ABC");
    EXPECT_EQ(OBQFormat_Printable("A\n", 2), "A0A");
    EXPECT_EQ(OBQFormat_Printable("", 4), "");
    // A fixed-width field that is not terminated is read only up to its width.
    const char field[4] = {'V', 'O', 'L', '1'};
    EXPECT_EQ(OBQFormat_Printable(field, sizeof field), "VOL1");
}

// Mode 0 leaves the text as it is, 1 lowers, 2 raises, 3 capitalises the first letter and lowers
// the rest, and 4 swaps the case of each letter. Mode 7 changes nothing. The in-place char array
// and std::string forms must agree.
TEST(FormatCase, EveryMode) {
    struct Case {
        int mode;
        const char* expected;
    } cases[] = {
        {0, "hELLo wOrld-9"}, {1, "hello world-9"}, {2, "HELLO WORLD-9"},
        {3, "Hello world-9"}, {4, "HellO WoRLD-9"}, {7, "hELLo wOrld-9"},
    };
    for (const Case& c : cases) {
        char text[] = "hELLo wOrld-9";
        OBQFormat_Case(text, c.mode);
        EXPECT_STREQ(text, c.expected) << c.mode;
        std::string s = "hELLo wOrld-9";
        OBQFormat_Case(s, c.mode);
        EXPECT_EQ(s, c.expected) << c.mode;
    }
}

// On "ABC123", ~ copies the next value character, ^ skips one, * copies the whole value, and other
// characters are literals. A ~ past the end of the value gives '?'.
TEST(FormatEdit, PatternsOnABC123) {
    struct Case {
        const char* pattern;
        const char* expected;
    } cases[] = {
        {"*", "ABC123"},
        {"^^~~~~", "C123"},
        {"X*", "XABC123"},
        {"~~~~~~~~", "ABC123??"},
        {"*-*", "ABC123-ABC123"},
        {"~~X~~", "ABXAB"},       // a literal character sends the position back to the start
        {"^^^*", "ABC123"},       // the star ignores the position
        {"PLAIN", "PLAIN"},       // no edit character: the pattern itself
        {"", ""},
        {"\\*", "*"},             // leading backslash only escapes
        {"A\\*", "A\\*"},         // elsewhere the backslash is kept
        {"~\\~~", "A\\~A"},       // the escaped character resets the position
        {"~~\\", "AB\\"},         // a trailing backslash is kept, nothing follows
        {"\\", ""},
        {"##", "##"},
    };
    for (const Case& c : cases) EXPECT_EQ(OBQFormat_Edit("ABC123", c.pattern), c.expected) << c.pattern;
    // Six tildes copy all of "A00001", then the literals L and 4 follow.
    EXPECT_EQ(OBQFormat_Edit("A00001", "~~~~~~L4"), "A00001L4");
    // X is a literal, each star adds nothing, and the ~ past the end of the empty value gives '?',
    // so the result is "X?".
    EXPECT_EQ(OBQFormat_Edit("", "X*~*"), "X?");  // an empty value: stars give nothing
    // The output has no fixed size limit: two stars on a 300-character value give 603 characters.
    EXPECT_EQ(OBQFormat_Edit(std::string(300, 'v'), "<*|*>"), "<" + std::string(300, 'v') + "|" + std::string(300, 'v') + ">");
}

// Writing the edit into a caller's room gives the start of what OBQFormat_Edit gives, for every
// room from none to more than enough, and never a byte past the room.
TEST(FormatEdit, EditToGivesTheEditCutToTheRoom) {
    const std::string texts[] = {"ABC123", "", std::string(40, 'v')};
    const char* patterns[] = {"*", "^^~~~~", "X*", "~~~~~~~~", "*-*", "PLAIN", "", "\\*", "A\\*", "~~\\", "#", "##",
                              "<*|*>"};
    for (const std::string& text : texts)
        for (const char* pattern : patterns) {
            const std::string whole = OBQFormat_Edit(text, pattern);
            for (size_t room = 0; room <= whole.size() + 2; ++room) {
                // The eight '!' bytes after room act as a guard: any byte written beyond room
                // changes them.
                std::string buffer(room + 8, '!');
                const size_t n = OBQFormat_EditTo(text, pattern, &buffer[0], room);
                // Comparing the first n bytes of the buffer with the first room characters of the
                // whole edit forces n to equal min(room, size of the whole edit), with no byte
                // held back for a terminator. For example, room 3 on "ABC123" with "*" gives n = 3
                // and "ABC".
                EXPECT_EQ(whole.substr(0, room), buffer.substr(0, n)) << pattern << " room " << room;
                EXPECT_EQ(std::string(8, '!'), buffer.substr(room)) << pattern << " room " << room;
            }
        }
}

// A lone "#" gives "X-" and then the zlib CRC-32 of the value as eight uppercase hex digits, ten
// characters in all, even for an empty value.
TEST(FormatEdit, HashGivesCrcIdentifier) {
    for (std::string text : {"", "ABC123", "A-VERY-LONG-BARCODE-0001"}) {
        const std::string out = OBQFormat_Edit(text, "#");
        ASSERT_EQ(out.size(), 10u) << out;
        EXPECT_EQ(out.substr(0, 2), "X-");
        char expected[16];
        snprintf(expected, sizeof expected, "X-%08X",
                 static_cast<unsigned>(crc32(0, reinterpret_cast<const Bytef*>(text.data()), text.size())));
        EXPECT_EQ(out, expected);
    }
    // Known CRC-32 of "123456789".
    EXPECT_EQ(OBQFormat_Edit("123456789", "#"), "X-CBF43926");
}

// Runs fn with standard output captured into a temporary file and returns what it wrote.
template <typename Fn>
std::string captureStdout(Fn fn) {
    // Flushing first keeps output already buffered from landing in the capture.
    fflush(stdout);
    FILE* capture = tmpfile();
    const int saved = dup(fileno(stdout));
    // dup kept the real standard output, and dup2 now points descriptor 1 at the temporary file.
    dup2(fileno(capture), fileno(stdout));
    fn();
    // Output that fn left buffered must reach the file before descriptor 1 is put back, or it
    // would go to the real standard output.
    fflush(stdout);
    dup2(saved, fileno(stdout));
    close(saved);
    std::string out;
    // The file position is at its end after writing, so rewind is needed before anything can be
    // read back.
    rewind(capture);
    char buffer[256];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, capture)) > 0) out.append(buffer, n);
    fclose(capture);
    return out;
}

TEST(Print, PlainAndTimed) {
    ScopedZone zone("UTC0");
    // The fixed clock makes OBQPrint_Timed's "HH:MM:SS: " prefix predictable. A clock giving 0
    // makes the prefix "Not-Set: " instead.
    OBQClock_Set([] { return time_t{1742210601}; });
    const std::string out = captureStdout([] {
        OBQPrint("count=%d\n", 3);
        OBQPrint_Timed("step %s\n", "two");
    });
    OBQClock_Set(nullptr);
    EXPECT_EQ(out, "count=3\n11:23:21: step two\n");
    OBQClock_Set([] { return time_t{0}; });
    EXPECT_EQ(captureStdout([] { OBQPrint_Timed("x"); }), "Not-Set: x");
    OBQClock_Set(nullptr);
}

}  // namespace

// OBQFormat_Decimal writes digits without a terminator and returns their count. The 20 bytes of
// out fit the longest case, LLONG_MIN, whose 19 digits and sign make 20 characters. snprintf gives
// the expected text for every value, both ends of the range included.
TEST(Format, DecimalWritesWhatPrintfWrites) {
    for (long long value : {0LL, 7LL, -7LL, 10LL, 99LL, 100LL, -100LL, 1234567890LL, -86400LL, 9876543210123LL,
                            LLONG_MAX, LLONG_MIN}) {
        char expected[32], out[20];
        snprintf(expected, sizeof expected, "%lld", value);
        const size_t n = OBQFormat_Decimal(value, out);
        EXPECT_EQ(std::string(expected), std::string(out, n));
    }
}
