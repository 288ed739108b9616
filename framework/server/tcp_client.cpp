#include "server/tcp_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>

#include "server/api_control.h"
#include "server/base64.h"
#include "server/socket_deadline.h"
#include "text/clock.h"

namespace {

// One byte from the peer by the deadline. A receive that outlasts it leaves ETIMEDOUT in the
// socket error field, so the caller can say why the proxy was given up.
ssize_t ReceiveOne(ZEPH10APIControl& control, const OBQDeadline& deadline, char* byte) {
    for (;;) {
        if (!deadline.LimitNextWait(control.socket, SO_RCVTIMEO)) {
            control.socketError = ETIMEDOUT;
            errno = EAGAIN;
            return -1;
        }
        ssize_t n = control.transport->Receive(control.socket, byte, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) control.socketError = ETIMEDOUT;
        return n;
    }
}

// Connects through the slot; with a time-out the socket is non-blocking for the connect only,
// and a connect still pending when the time runs out fails with ETIMEDOUT.
int ConnectWithin(ZEPH10APIControl& control, int fd, const struct sockaddr* address, socklen_t length) {
    const uint32_t seconds = control.timeoutSeconds;
    const OBQDeadline deadline(seconds);
    const int blocking = fcntl(fd, F_GETFL, 0);
    if (seconds && blocking >= 0) fcntl(fd, F_SETFL, blocking | O_NONBLOCK);
    int result = control.transport->Connect(fd, address, length);
    if (result != 0 && errno == EINPROGRESS && seconds) {
        struct pollfd waiting = {fd, POLLOUT, 0};
        int ready;
        // A signal does not restart the wait from the beginning: only the time left is waited.
        do ready = poll(&waiting, 1, deadline.MillisecondsLeft());
        while (ready < 0 && errno == EINTR);
        int error = ready < 0 ? errno : ETIMEDOUT;
        socklen_t size = sizeof error;
        if (ready > 0 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
        result = error == 0 ? 0 : -1;
        errno = error;
    }
    const int saved = errno;
    if (seconds && blocking >= 0) fcntl(fd, F_SETFL, blocking);
    errno = saved;
    return result;
}

// Every later send and receive on the socket waits at most the time-out.
void LimitWaits(int fd, uint32_t seconds) {
    if (!seconds) return;
    struct timeval limit = {static_cast<time_t>(seconds), 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

}  // namespace

int OBQTCPClient_Connect(ZEPH10APIControl& control, const char* host, const char* port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (fd < 0) {
        control.socketError = errno;
        return 0;
    }
    // An abortive close: the session never lingers on a dead server.
    struct linger lingerOption = {1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &lingerOption, sizeof lingerOption);
    // One request then its reply: small frames must not wait for Nagle's algorithm.
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

    struct addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    struct addrinfo* result = nullptr;
    control.resolverError = getaddrinfo(host, port, &hints, &result);
    if (control.resolverError != 0) {
        ::close(fd);
        return 0;
    }
    int connected = 0;
    if (ConnectWithin(control, fd, result->ai_addr, result->ai_addrlen) != 0) {
        control.socketError = errno;
        ::close(fd);
    } else {
        connected = 1;
        LimitWaits(fd, control.timeoutSeconds);
        control.socket = fd;
        control.requestsCompleted = 0;
        control.bytesSent = control.bytesReceived = 0;
        control.savedOnSend = control.savedOnReceive = 0;
        control.connectedAt = control.lastActivity = OBQClock_Now();
        char numeric[NI_MAXHOST];
        if (getnameinfo(result->ai_addr, result->ai_addrlen, numeric, sizeof numeric, nullptr, 0, NI_NUMERICHOST) == 0)
            std::snprintf(control.serverAddress, sizeof control.serverAddress, "%.31s", numeric);
        else
            std::snprintf(control.serverAddress, sizeof control.serverAddress, "0.0.0.0");
    }
    freeaddrinfo(result);
    return connected;
}

int OBQTCPClient_ReadLine(ZEPH10APIControl& control, char* buffer) {
    return OBQTCPClient_ReadLine(control, buffer, OBQDeadline(control.timeoutSeconds));
}

int OBQTCPClient_ReadLine(ZEPH10APIControl& control, char* buffer, const OBQDeadline& deadline) {
    std::memset(buffer, 0, OBQTCP_LINE_SIZE);
    for (size_t i = 0; i < OBQTCP_LINE_SIZE - 1; ++i) {
        if (ReceiveOne(control, deadline, &buffer[i]) <= 0) return 2;
        if (buffer[i] == '\n') {
            buffer[i] = 0;
            if (i > 0 && !std::isprint(static_cast<unsigned char>(buffer[i - 1]))) buffer[i - 1] = 0;
            return 1;
        }
    }
    return 3;
}

int OBQTCPClient_ConnectViaProxy(ZEPH10APIControl& control, const char* serverHost, const char* serverPort,
                                 const char* proxyHost, const char* proxyPort, const char* proxyUser,
                                 const char* proxyPassword, FILE* trace) {
    if (!OBQTCPClient_Connect(control, proxyHost, proxyPort)) return 0;
    // The request and the proxy's whole answer to it (status line and header) within the
    // time-out: a proxy that trickles its header is given up as surely as a silent one.
    const OBQDeadline deadline(control.timeoutSeconds);

    std::string request = std::string("CONNECT ") + serverHost + ":" + serverPort + " HTTP/1.0\r\n";
    if (proxyUser && *proxyUser) {
        std::string credentials = std::string(proxyUser) + ":" + (proxyPassword ? proxyPassword : "");
        std::string encoded;
        OBQBase64_Encode(credentials.data(), credentials.size(), encoded);
        request += "Proxy-Authorization: Basic " + encoded + "\r\n";
    }
    request += std::string("host: ") + serverHost + ":" + serverPort + "\r\n\r\n";
    if (trace) {
        // The credentials are a secret: the trace shows that they were sent, not what they are.
        std::string shown = request;
        size_t at = shown.find("Proxy-Authorization: Basic ");
        if (at != std::string::npos) {
            size_t start = at + std::strlen("Proxy-Authorization: Basic ");
            size_t end = shown.find("\r\n", start);
            shown.replace(start, end - start, "********");
        }
        std::fprintf(trace, "%s: %s\n", "OBQTCPClient_ConnectViaProxy", shown.c_str());
    }

    bool timedOut = false;
    if (OBQTCPClient_SendAll(control, deadline, reinterpret_cast<const uint8_t*>(request.data()), request.size(),
                             timedOut) != request.size()) {
        if (timedOut) control.socketError = ETIMEDOUT;
        OBQTCPClient_Shutdown(control);
        return 0;
    }

    char line[OBQTCP_LINE_SIZE];
    int status = OBQTCPClient_ReadLine(control, line, deadline);
    if (trace) std::fprintf(trace, "%s: %s\n", "OBQTCPClient_ConnectViaProxy", line);
    if (status != 1 || fnmatch("HTTP* 200 *", line, 0) != 0) {
        if (status == 1) control.proxyStatus = line;
        OBQTCPClient_Shutdown(control);
        return 0;
    }
    // The header lines end with an empty line; the tunnel starts right after it. A proxy whose
    // header does not end within the bound is not a proxy to trust with the session.
    size_t headerBytes = std::strlen(line) + 2;
    for (;;) {
        char byte = 0;
        std::string header;
        bool ended = false, timedOut = false;
        for (;;) {
            ssize_t n = ReceiveOne(control, deadline, &byte);
            if (n <= 0) {
                ended = true;
                timedOut = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
                break;
            }
            if (++headerBytes > OBQTCP_PROXY_HEADER_LIMIT) {
                control.socketError = EMSGSIZE;
                OBQTCPClient_Shutdown(control);
                return 0;
            }
            if (byte == '\n') break;
            header += byte;
        }
        if (timedOut) {
            OBQTCPClient_Shutdown(control);
            return 0;
        }
        if (ended || header.empty() || header == "\r") break;
    }
    return 1;
}

void OBQTCPClient_Shutdown(ZEPH10APIControl& control) {
    if (control.socket > 0) control.transport->Shutdown(control.socket);
}

int OBQTCPClient_Close(ZEPH10APIControl& control) {
    if (control.socket == 0) return 0;
    int result = 0;
    if (control.socket > 0) {
        control.transport->Shutdown(control.socket);
        result = control.transport->Close(control.socket);
    }
    control.socket = -1;
    return result;
}

size_t OBQTCPClient_SendAll(ZEPH10APIControl& control, const OBQDeadline& deadline, const uint8_t* data, size_t size,
                            bool& timedOut) {
    size_t sent = 0;
    timedOut = false;
    while (sent < size) {
        if (!deadline.LimitNextWait(control.socket, SO_SNDTIMEO)) {
            timedOut = true;
            break;
        }
        ssize_t n = control.transport->Send(control.socket, data + sent, size - sent);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            timedOut = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
            break;
        }
        sent += static_cast<size_t>(n);
    }
    return sent;
}
