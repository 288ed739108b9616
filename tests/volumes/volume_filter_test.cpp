// The volume filter string, its flag letters and the volume identity text.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "runtime/log_capture.h"
#include "support/support.h"
#include "volumes/volume_filter.h"
#include "server/records/volume.h"
#include "volumes/volume_identity.h"

using testsupport::ScopedEnv;

namespace {

std::string Slice(const char* p, size_t n) { return p ? std::string(p, n) : std::string("<none>"); }

TEST(VolumeFilter, ParsesEachPart) {
    // Two dot parts are customer and volume, and three add the media in the middle; a fourth part
    // is dropped and empty parts stay unset. The first '@' starts the repository and the first '+'
    // starts the flag text, so a later '@' or '+' stays inside them. In the flags, '!' puts the
    // following letter in excluded and 'x' clears that mark, e.g. "ad!o" requires a and d (bits 0
    // and 31, 0x80000001) and excludes o.
    struct {
        const char* filter;
        const char* customer;
        const char* media;
        const char* volume;
        const char* repository;
        const char* flags;
        uint32_t required;
        uint32_t excluded;
    } cases[] = {
        {"X*", "<none>", "<none>", "X*", "<none>", "<none>", 0, 0},
        {"ACME.X*", "ACME", "<none>", "X*", "<none>", "<none>", 0, 0},
        {"ACME.LTO4.X*@VLT1+M!r", "ACME", "LTO4", "X*", "VLT1", "M!r", ZEPH10VOL_MOVING, ZEPH10VOL_REQUESTED},
        {"+MM", "<none>", "<none>", "<none>", "<none>", "MM", ZEPH10VOL_MOVING, 0},
        {"", "<none>", "<none>", "<none>", "<none>", "<none>", 0, 0},
        {"A.B.C.D", "A", "B", "C", "<none>", "<none>", 0, 0},
        {"..X*.", "<none>", "<none>", "X*", "<none>", "<none>", 0, 0},
        {"@VLT1", "<none>", "<none>", "<none>", "VLT1", "<none>", 0, 0},
        {"X@A+B", "<none>", "<none>", "X", "A", "B", ZEPH10VOL_CONTAINER, 0},
        {"+!!M", "<none>", "<none>", "<none>", "<none>", "!!M", 0, ZEPH10VOL_MOVING},
        {"+!xM", "<none>", "<none>", "<none>", "<none>", "!xM", ZEPH10VOL_MOVING, 0},  // x clears the mark
        {"+ad!o", "<none>", "<none>", "<none>", "<none>", "ad!o", 0x80000001u, ZEPH10VOL_OVERDUE},
        {"A@B@C+M+r", "<none>", "<none>", "A", "B@C", "M+r", ZEPH10VOL_MOVING | ZEPH10VOL_REQUESTED, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        ZEPH10VolumeFilter f;
        ZEPH10VolumeFilter_Parse(f, c.filter, nullptr);
        EXPECT_EQ(Slice(f.customerPattern, f.customerLength), c.customer);
        EXPECT_EQ(Slice(f.mediaPattern, f.mediaLength), c.media);
        EXPECT_EQ(Slice(f.volumePattern, f.volumeLength), c.volume);
        EXPECT_EQ(Slice(f.repositoryPattern, f.repositoryLength), c.repository);
        EXPECT_EQ(Slice(f.flagText, f.flagLength), c.flags);
        EXPECT_EQ(f.requiredFlags, c.required);
        EXPECT_EQ(f.excludedFlags, c.excluded);
    }
}

// All five matches must hold. Customer matching is case-sensitive ("acme" fails), and only the
// required M and the excluded r decide the flags, so extra bits such as overdue do not matter.
TEST(VolumeFilter, SelectsMovingUnrequestedVolumesOfOneRepository) {
    ZEPH10VolumeFilter f;
    ZEPH10VolumeFilter_Parse(f, "ACME.LTO4.X*@VLT1+M!r", nullptr);
    struct {
        const char* customer;
        const char* media;
        const char* volume;
        const char* repository;
        uint32_t flags;
        bool selected;
    } cases[] = {
        {"ACME", "LTO4", "X00001", "VLT1", ZEPH10VOL_MOVING, true},
        {"ACME", "LTO4", "X00001", "VLT1", ZEPH10VOL_MOVING | ZEPH10VOL_OVERDUE, true},
        {"ACME", "LTO4", "X00001", "VLT1", ZEPH10VOL_MOVING | ZEPH10VOL_REQUESTED, false},
        {"ACME", "LTO4", "X00001", "VLT1", 0, false},
        {"ACME", "LTO4", "Y00001", "VLT1", ZEPH10VOL_MOVING, false},
        {"ACME", "LTO5", "X00001", "VLT1", ZEPH10VOL_MOVING, false},
        {"acme", "LTO4", "X00001", "VLT1", ZEPH10VOL_MOVING, false},
        {"ACME", "LTO4", "X00001", "VLT2", ZEPH10VOL_MOVING, false},
    };
    for (const auto& c : cases) {
        bool selected = ZEPH10VolumeFilter_MatchCustomer(f, c.customer) && ZEPH10VolumeFilter_MatchMedia(f, c.media) &&
                        ZEPH10VolumeFilter_MatchVolume(f, c.volume) &&
                        ZEPH10VolumeFilter_MatchRepository(f, c.repository) && ZEPH10VolumeFilter_MatchFlags(f, c.flags);
        EXPECT_EQ(selected, c.selected) << c.customer << "." << c.media << "." << c.volume << "@" << c.repository
                                        << " flags " << std::hex << c.flags;
    }
}

// A default-constructed filter lets everything through. After "X*" only the volume part
// constrains.
TEST(VolumeFilter, UnsetPartsLetEverythingThrough) {
    ZEPH10VolumeFilter f;
    EXPECT_EQ(ZEPH10VolumeFilter_MatchCustomer(f, "ANY"), 1);
    EXPECT_EQ(ZEPH10VolumeFilter_MatchFlags(f, 0xFFFFFFFF), 1);
    ZEPH10VolumeFilter_Parse(f, "X*", nullptr);
    EXPECT_EQ(ZEPH10VolumeFilter_MatchCustomer(f, "ACME"), 1);
    EXPECT_EQ(ZEPH10VolumeFilter_MatchMedia(f, "LTO4"), 1);
    EXPECT_EQ(ZEPH10VolumeFilter_MatchVolume(f, "X1"), 1);
    EXPECT_EQ(ZEPH10VolumeFilter_MatchVolume(f, "Y1"), 0);
}

TEST(VolumeFilter, FieldsAreReadUpToTheirWidth) {
    // Fixed-width fields straight out of a record: not terminated, followed by the next field.
    const char record[] = "ACMELTO4X000000001VLT1";
    ZEPH10VolumeFilter f;
    ZEPH10VolumeFilter_Parse(f, "ACME.LTO4.X000000001@VLT1", nullptr);
    // Each match gets a pointer into the record and must stop at its field's width (4, 4, 10 and 4
    // characters) rather than at a terminator.
    EXPECT_EQ(ZEPH10VolumeFilter_MatchCustomer(f, record), 1);
    EXPECT_EQ(ZEPH10VolumeFilter_MatchMedia(f, record + 4), 1);
    EXPECT_EQ(ZEPH10VolumeFilter_MatchVolume(f, record + 8), 1);
    EXPECT_EQ(ZEPH10VolumeFilter_MatchRepository(f, record + 18), 1);
}

TEST(VolumeFilter, ReparseReplacesFlagsAndPatterns) {
    ZEPH10VolumeFilter f;
    ZEPH10VolumeFilter_Parse(f, "ACME.X*+M", nullptr);
    // The second parse clears the first's customer and flags, so "+M" no longer requires the
    // moving flag.
    ZEPH10VolumeFilter_Parse(f, "Y*", nullptr);
    EXPECT_EQ(ZEPH10VolumeFilter_MatchFlags(f, 0), 1);
    EXPECT_EQ(ZEPH10VolumeFilter_MatchCustomer(f, "OTHR"), 1);
}

TEST(VolumeFilter, CopiesOwnTheirPatterns) {
    auto original = std::make_unique<ZEPH10VolumeFilter>();
    ZEPH10VolumeFilter_Parse(*original, "ACME.X*@VLT1+M", nullptr);
    // Both copies are made before the original's text is overwritten and the original is freed.
    // The copies still match afterwards, so their patterns point into their own text.
    ZEPH10VolumeFilter copy(*original);
    ZEPH10VolumeFilter assigned;
    assigned = *original;
    // sizeof text - 1 leaves the last byte untouched, so the overwritten buffer stays terminated.
    std::memset(original->text, 'Z', sizeof original->text - 1);
    original.reset();
    for (ZEPH10VolumeFilter* f : {&copy, &assigned}) {
        EXPECT_EQ(ZEPH10VolumeFilter_MatchCustomer(*f, "ACME"), 1);
        EXPECT_EQ(ZEPH10VolumeFilter_MatchVolume(*f, "X1"), 1);
        EXPECT_EQ(ZEPH10VolumeFilter_MatchRepository(*f, "VLT1"), 1);
        EXPECT_EQ(ZEPH10VolumeFilter_MatchFlags(*f, ZEPH10VOL_MOVING), 1);
        EXPECT_EQ(ZEPH10VolumeFilter_MatchFlags(*f, 0), 0);
    }
}

// 600 'A's form a volume-only filter, and the volume part's length shows only the first 511
// characters are kept.
TEST(VolumeFilter, LongFilterIsCutAt511Characters) {
    std::string filter = std::string(600, 'A');
    ZEPH10VolumeFilter f;
    ZEPH10VolumeFilter_Parse(f, filter.c_str(), nullptr);
    EXPECT_EQ(f.volumeLength, 511u);
}

// Each parse given a log writes exactly one line. Unset parts show as "*" and no flags as an empty
// "Flags()".
TEST(VolumeFilter, LogsItsInterpretation) {
    utiltest::LogCapture log;
    ZEPH10VolumeFilter f;
    ZEPH10VolumeFilter_Parse(f, "ACME.LTO4.X*@VLT1+M!r", &log.program);
    ZEPH10VolumeFilter_Parse(f, "X*", &log.program);
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "ZBT001N Volume filter interpreted as: Customer(ACME) Media(LTO4) Volume(X*) "
                        "Repository(VLT1) Flags(M!r)");
    EXPECT_EQ(lines[1], "ZBT001N Volume filter interpreted as: Customer(*) Media(*) Volume(X*) Repository(*) Flags()");
}

TEST(VolumeFlags, EveryLetterHasItsBit) {
    // The letter at index i maps to bit 1 << i, e.g. 'a' to bit 0, 'M' to bit 6 and 'd' to bit 31.
    // 'x', '!' and NUL map to 0.
    const char* letters = "aQSUDIMCurGENtmAhBlLOXcnKZHFpWod";
    for (int bit = 0; bit < 32; ++bit) EXPECT_EQ(ZEPH10VolumeFlag_Bit(letters[bit]), 1u << bit) << letters[bit];
    EXPECT_EQ(ZEPH10VolumeFlag_Bit('x'), 0u);
    EXPECT_EQ(ZEPH10VolumeFlag_Bit('!'), 0u);
    EXPECT_EQ(ZEPH10VolumeFlag_Bit('\0'), 0u);
}

TEST(VolumeIdentity, QualifiedUnlessUnqualifiedOrNoCustomerAndMedia) {
    // With ZEPHUNQUALIFIEDVOLUME held at no value, the identity is qualified. Empty customer and
    // media give the bare volume, but with only one of them empty both dots stay ("AC..A00001"),
    // and null pointers give "". Setting the variable, even to an empty string, switches to the
    // bare volume id.
    ScopedEnv unqualified("ZEPHUNQUALIFIEDVOLUME", std::nullopt);
    EXPECT_STREQ(ZEPH10Volume_Identity("ACME", "LTO4", "A00001"), "ACME.LTO4.A00001");
    // Full-width, unterminated fields are cut at their widths.
    const char record[] = "ACMELTO4X000000001VLT1";
    EXPECT_STREQ(ZEPH10Volume_Identity(record, record + 4, record + 8), "ACME.LTO4.X000000001");
    EXPECT_STREQ(ZEPH10Volume_Identity("", "", "A00001"), "A00001");
    EXPECT_STREQ(ZEPH10Volume_Identity("AC", "", "A00001"), "AC..A00001");
    EXPECT_STREQ(ZEPH10Volume_Identity(nullptr, nullptr, nullptr), "");
    ScopedEnv set("ZEPHUNQUALIFIEDVOLUME", std::string(""));
    EXPECT_STREQ(ZEPH10Volume_Identity("ACME", "LTO4", "A00001"), "A00001");
}

TEST(VolumeIdentity, WrittenToABufferWithTheSettingGiven) {
    const char record[] = "ACMELTO4X000000001VLT1";
    struct Case {
        const char* customer;
        const char* media;
        const char* volume;
        bool unqualified;
        const char* expected;
    } cases[] = {
        {"ACME", "LTO4", "A00001", false, "ACME.LTO4.A00001"},
        {record, record + 4, record + 8, false, "ACME.LTO4.X000000001"},
        {"", "LTO4", "A00001", false, ".LTO4.A00001"},
        {"", "", "A00001", false, "A00001"},
        {nullptr, nullptr, nullptr, false, ""},
        {"ACME", "LTO4", "", false, "ACME.LTO4."},
        {"ACME", "LTO4", "A00001", true, "A00001"},
        {record, record + 4, record + 8, true, "X000000001"},
    };
    for (const Case& c : cases) {
        // The eight spare bytes are filled with '#'. IdentityTo returns the text length, and the
        // byte at that length must still be '#', so nothing, not even a terminator, is written
        // past the text.
        char out[kZEPH10VolumeIdentityMax + 8];
        memset(out, '#', sizeof out);
        const size_t length = ZEPH10Volume_IdentityTo(out, c.customer, c.media, c.volume, c.unqualified);
        EXPECT_EQ(std::string(out, length), c.expected);
        EXPECT_EQ(out[length], '#');  // nothing written past the text
    }
}

}  // namespace
