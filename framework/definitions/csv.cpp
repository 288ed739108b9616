#include "definitions/csv.h"

void OBQCSV_Add(OBQCSVFields& fields, const char* text, size_t length) {
    const uint32_t start = static_cast<uint32_t>(fields.text.size());
    size_t i = 0;
    bool quoted = false;
    if (length > 0 && text[0] == '"') {
        quoted = true;
        i = 1;
    } else if (length > 1 && text[0] == '=' && text[1] == '"') {
        quoted = true;
        i = 2;
    }
    for (; i < length; ++i) {
        const char c = text[i];
        if (c == '"' && i + 1 < length && text[i + 1] == '"') {
            fields.text += '"';  // a doubled quote stands for one
            ++i;
            continue;
        }
        if (c == '"' && quoted && i + 1 == length) break;  // the closing quote
        fields.text += c;
    }
    fields.spans.emplace_back(start, static_cast<uint32_t>(fields.text.size() - start));
}

void OBQCSV_Split(OBQCSVFields& fields, const char* record, size_t length, char delimiter) {
    fields.Clear();
    size_t start = 0;
    bool quotable = false;  // the field opened with a quote (or with "=" and a quote)
    bool quoting = false;
    for (size_t i = 0; i < length; ++i) {
        const char c = record[i];
        const size_t index = i - start;
        if (c == '"') {
            if (index == 0 || (index == 1 && record[start] == '=')) quotable = true;
            // Inside a quoted field every quote toggles: a doubled quote leaves quoting on, the
            // closing one turns it off. Quotes inside an unquoted field are plain characters.
            if (quotable) quoting = !quoting;
        } else if (c == delimiter && !quoting) {
            OBQCSV_Add(fields, record + start, i - start);
            start = i + 1;
            quotable = false;
        }
    }
    OBQCSV_Add(fields, record + start, length - start);
}
