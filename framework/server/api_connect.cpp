// Opening the session's connection: directly, or through the HTTP proxy named by
// ZEPHSERVERPROXY.
#include <netdb.h>
#include <openssl/crypto.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/logon_string.h"
#include "runtime/program.h"
#include "server/api_control.h"
#include "server/tcp_client.h"

namespace {

// The proxy user's password, from the password part as a logon string gives it (a password file,
// "-" and the password, "+" to ask, empty for the user's file under ZEPHPWPATH). The part may be
// the secret itself or name where it is kept, so the lookup names no file in the log.
const char* ProxyPassword(ZEPH10APIControl& control, const OBQLogonString& logon, char* buffer) {
    // The flag hides where the password came from while it is looked up; the old flags are put
    // back afterwards, so later messages behave as before.
    const uint32_t saved = control.log->flags;
    control.log->flags |= OBQPROG_HIDE_PASSWORD_SOURCE;
    const char* password = control.log->GetPassword(logon.user.c_str(), logon.password.c_str(), "spoolmark", buffer);
    control.log->flags = saved;
    return password;
}

// The system's own text for why the last connection failed.
std::string ConnectFailureText(const ZEPH10APIControl& control) {
    // A resolver error comes first; only when there is none does the socket's errno describe the
    // failure.
    if (control.resolverError) return gai_strerror(control.resolverError);
    return std::strerror(control.socketError);
}

}  // namespace

// The proxy variable is consulted only when a log is attached; without one the connection is
// always made directly.
int ZEPH10API_Connect(ZEPH10APIControl& control, const char* host, const char* port) {
    if (control.log) {
        control.log->Message(OBQ_NORMAL, 0, "Checking for environment variable ZEPHSERVERPROXY");
        if (const char* proxy = std::getenv("ZEPHSERVERPROXY")) {
            // All parts default to empty; without "@" the value is host:port.
            OBQLogonString logon;
            // The parts are cleared so that the parse leaves empty whatever the value does not
            // give, instead of keeping earlier defaults.
            logon.user.clear();
            logon.password.clear();
            logon.host.clear();
            logon.port.clear();
            OBQLogonString_Parse(&logon, proxy, nullptr);
            // The proxy's password part is a credential whatever its form: it is never shown.
            control.log->Message(OBQ_NORMAL, 1, "Server Interpreted as: Server(%s) Port(%s) User(%s) Password(%s)",
                                 logon.host.c_str(), logon.port.c_str(), logon.user.c_str(),
                                 logon.password.empty() ? "" : "******");
            char passwordBuffer[1024] = {};
            const char* password = "";
            // A password is looked up only for a named proxy user; without one an empty password
            // goes to the proxy call.
            if (!logon.user.empty()) {
                password = ProxyPassword(control, logon, passwordBuffer);
                // A failed lookup ends the attempt with the authorization code before any
                // connection is tried.
                if (!password) return ZEPH10API_RC_AUTHORIZATION;
            }
            int result = ZEPH10API_ConnectViaProxy(control, host, port, logon.host.c_str(), logon.port.c_str(),
                                                 logon.user.c_str(), password);
            // The password buffer, the parsed text and the password part are wiped once the proxy
            // call returns, whatever its result.
            OPENSSL_cleanse(passwordBuffer, sizeof passwordBuffer);
            OPENSSL_cleanse(logon.text, sizeof logon.text);
            OPENSSL_cleanse(&logon.password[0], logon.password.size());
            return result;
        }
    }
    control.Trace("Server(%s) Port(%s)", host, port);
    // The direct connection fills control.serverAddress on success and resolverError or
    // socketError on failure; the messages below read those fields.
    if (OBQTCPClient_Connect(control, host, port)) {
        if (control.log) control.log->Message(OBQ_NORMAL, 0, "Connection to server (%s) successful", control.serverAddress);
        control.Trace("Connection OK IP(%s)", control.serverAddress);
        return 0;
    }
    control.Trace("Connection Failed");
    if (control.log) {
        // A time-out is named only when one is configured (timeoutSeconds not zero) and the name
        // resolved.
        if (!control.resolverError && control.socketError == ETIMEDOUT && control.timeoutSeconds)
            control.log->Message(OBQ_ERROR, 0, "No reply from the server within %u seconds", control.timeoutSeconds);
        if (control.resolverError)
            control.log->Message(OBQ_ERROR, 0, "Resolution of hostname failed: %s", gai_strerror(control.resolverError));
        else
            control.log->Message(OBQ_ERROR, 0, "Connection to server failed: WSAError(%d)", control.socketError);
        // The line above tells the system's number; this one where the program tried to go.
        control.log->Message(OBQ_ERROR, 0, "No connection to the Spoolmark Server at %s:%s: %s; is it running there "
                                           "(-S user@host:port names it)?",
                             host, port, ConnectFailureText(control).c_str());
    }
    // Every failed direct attempt returns this code, whichever cause was logged.
    return ZEPH10API_RC_CONNECT_FAILED;
}

