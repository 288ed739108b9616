/*
 * Each method forwards to its system call. MSG_NOSIGNAL makes a send to a closed peer return -1
 * with EPIPE instead of raising SIGPIPE.
 */
#include "server/transport.h"

#include <unistd.h>

int ZEPH10Transport::Connect(int socket, const struct sockaddr* address, socklen_t length) {
    return ::connect(socket, address, length);
}

ssize_t ZEPH10Transport::Send(int socket, const void* data, size_t size) { return ::send(socket, data, size, MSG_NOSIGNAL); }

ssize_t ZEPH10Transport::Receive(int socket, void* buffer, size_t size) { return ::recv(socket, buffer, size, 0); }

void ZEPH10Transport::Shutdown(int socket) { ::shutdown(socket, SHUT_RDWR); }

int ZEPH10Transport::Close(int socket) { return ::close(socket); }

// One shared instance, built on the first call, serves every session.
std::shared_ptr<ZEPH10Transport> ZEPH10Transport_System() {
    static const std::shared_ptr<ZEPH10Transport> system = std::make_shared<ZEPH10Transport>();
    return system;
}
