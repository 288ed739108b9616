// Text from outside (catalogue texts, inventory fields, form values, file names, server texts,
// environment values) written into a line-oriented log: a line feed would end the line early and
// let the rest pass for a line of its own, and an escape sequence would reach the operator's
// terminal. Such characters are shown escaped instead, so the line stays one line and says what
// the text held.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// True when the character (a code point) is one a line must not carry as it is: C0 controls,
// DEL, C1 controls and the Unicode line and paragraph separators.
bool OBQText_IsLineControl(uint32_t point);

// The text with every such character escaped: "\n", "\r", "\t", "\x1b" for the C0 controls and
// DEL, "\u0085" for a C1 control or U+2028/U+2029 written in UTF-8, "\x9b" for a byte 0x80-0x9F
// that belongs to no UTF-8 sequence. The first `keepLeadingTabs` characters are kept when they
// are tabs (a line's own indent).
std::string OBQText_EscapeControls(std::string_view text, size_t keepLeadingTabs = 0);

// True when the text holds nothing that OBQText_EscapeControls would change.
bool OBQText_HasNoControls(std::string_view text);
