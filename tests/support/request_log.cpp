/*
 * Reads the emulator's request log into LoggedRequest values. Each line is parsed as JSON and its
 * members are copied, with absent or mistyped ones left at their defaults. The hexadecimal payload
 * is then decoded to bytes. text cuts NUL-padded fields out of those decoded bytes.
 */
#include "support/request_log.h"

#include <cjson/cJSON.h>

#include "support/support.h"

namespace testsupport {

std::string LoggedRequest::text(size_t offset, size_t width) const {
    // Example: offset 8 and width 4 on a 10-byte payload gives "<short>", since 12 > 10.
    if (offset + width > payload.size()) return "<short>";
    std::string s(payload.begin() + static_cast<long>(offset), payload.begin() + static_cast<long>(offset + width));
    // The field ends at its first NUL; one with no NUL keeps all width bytes.
    return s.substr(0, s.find('\0'));
}

namespace {

uint32_t Number(const cJSON* object, const char* name) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, name);
    // A missing or non-numeric member reads as 0, the same as a logged zero.
    return cJSON_IsNumber(item) ? static_cast<uint32_t>(item->valuedouble) : 0;
}

// Hexadecimal digits to bytes, up to the first pair that is not hexadecimal.
std::vector<uint8_t> FromHex(const std::string& text) {
    std::vector<uint8_t> out;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    // A trailing odd digit is dropped: "ABC" gives the single byte 0xAB.
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        const int high = nibble(text[i]), low = nibble(text[i + 1]);
        if (high < 0 || low < 0) break;
        out.push_back(static_cast<uint8_t>(high * 16 + low));
    }
    return out;
}

}  // namespace

std::vector<LoggedRequest> readRequestLog(const std::string& path) {
    std::vector<LoggedRequest> out;
    for (const std::string& line : lines(readFile(path))) {
        cJSON* j = cJSON_Parse(line.c_str());
        if (!j) continue;  // a line still being written
        LoggedRequest r;
        const cJSON* function = cJSON_GetObjectItemCaseSensitive(j, "function");
        const cJSON* payload = cJSON_GetObjectItemCaseSensitive(j, "payload");
        if (cJSON_IsString(function)) r.function = function->valuestring;
        r.code = Number(j, "code");
        r.flags = Number(j, "flags");
        r.option = Number(j, "option");
        r.level = Number(j, "level");
        r.version = Number(j, "version");
        r.encrypted = cJSON_IsTrue(cJSON_GetObjectItemCaseSensitive(j, "encrypted"));
        r.compressed = cJSON_IsTrue(cJSON_GetObjectItemCaseSensitive(j, "compressed"));
        if (cJSON_IsString(payload)) r.payloadHex = payload->valuestring;
        r.payload = FromHex(r.payloadHex);
        out.push_back(std::move(r));
        // The tree is freed only after its strings have been copied into r.
        cJSON_Delete(j);
    }
    return out;
}

}  // namespace testsupport
