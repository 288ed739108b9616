// The import engine when reading its input fails part way (EIO from a terminal or pipe whose
// writer went away, a directory named as the input): the run fails with the system's text
// instead of treating what was read so far as the whole inventory.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "definitions/import.h"
#include "definitions_fixture.h"

using deftest::MessageLog;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// A stream that gives `bytes` (in pieces of at most `piece` bytes) and then fails with `error`.
struct FailingSource {
    std::string bytes;
    size_t piece = 0;
    int error = EIO;
    size_t at = 0;
};

ssize_t ReadFailing(void* cookie, char* buffer, size_t size) {
    auto& source = *static_cast<FailingSource*>(cookie);
    if (source.at >= source.bytes.size()) {
        errno = source.error;
        return -1;
    }
    size_t n = std::min(size, source.bytes.size() - source.at);
    if (source.piece) n = std::min(n, source.piece);
    memcpy(buffer, source.bytes.data() + source.at, n);
    source.at += n;
    return static_cast<ssize_t>(n);
}

FILE* OpenFailing(FailingSource& source) {
    cookie_io_functions_t functions{};
    functions.read = ReadFailing;
    return fopencookie(&source, "r", functions);
}

std::string Utf16(const std::string& text, bool littleEndian) {
    std::string out = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
    for (char c : text) {
        if (littleEndian) {
            out += c;
            out += '\0';
        } else {
            out += '\0';
            out += c;
        }
    }
    return out;
}

class ImportReadFaults : public ::testing::Test {
protected:
    ImportReadFaults() {
        engine.Init(&log.program);
        for (const char* name : {"CUSTOMER", "MEDIA", "VOLUME", "DESCRIPTION"}) engine.AddField(name);
        engine.recordCallback = [this](OBQImport& e) {
            volumes.emplace_back(OBQImport::ValueOf(e.FindField("VOLUME")));
            return stopAfter == 0 || volumes.size() < stopAfter ? 1 : 0;
        };
    }
    ~ImportReadFaults() override {
        engine.Destroy();
        if (stream) fclose(stream);
    }
    bool Load(const std::string& definition) {
        writeFile(dir.file("def.qxidef"), definition);
        return engine.Load(dir.file("def.qxidef").c_str()) == 1;
    }

    TempDir dir;
    MessageLog log;
    OBQImport engine;
    std::vector<std::string> volumes;
    size_t stopAfter = 0;
    FILE* stream = nullptr;
};

using Values = std::vector<std::string>;

struct BrokenInput {
    const char* name;
    std::string bytes;  // what is read before the error
    size_t piece;       // bytes per read (0: as many as asked)
    Values volumes;     // what reaches the program
};
// Shown by its name in test output.
void PrintTo(const BrokenInput& c, std::ostream* out) { *out << c.name; }

class ImportReadErrors : public ImportReadFaults, public ::testing::WithParamInterface<BrokenInput> {};

TEST_P(ImportReadErrors, FailTheRunAfterTheCompleteLinesReadBeforeThem) {
    const BrokenInput& c = GetParam();
    FailingSource source{c.bytes, c.piece};
    stream = OpenFailing(source);
    ASSERT_NE(nullptr, stream);
    engine.input = stream;  // no SETFILE: the engine reads the stream it was given
    ASSERT_TRUE(Load("SETCSVDELIMITER(\",\");\nEXTRACT(VOLUME,1,10,0);\n"));
    EXPECT_EQ(OBQIMP_INPUT_FAILED, engine.Run());
    EXPECT_TRUE(log.Has("E Error reading file: Input/output error")) << log.All();
    // Complete lines read before the error are records of the input; the line the error cut
    // short is not.
    EXPECT_EQ(c.volumes, volumes);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, ImportReadErrors,
    ::testing::Values(
        BrokenInput{"nothing_read", "", 0, {}},
        BrokenInput{"after_complete_lines", "V1,a\nV2,b\n", 0, {"V1", "V2"}},
        BrokenInput{"within_a_line", "V1,a\nV2,b\nV3,", 0, {"V1", "V2"}},
        BrokenInput{"in_small_pieces", "V1,a\nV2,b\nV3,", 3, {"V1", "V2"}},
        BrokenInput{"utf16_little_endian", Utf16("V1,a\r\nV2,b\r\nV3", true), 0, {"V1", "V2"}},
        BrokenInput{"utf16_big_endian", Utf16("V1,a\r\nV2,b\r\nV3", false), 5, {"V1", "V2"}}),
    [](const ::testing::TestParamInfo<BrokenInput>& info) { return std::string(info.param.name); });

TEST_F(ImportReadFaults, ADirectoryAsTheInputFileFailsTheRun) {
    ASSERT_TRUE(Load("SETFILE(\"" + dir.path() + "\");\nEXTRACT(VOLUME,0,6,0);\n"));
    EXPECT_EQ(OBQIMP_INPUT_FAILED, engine.Run());
    EXPECT_TRUE(log.Has("E Error reading file: Is a directory")) << log.All();
    EXPECT_TRUE(volumes.empty());
}

TEST_F(ImportReadFaults, AProgramThatStoppedTheReadingDoesNotSeeTheErrorBeyond) {
    FailingSource source{"V1,a\nV2,b\n", 0};
    stream = OpenFailing(source);
    engine.input = stream;
    stopAfter = 1;
    ASSERT_TRUE(Load("SETCSVDELIMITER(\",\");\nEXTRACT(VOLUME,1,10,0);\n"));
    EXPECT_EQ(OBQIMP_OK, engine.Run());
    EXPECT_EQ((Values{"V1"}), volumes);
}

TEST_F(ImportReadFaults, ATerminateLineEndsTheInputBeforeTheError) {
    FailingSource source{"V1,a\nEND OF INVENTORY\nV2,", 0};
    stream = OpenFailing(source);
    engine.input = stream;
    ASSERT_TRUE(Load("SETCSVDELIMITER(\",\");\nEXTRACT(VOLUME,1,10,0);\nADDSTRING(TERMINATE,0,\"END OF*\");\n"));
    EXPECT_EQ(OBQIMP_OK, engine.Run());
    EXPECT_EQ((Values{"V1"}), volumes);
}

TEST_F(ImportReadFaults, ATranslationFileThatCannotBeReadFailsTheDefinition) {
    EXPECT_FALSE(Load("EXTRACT(VOLUME,0,6,0);\nADDTRANSLATIONFROMFILE(VOLUME,\"" + dir.path() + "\",X);\n"));
    EXPECT_TRUE(log.Has("E Error reading file: Is a directory")) << log.All();
}

}  // namespace
