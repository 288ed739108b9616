// Texts from the catalogue, a map file or an inventory written into line-oriented outputs (the
// Iron Mountain transmission file, scan files): a line feed, carriage return or other control
// character inside such a text would end the line early and let the rest of the text pass for
// an entry of its own. Each one becomes a space; so do the C1 controls and the line and paragraph
// separators written in UTF-8 (U+0085, U+2028, U+2029), which readers of UTF-8 take as line ends.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// The text with every character below 0x20, 0x7F and the UTF-8 C1 controls, U+2028 and U+2029
// replaced by one space each.
std::string ZEPH10LineText(std::string_view text);
// The same for a fixed-width field: read up to its first NUL or its width.
std::string ZEPH10LineText(const char* field, size_t width);
