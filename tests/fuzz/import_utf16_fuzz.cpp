// Reads arbitrary bytes as a whole UTF-16 inventory through the import engine. The first byte
// chooses the byte order (bit 0: big-endian) and whether the definition splits CSV fields
// (bit 1); the rest follows the byte-order mark. Beside memory safety every record is checked
// against a plain reading of the units: a line ends at the 16-bit line feed only, a line longer
// than a record goes on in the next record, and a record holds the printable low bytes of its
// units up to the first unit whose low byte is 0. A stream in memory never fails, so the run
// must succeed.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "definitions/import.h"

namespace {

// The bytes a line takes from the input: up to its 16-bit line feed, at most `maximum` bytes
// (an even number), or what is left at the end.
size_t LineLength(const uint8_t* bytes, size_t left, size_t maximum, bool littleEndian) {
    const size_t window = left < maximum ? left : maximum;
    for (size_t unit = 0; unit * 2 + 1 < window; ++unit) {
        const uint8_t low = littleEndian ? bytes[unit * 2] : bytes[unit * 2 + 1];
        const uint8_t high = littleEndian ? bytes[unit * 2 + 1] : bytes[unit * 2];
        if (low == '\n' && high == 0) return unit * 2 + 2;
    }
    return window;
}

std::vector<std::string> ExpectedRecords(const uint8_t* bytes, size_t size, bool littleEndian) {
    const size_t maximum = OBQImport::kRecordLength & ~size_t(1);
    std::vector<std::string> records;
    for (size_t at = 0; at < size;) {
        const size_t length = LineLength(bytes + at, size - at, maximum, littleEndian);
        std::string text;
        for (size_t i = littleEndian ? 0 : 1; i < length; i += 2) {
            const uint8_t c = bytes[at + i];
            if (c == 0) break;
            if (c >= ' ' && c <= '~') text += static_cast<char>(c);
        }
        records.push_back(text);
        at += length;
    }
    return records;
}

const char* Definition(bool csv) {
    static std::string paths[2];
    std::string& path = paths[csv ? 1 : 0];
    if (path.empty()) {
        char name[] = "/tmp/import-utf16-fuzz-XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0) abort();
        const std::string text = csv ? "SETCSVDELIMITER(\",\");\nEXTRACT(VOLUME,3,10,0);\nEXTRACT(DESCRIPTION,4,40,0);\n"
                                     : "EXTRACT(VOLUME,0,10,0);\nREMOVESPACES(VOLUME);\nEXTRACT(DESCRIPTION,10,40,0);\n";
        if (write(fd, text.data(), text.size()) != ssize_t(text.size())) abort();
        close(fd);
        path = name;
    }
    return path.c_str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const bool littleEndian = (data[0] & 1) == 0;
    const bool csv = (data[0] & 2) != 0;
    const uint8_t* body = data + 1;
    const size_t bodySize = size - 1;

    std::string input = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
    input.append(reinterpret_cast<const char*>(body), bodySize);
    FILE* stream = fmemopen(&input[0], input.size(), "r");
    if (!stream) abort();

    OBQImport engine;
    engine.Init(nullptr);
    for (const char* name : {"CUSTOMER", "MEDIA", "VOLUME", "DESCRIPTION"}) engine.AddField(name);
    std::vector<std::string> records;
    engine.recordCallback = [&records](OBQImport& e) {
        if (e.recordLength > OBQImport::kRecordLength) abort();
        records.emplace_back(e.record, e.recordLength);
        for (const char* name : {"VOLUME", "DESCRIPTION"}) {
            char value[64];
            e.GetValue(name, value, sizeof value);
        }
        return 1;
    };
    if (!engine.Load(Definition(csv))) abort();
    engine.input = stream;
    if (engine.Run() != OBQIMP_OK) abort();
    fclose(stream);

    if (records != ExpectedRecords(body, bodySize, littleEndian)) abort();
    if (engine.processedCount != records.size()) abort();
    engine.Destroy();
    return 0;
}
