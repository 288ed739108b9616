// The form parameters of a CGI request: from QUERY_STRING for GET, from the request body
// (CONTENT_LENGTH bytes of standard input) for POST.
#pragma once
#include <string>
#include <utility>
#include <vector>

using OBQCGIForm = std::vector<std::pair<std::string, std::string>>;  // raw (still URL-encoded) values

// Splits "a=1&b=2" into raw name/value pairs (names URL-decoded, values kept encoded).
OBQCGIForm OBQCGI_ParseForm(const std::string& body);
// Reads the form of the current request from the environment and standard input. A POST body is
// not read when standard input is the program's data: the form is then empty.
OBQCGIForm OBQCGI_ReadForm();
// Whether standard input holds the program's data (an inventory) rather than a request body.
void OBQCGI_SetStandardInputIsData(bool isData);
bool OBQCGI_StandardInputIsData();
// Decodes "%41" escapes and "+" as space.
std::string OBQCGI_UrlDecode(const std::string& text);
