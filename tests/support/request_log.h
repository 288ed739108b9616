// The emulator's request log (spoolmark-sim --request-log): one JSON line per request it
// received, read back for the tests to look at what a client actually sent.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct LoggedRequest {
    std::string function;
    uint32_t flags = 0;
    uint32_t option = 0;
    bool encrypted = false;
    std::vector<uint8_t> payload;

    // A NUL-padded text field of the payload ("<short>" when the payload ends before it).
    std::string text(size_t offset, size_t width) const;
};

// Every request of the log at path, in the order received (lines that do not read are skipped).
std::vector<LoggedRequest> readRequestLog(const std::string& path);

}  // namespace testsupport