int ZEPH10API_ConnectViaProxy(ZEPH10APIControl& control, const char* serverHost, const char* serverPort,
                              const char* proxyHost, const char* proxyPort, const char* proxyUser,
                              const char* proxyPassword) {
    control.Trace("Connecting via HTTP/HTTPS Proxy");
    // Cleared so that a status left by an earlier attempt cannot appear in this attempt's final
    // message.
    control.proxyStatus.clear();
    if (OBQTCPClient_ConnectViaProxy(control, serverHost, serverPort, proxyHost, proxyPort, proxyUser, proxyPassword,
                            control.trace.get())) {
        if (control.log) control.log->Message(OBQ_NORMAL, 0, "Connection to server (%s) successful", control.serverAddress);
        control.Trace("Connection to server (%s) successful", control.serverAddress);
        return 0;
    }
    // The time-out and header-size notes apply only after the proxy's name resolved; EMSGSIZE
    // marks a reply header over OBQTCP_PROXY_HEADER_LIMIT bytes.
    if (control.log && !control.resolverError) {
        if (control.socketError == ETIMEDOUT && control.timeoutSeconds)
            control.log->Message(OBQ_ERROR, 0, "No reply from the proxy within %u seconds", control.timeoutSeconds);
        else if (control.socketError == EMSGSIZE)
            control.log->Message(OBQ_ERROR, 0, "The proxy's reply header is longer than %u bytes",
                                 static_cast<unsigned>(OBQTCP_PROXY_HEADER_LIMIT));
    }
    if (control.resolverError) {
        const char* text = gai_strerror(control.resolverError);
        control.Trace("Resolution of hostname failed(%s)", text);
        if (control.log) control.log->Message(OBQ_ERROR, 0, "Resolution of hostname failed: %s", text);
    } else {
        if (control.log) control.log->Message(OBQ_ERROR, 0, "Connection to server failed: WSAError(%d)", control.socketError);
        control.Trace("Connection to server failed WSAError(% d)", control.socketError);
    }
    // The stated cause is chosen in order: the system's text when there was a resolver or socket
    // error, else the proxy's status line when one arrived (a proxy answering "403 Forbidden"
    // gives "the proxy answered 403 Forbidden"), else that no tunnel was opened.
    if (control.log)
        control.log->Message(OBQ_ERROR, 0, "No connection to the Spoolmark Server at %s:%s through the proxy %s:%s "
                                           "(ZEPHSERVERPROXY): %s",
                             serverHost, serverPort, proxyHost, proxyPort,
                             control.resolverError || control.socketError ? ConnectFailureText(control).c_str()
                             : control.proxyStatus.empty() ? "the proxy did not open a tunnel to it"
                                                           : ("the proxy answered " + control.proxyStatus).c_str());
    // Every failure through the proxy returns this code, whatever caused it.
    return ZEPH10API_RC_CONNECT_FAILED;
}
