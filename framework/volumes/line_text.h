// Texts from the catalogue, a map file or an inventory written into line-oriented outputs (the
// Iron Mountain transmission file, scan files): a line feed, carriage return or other control
// character inside such a text would end the line early and let the rest of the text pass for
// an entry of its own. Each one becomes a space.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// The text with every character below 0x20 and 0x7F replaced by a space.
std::string ZEPH10LineText(std::string_view text);
// The same for a fixed-width field: read up to its first NUL or its width.
std::string ZEPH10LineText(const char* field, size_t width);
