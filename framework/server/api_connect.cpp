// Opening the session's connection: directly, or through the HTTP proxy named by
// ZEPHSERVERPROXY.
#include <netdb.h>

#include <cstdlib>
#include <cstring>

#include "runtime/logon_string.h"
#include "runtime/program.h"
#include "server/api_control.h"

int ZEPH10API_Connect(ZEPH10APIControl& control, const char* host, const char* port) {
    if (control.log) {
        control.log->Message(OBQ_NORMAL, 0, "Checking for environment variable ZEPHSERVERPROXY");
        if (const char* proxy = std::getenv("ZEPHSERVERPROXY")) {
            // All parts default to empty; without "@" the value is host:port.
            OBQLogonString logon;
            logon.user.clear();
            logon.password.clear();
            logon.host.clear();
            logon.port.clear();
            OBQLogonString_Parse(&logon, proxy, control.log);
            char passwordBuffer[1024] = {};
            const char* password = "";
            if (!logon.user.empty()) {
                password = control.log->GetPassword(logon.user.c_str(), logon.password.c_str(), "spoolmark",
                                                    passwordBuffer);
                if (!password) return ZEPH10API_RC_AUTHORIZATION;
            }
            int result = control.ConnectViaProxy(control, host, port, logon.host.c_str(), logon.port.c_str(),
                                                 logon.user.c_str(), password);
            std::memset(passwordBuffer, 0, sizeof passwordBuffer);
            return result;
        }
    }
    control.Trace("Server(%s) Port(%s)", host, port);
    if (control.tcpConnect(control, host, port)) {
        if (control.log) control.log->Message(OBQ_NORMAL, 0, "Connection to server (%s) successful", control.serverAddress);
        control.Trace("Connection OK IP(%s)", control.serverAddress);
        return 0;
    }
    control.Trace("Connection Failed");
    if (control.log) {
        if (control.resolverError)
            control.log->Message(OBQ_ERROR, 0, "Resolution of hostname failed: %s", gai_strerror(control.resolverError));
        else
            control.log->Message(OBQ_ERROR, 0, "Connection to server failed: WSAError(%d)", control.socketError);
    }
    return ZEPH10API_RC_CONNECT_FAILED;
}

int ZEPH10API_ConnectViaProxy(ZEPH10APIControl& control, const char* serverHost, const char* serverPort,
                              const char* proxyHost, const char* proxyPort, const char* proxyUser,
                              const char* proxyPassword) {
    control.Trace("Connecting via HTTP/HTTPS Proxy");
    if (control.proxyTunnel(control, serverHost, serverPort, proxyHost, proxyPort, proxyUser, proxyPassword,
                            control.trace.get())) {
        if (control.log) control.log->Message(OBQ_NORMAL, 0, "Connection to server (%s) successful", control.serverAddress);
        control.Trace("Connection to server (%s) successful", control.serverAddress);
        return 0;
    }
    if (control.resolverError) {
        const char* text = gai_strerror(control.resolverError);
        control.Trace("Resolution of hostname failed(%s)", text);
        if (control.log) control.log->Message(OBQ_ERROR, 0, "Resolution of hostname failed: %s", text);
    } else {
        if (control.log) control.log->Message(OBQ_ERROR, 0, "Connection to server failed: WSAError(%d)", control.socketError);
        control.Trace("Connection to server failed WSAError(% d)", control.socketError);
    }
    return ZEPH10API_RC_CONNECT_FAILED;
}
