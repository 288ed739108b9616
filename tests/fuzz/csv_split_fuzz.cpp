// Splits arbitrary records as CSV: the first byte is the delimiter, the rest the record. Beside
// memory safety it checks what must hold for every record: at least one field, never more
// text out than came in, and, for a record without quotes, exactly a plain split.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "definitions/csv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const char delimiter = static_cast<char>(data[0]);
    const char* record = reinterpret_cast<const char*>(data + 1);
    const size_t length = size - 1;
    static OBQCSVFields fields;  // reused, as the engine reuses it
    OBQCSV_Split(fields, record, length, delimiter);
    if (fields.Count() < 1) abort();
    if (fields.text.size() > length) abort();
    const std::string text(record, length);
    if (delimiter != '"' && text.find('"') == std::string::npos) {
        std::vector<std::string> plain;
        size_t start = 0;
        for (size_t i = 0; i <= length; ++i) {
            if (i == length || text[i] == delimiter) {
                plain.push_back(text.substr(start, i - start));
                start = i + 1;
            }
        }
        if (plain.size() != fields.Count()) abort();
        for (size_t i = 0; i < plain.size(); ++i)
            if (fields.Field(i + 1) != plain[i]) abort();
    }
    if (!fields.Field(0).empty() || !fields.Field(fields.Count() + 1).empty()) abort();
    return 0;
}
