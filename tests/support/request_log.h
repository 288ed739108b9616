// The emulator's request log (spoolmark-sim --request-log): one JSON line per request it
// received, read back for the tests to look at what a client actually sent.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// One line of the log: the request as the emulator read it (after decryption and decompression).
// The one definition for every test: the log is read here and by E2EServer::requests (e2e.h).
struct LoggedRequest {
    std::string function;  // "Get-Volume"
    uint32_t code = 0;     // function number
    uint32_t flags = 0;
    uint32_t option = 0;
    uint32_t level = 0;
    uint32_t version = 0;
    bool encrypted = false;
    bool compressed = false;
    std::vector<uint8_t> payload;
    std::string payloadHex;  // as logged, upper or lower case as the emulator wrote it

    // A NUL-padded text field of the payload ("<short>" when the payload ends before it).
    std::string text(size_t offset, size_t width) const;
};

// Every request of the log at path, in the order received (lines that do not read are skipped).
std::vector<LoggedRequest> readRequestLog(const std::string& path);

}  // namespace testsupport
