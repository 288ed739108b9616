#include "support/request_log.h"

#include <cjson/cJSON.h>

#include "support/support.h"

namespace testsupport {

std::string LoggedRequest::text(size_t offset, size_t width) const {
    if (offset + width > payload.size()) return "<short>";
    std::string s(payload.begin() + static_cast<long>(offset), payload.begin() + static_cast<long>(offset + width));
    return s.substr(0, s.find('\0'));
}

std::vector<LoggedRequest> readRequestLog(const std::string& path) {
    std::vector<LoggedRequest> out;
    for (const std::string& line : lines(readFile(path))) {
        cJSON* j = cJSON_Parse(line.c_str());
        if (!j) continue;
        LoggedRequest r;
        const cJSON* function = cJSON_GetObjectItem(j, "function");
        const cJSON* flags = cJSON_GetObjectItem(j, "flags");
        const cJSON* option = cJSON_GetObjectItem(j, "option");
        const cJSON* payload = cJSON_GetObjectItem(j, "payload");
        if (cJSON_IsString(function)) r.function = function->valuestring;
        if (cJSON_IsNumber(flags)) r.flags = static_cast<uint32_t>(flags->valuedouble);
        if (cJSON_IsNumber(option)) r.option = static_cast<uint32_t>(option->valuedouble);
        r.encrypted = cJSON_IsTrue(cJSON_GetObjectItem(j, "encrypted"));
        if (cJSON_IsString(payload)) {
            const std::string hex = payload->valuestring;
            for (size_t i = 0; i + 1 < hex.size(); i += 2)
                r.payload.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
        }
        out.push_back(std::move(r));
        cJSON_Delete(j);
    }
    return out;
}

}  // namespace testsupport
