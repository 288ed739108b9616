/*
 * Turns the fields of a CGI request into name/value pairs in request order, with repeated names
 * kept. GET fields come from QUERY_STRING at each call, and POST fields from CONTENT_LENGTH bytes
 * of standard input read once and shared. Names are URL-decoded and values are left encoded.
 */
#include "runtime/cgi_form.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>

namespace {
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
// A request body larger than this is not a form this program expects.
constexpr long kMaxBody = 1 << 20;
bool standardInputIsData = false;
}  // namespace

void OBQCGI_SetStandardInputIsData(bool isData) { standardInputIsData = isData; }
bool OBQCGI_StandardInputIsData() { return standardInputIsData; }

std::string OBQCGI_UrlDecode(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
                   hexValue(text[i + 2]) >= 0) {
            // Two hex digits give one byte, e.g. "%4f" gives 4 * 16 + 15 = 79; a '%' without two
            // hex digits after it is copied as it is.
            out += char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

OBQCGIForm OBQCGI_ParseForm(const std::string& body) {
    OBQCGIForm form;
    size_t start = 0;
    // The <= lets the text after the last '&' (or the whole text when there is none) form the
    // final pair; empty pieces are skipped.
    while (start <= body.size()) {
        size_t end = body.find('&', start);
        if (end == std::string::npos) end = body.size();
        std::string pair = body.substr(start, end - start);
        if (!pair.empty()) {
            size_t equals = pair.find('=');
            std::string name = OBQCGI_UrlDecode(pair.substr(0, equals));
            // A pair without '=' gets an empty value; text after the first '=' is kept whole, so
            // "a=b=c" gives the value "b=c".
            std::string value = equals == std::string::npos ? std::string() : pair.substr(equals + 1);
            form.emplace_back(name, value);
        }
        start = end + 1;
    }
    return form;
}

// A POST body can be read from standard input only once: every caller (options, reports)
// shares the form read the first time. A GET form is taken from the environment at each call.
OBQCGIForm OBQCGI_ReadForm() {
    const char* method = getenv("REQUEST_METHOD");
    if (method && strcasecmp(method, "POST") == 0) {
        // This is tested before the static read below, so standard input marked as data is never
        // consumed.
        if (standardInputIsData) return OBQCGIForm{};
        static const OBQCGIForm posted = [] {
            const char* lengthText = getenv("CONTENT_LENGTH");
            long length = lengthText ? strtol(lengthText, nullptr, 10) : 0;
            // A missing, unparsable, zero or over 1 MiB (1 << 20 bytes) length gives an empty
            // form.
            if (length <= 0 || length > kMaxBody) return OBQCGIForm{};
            std::string body(size_t(length), '\0');
            size_t got = fread(&body[0], 1, body.size(), stdin);
            // A short read keeps only the bytes that arrived.
            body.resize(got);
            return OBQCGI_ParseForm(body);
        }();
        return posted;
    }
    const char* query = getenv("QUERY_STRING");
    return OBQCGI_ParseForm(query ? query : "");
}
