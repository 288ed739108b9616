#include "runtime/logon_string.h"

#include <cstring>

#include "runtime/program.h"

int OBQLogonString::Parse(const char* value, OBQProgram* control) {
    const std::string oldUser = user, oldPassword = password, oldHost = host, oldPort = port;
    memset(text, 0, sizeof text);
    strncpy(text, value ? value : "", 512);

    // Each part is the position of its first character in text, or -1 when not written.
    int scannedUser = -1, scannedPassword = -1, scannedHost = -1, scannedPort = -1;
    bool atSeen = false, colonSeen = false;
    size_t position = 0;
    for (size_t i = 0; text[i]; ++i) {
        char c = text[i];
        if (c == '@') {
            text[i] = '\0';
            atSeen = true;
            colonSeen = false;
            position = 0;
            continue;
        }
        if (c == ':' && (!colonSeen || atSeen)) {
            text[i] = '\0';
            colonSeen = true;
            position = 0;
            continue;
        }
        if (position == 0) {
            int start = int(i);
            if (!atSeen) (colonSeen ? scannedPassword : scannedUser) = start;
            else (colonSeen ? scannedPort : scannedHost) = start;
        }
        ++position;
    }

    auto part = [this](int start) { return std::string(text + start); };
    if (!atSeen) {
        host = scannedUser >= 0 ? part(scannedUser) : oldHost;
        port = scannedPassword >= 0 && text[scannedPassword] ? part(scannedPassword) : oldPort;
        user = oldUser;
        password = oldPassword;
    } else {
        user = scannedUser >= 0 ? part(scannedUser) : oldUser;
        password = scannedPassword >= 0 ? part(scannedPassword) : oldPassword;
        host = scannedHost >= 0 ? part(scannedHost) : oldHost;
        port = scannedPort >= 0 ? part(scannedPort) : oldPort;
    }
    if (!password.empty() && password[0] == '-') passwordGiven = 1;
    if (control)
        control->Message(OBQ_NORMAL, 1, "Server Interpreted as: Server(%s) Port(%s) User(%s) Password(%s)",
                         host.c_str(), port.c_str(), user.c_str(), passwordGiven == 1 ? "******" : password.c_str());
    return 1;
}
