#include "runtime/logon_string.h"

#include <strings.h>

#include <cstring>

#include "runtime/log.h"

namespace {

// A part of the copied text: [begin, end); not written when empty.
struct Part {
    const char* begin = nullptr;
    const char* end = nullptr;
    bool written() const { return begin && end > begin; }
    std::string text() const { return std::string(begin, end); }
};

// Splits [begin, end) at its first colon: `first` before it, `rest` after it (when there is one).
void SplitAtFirstColon(const char* begin, const char* end, Part& first, Part& rest) {
    const char* colon = static_cast<const char*>(std::memchr(begin, ':', static_cast<size_t>(end - begin)));
    first = {begin, colon ? colon : end};
    rest = colon ? Part{colon + 1, end} : Part{};
}

// A password part is in-line ("-" and the password) or a prompt ("+"); no host or port begins so.
bool LooksLikePassword(const Part& part) { return part.written() && (*part.begin == '-' || *part.begin == '+'); }

// The server part after the last "@" names a server when it says so: a port, a dot (a domain
// name or an IPv4 address), a bracketed IPv6 address, or localhost. An in-line password may hold
// "@" itself, and what follows it there ("-spool@mark") is then the rest of the password, not a
// host to be logged and resolved.
bool LooksLikeServer(const char* begin, const char* end) {
    const std::string server(begin, end);
    return server.find_first_of(".:") != std::string::npos || (!server.empty() && server[0] == '[') ||
           strcasecmp(server.c_str(), "localhost") == 0;
}

}  // namespace

// The user part ends at the LAST "@", so a password may hold "@" (and ":": only the first colon
// of the user part separates user from password). Of the server part, the host ends at its first
// colon and the port is what follows the last one. Without any "@" the text names host and port,
// unless what follows the colon is an in-line password or a prompt: then it is a user and a
// password, and the password never passes for a host or a port (nor reaches the log as one).
int OBQLogonString::Parse(const char* value, OBQLog* control) {
    const std::string oldUser = user, oldPassword = password, oldHost = host, oldPort = port;
    memset(text, 0, sizeof text);
    strncpy(text, value ? value : "", 512);
    const char* begin = text;
    const char* end = text + strlen(text);

    Part userPart, passwordPart, hostPart, portPart;
    const char* at = strrchr(text, '@');
    if (at) {
        SplitAtFirstColon(begin, at, userPart, passwordPart);
        if (passwordPart.begin && *passwordPart.begin == '-' && !LooksLikeServer(at + 1, end)) {
            // No server after the password's own "@": the whole rest is the password.
            passwordPart = {passwordPart.begin, end};
            at = nullptr;
        }
    }
    if (at) {
        Part afterHost;
        SplitAtFirstColon(at + 1, end, hostPart, afterHost);
        if (afterHost.begin) {
            const char* lastColon = at + 1;
            for (const char* p = at + 1; p < end; ++p)
                if (*p == ':') lastColon = p;
            portPart = {lastColon + 1, end};
        }
    } else if (!passwordPart.written()) {
        Part first, rest;
        SplitAtFirstColon(begin, end, first, rest);
        if (LooksLikePassword(rest)) {
            userPart = first;
            passwordPart = rest;
        } else if (LooksLikePassword(first)) {
            passwordPart = {begin, end};  // a password alone, colons and all
        } else {
            hostPart = first;
            portPart = rest;
        }
    }

    user = userPart.written() ? userPart.text() : oldUser;
    password = passwordPart.written() ? passwordPart.text() : oldPassword;
    host = hostPart.written() ? hostPart.text() : oldHost;
    port = portPart.written() ? portPart.text() : oldPort;
    if (!password.empty() && password[0] == '-') passwordGiven = 1;
    // A password part without its "-" is a password file's name, or a password written without
    // the "-" by mistake: the log never shows it.
    if (passwordPart.written()) passwordInString = 1;
    if (control)
        control->Message(OBQ_NORMAL, 1, "Server Interpreted as: Server(%s) Port(%s) User(%s) Password(%s)",
                         host.c_str(), port.c_str(), user.c_str(),
                         passwordGiven == 1 || passwordInString == 1 ? "******" : password.c_str());
    return 1;
}
