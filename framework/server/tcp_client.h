// TCP client connections of the server session: direct, or through an HTTP proxy's CONNECT
// tunnel. The socket lives in the API control record; connect, send, receive, shutdown and close
// go through the record's transport (server/transport.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

struct ZEPH10APIControl;
class OBQDeadline;

// Size of the buffer OBQTCPClient_ReadLine fills.
constexpr size_t OBQTCP_LINE_SIZE = 1024;
// The most bytes of a proxy's reply header (status line included) read before the tunnel is
// refused (socket error EMSGSIZE).
constexpr size_t OBQTCP_PROXY_HEADER_LIMIT = 16 << 10;

// 1 connected (server address, connected-at and the session counters set), 0 failed (the reason
// is in the resolver error or socket error field).
int OBQTCPClient_Connect(ZEPH10APIControl& control, const char* host, const char* port);
// 1 when the proxy opened the tunnel to serverHost:serverPort, 0 otherwise; the socket error
// field holds ETIMEDOUT when the proxy stopped answering, EMSGSIZE when its header had no end.
int OBQTCPClient_ConnectViaProxy(ZEPH10APIControl& control, const char* serverHost, const char* serverPort,
                                 const char* proxyHost, const char* proxyPort, const char* proxyUser,
                                 const char* proxyPassword, FILE* trace);
// Shuts the socket down in both directions.
void OBQTCPClient_Shutdown(ZEPH10APIControl& control);
// 0 when there was no socket, else the result of closing it; the socket becomes invalid (-1).
int OBQTCPClient_Close(ZEPH10APIControl& control);
// Reads one line byte by byte into buffer (1024 bytes), without its line end.
// 1 a line was read, 2 a receive failed or the peer closed, 3 no line feed within 1023 bytes.
// Every byte is waited for at most until the time-out (ZEPHSERVERTIMEOUT) from the call, or until
// the deadline given.
// Sends all `size` bytes on the session's socket by the deadline (a blocking socket normally takes
// them in one call; a signal or a slow reader may split them). The count of bytes sent;
// `timedOut` tells whether the deadline (or the socket's own time-out) ended the sending early.
size_t OBQTCPClient_SendAll(ZEPH10APIControl& control, const OBQDeadline& deadline, const uint8_t* data, size_t size,
                            bool& timedOut);

int OBQTCPClient_ReadLine(ZEPH10APIControl& control, char* buffer);
int OBQTCPClient_ReadLine(ZEPH10APIControl& control, char* buffer, const OBQDeadline& deadline);
