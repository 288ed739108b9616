// Hides passwords, keys and tokens before a text reaches the log.
#pragma once
#include <string>
#include <string_view>
#include <vector>

// What the log shows in place of a secret value.
constexpr const char* kOBQHiddenValue = "<VALUE HIDDEN>";

// Replaces the value of every "PWD=" or "PASSWORD=" item (any case; items separated by ";")
// with "******". Other text is returned unchanged.
std::string OBQMaskSecrets(const std::string& text);

// True when a variable's name says that it holds a secret: it contains PASS, PW, SECRET, KEY or
// TOKEN, in any case.
bool OBQSecret_IsSecretName(std::string_view name);

// The secret values a definition has met so far; Mask hides every one of them in a text.
class OBQSecretValues {
public:
    void Add(const std::string& value);
    bool Holds(const std::string& value) const;
    bool empty() const { return values_.empty(); }
    // The text with every occurrence of a known secret replaced by kOBQHiddenValue.
    std::string Mask(std::string text) const;

private:
    std::vector<std::string> values_;  // longest first, so a secret inside another is not half shown
};
