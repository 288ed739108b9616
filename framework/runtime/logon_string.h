// OBQLogonString: user, password source, host and port of a "-S" logon string.
#pragma once
#include <string>

class OBQLog;

struct OBQLogonString {
    char text[768] = {};
    std::string user = "batch";
    std::string password;
    std::string host = "127.0.0.1";
    std::string port = "5000";
    int passwordGiven = 0;  // 1 when the password part is in-line ("-" followed by it)
    int passwordInString = 0;  // 1 when the string had a password part of any form (hidden in the log)

    // Parses text into the parts; logs the interpretation when control is given. Returns 1.
    int Parse(const char* value, OBQLog* control);
};

inline int OBQLogonString_Parse(OBQLogonString* record, const char* value, OBQLog* control) {
    return record->Parse(value, control);
}
