// Hides passwords inside connection strings before a text reaches the log.
#pragma once
#include <string>

// Replaces the value of every "PWD=" or "PASSWORD=" item (any case; items separated by ";")
// with "******". Other text is returned unchanged.
std::string OBQMaskSecrets(const std::string& text);
