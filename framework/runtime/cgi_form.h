// The form parameters of a CGI request: from QUERY_STRING for GET, from the request body
// (CONTENT_LENGTH bytes of standard input) for POST.
#pragma once
#include <string>
#include <utility>
#include <vector>

using OBQCGIForm = std::vector<std::pair<std::string, std::string>>;  // raw (still URL-encoded) values

// Splits "a=1&b=2" into raw name/value pairs (names URL-decoded, values kept encoded).
OBQCGIForm OBQCGI_ParseForm(const std::string& body);
// Reads the form of the current request from the environment and standard input.
OBQCGIForm OBQCGI_ReadForm();
// Decodes "%41" escapes and "+" as space.
std::string OBQCGI_UrlDecode(const std::string& text);
