/*
 * Masks secrets in text bound for the log in two ways. OBQMaskSecrets hides the values of PWD and
 * PASSWORD items in ";"-separated strings. OBQSecretValues keeps the distinct secret values it is
 * given, sorted longest first after every Add, and Mask replaces them in one left-to-right scan.
 * OBQSecret_IsSecretName judges a name by the words it contains.
 */
#include "definitions/secret_mask.h"

#include <strings.h>

#include <algorithm>
#include <cctype>

std::string OBQMaskSecrets(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    size_t start = 0;
    // Using <= yields one last item after a trailing ';' (or for an empty text). The loop ends
    // once start passes the size, so "a;" gives items "a" and "" and returns "a;".
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        std::string item = text.substr(start, end - start);
        size_t equals = item.find('=');
        if (equals != std::string::npos) {
            // Keys may carry spaces around them in connection strings.
            size_t keyStart = item.find_first_not_of(" \t");
            // When '=' leads the item, the key search lands on the '=' itself, and the check below
            // then yields an empty key. A key of only blanks fails the same check.
            size_t keyEnd = item.find_last_not_of(" \t", equals ? equals - 1 : 0);
            std::string key = keyStart <= keyEnd && keyEnd < equals ? item.substr(keyStart, keyEnd - keyStart + 1) : "";
            // " Password = x" gives the key "Password" and becomes " Password =******". The text
            // up to '=' is kept as written.
            if (strcasecmp(key.c_str(), "PWD") == 0 || strcasecmp(key.c_str(), "PASSWORD") == 0)
                item = item.substr(0, equals + 1) + "******";
        }
        out += item;
        if (end < text.size()) out += ';';
        start = end + 1;
    }
    return out;
}

bool OBQSecret_IsSecretName(std::string_view name) {
    std::string upper(name);
    for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    // Words are matched anywhere in the name, so "DB_PASSWORD" and "APIKEY" both count.
    for (const char* word : {"PASS", "PW", "SECRET", "KEY", "TOKEN"})
        if (upper.find(word) != std::string::npos) return true;
    return false;
}

void OBQSecretValues::Add(const std::string& value) {
    if (value.empty() || Holds(value)) return;
    values_.push_back(value);
    // The stable sort keeps values of equal length in the order they were added.
    std::stable_sort(values_.begin(), values_.end(),
                     [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
}

bool OBQSecretValues::Holds(const std::string& value) const {
    return std::find(values_.begin(), values_.end(), value) != values_.end();
}

std::string OBQSecretValues::Mask(std::string text) const {
    if (values_.empty()) return text;
    // One pass, so that a short secret is never looked for inside the marker of another.
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const std::string* found = nullptr;
        for (const std::string& secret : values_) {
            // The first match in the list is the longest one starting here. compare fails when
            // fewer characters remain than the secret has.
            if (text.compare(at, secret.size(), secret) == 0) {
                found = &secret;
                break;
            }
        }
        if (found) {
            out += kOBQHiddenValue;
            at += found->size();
        } else {
            out += text[at++];
        }
    }
    return out;
}
