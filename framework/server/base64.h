// Standard base64 (alphabet A-Z a-z 0-9 + /, "=" fill, no line breaks).
#pragma once
#include <cstddef>
#include <string>

// Length of the text written to out; 0 for empty input (out cleared).
long OBQBase64_Encode(const void* data, size_t length, std::string& out);
