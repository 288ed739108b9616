// CSV records: splitting one record at its delimiter and unquoting each field. The fields are
// kept one after another in one buffer that is reused from record to record, so splitting does
// not allocate once the buffer has grown to the longest record.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct OBQCSVFields {
    std::string text;                                  // the unquoted fields, one after another
    std::vector<std::pair<uint32_t, uint32_t>> spans;  // start and length of each field in text

    void Clear() {
        text.clear();
        spans.clear();
    }
    size_t Count() const { return spans.size(); }
    // Field by 1-based number; empty beyond the last.
    std::string_view Field(size_t number) const {
        if (number == 0 || number > spans.size()) return {};
        const auto& span = spans[number - 1];
        return std::string_view(text).substr(span.first, span.second);
    }
};

// Appends one field, unquoted: a field opening with a double quote, or with "=" and a double
// quote (the spreadsheet way of keeping leading zeros), loses that opening; a doubled double
// quote becomes one; in a quoted field a final double quote is dropped.
void OBQCSV_Add(OBQCSVFields& fields, const char* text, size_t length);
// Splits record (length characters) at delimiter into fields; a delimiter inside a quoted
// field does not split.
void OBQCSV_Split(OBQCSVFields& fields, const char* record, size_t length, char delimiter);
