#include "definitions/secret_mask.h"

#include <strings.h>

std::string OBQMaskSecrets(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        std::string item = text.substr(start, end - start);
        size_t equals = item.find('=');
        if (equals != std::string::npos) {
            // Keys may carry spaces around them in connection strings.
            size_t keyStart = item.find_first_not_of(" \t");
            size_t keyEnd = item.find_last_not_of(" \t", equals ? equals - 1 : 0);
            std::string key = keyStart <= keyEnd && keyEnd < equals ? item.substr(keyStart, keyEnd - keyStart + 1) : "";
            if (strcasecmp(key.c_str(), "PWD") == 0 || strcasecmp(key.c_str(), "PASSWORD") == 0)
                item = item.substr(0, equals + 1) + "******";
        }
        out += item;
        if (end < text.size()) out += ';';
        start = end + 1;
    }
    return out;
}
