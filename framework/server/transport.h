// The transport under the server session: connect a socket, send, receive, shut down and close.
// It is one interface so that a test replaces it whole (a send that fails, a peer that delivers a
// byte at a time, a connect that is refused) without a branch in the session's code; the session
// uses the system's sockets unless its record holds another transport.
#pragma once
#include <sys/socket.h>
#include <sys/types.h>

#include <cstddef>
#include <memory>

class ZEPH10Transport {
public:
    virtual ~ZEPH10Transport() = default;
    // connect(2) of a new socket; 0 or -1 with errno.
    virtual int Connect(int socket, const struct sockaddr* address, socklen_t length);
    // send(2) without SIGPIPE; the bytes taken, or -1 with errno.
    virtual ssize_t Send(int socket, const void* data, size_t size);
    // recv(2); the bytes read, 0 when the peer closed, or -1 with errno.
    virtual ssize_t Receive(int socket, void* buffer, size_t size);
    // shutdown(2) in both directions.
    virtual void Shutdown(int socket);
    // close(2); 0 or -1.
    virtual int Close(int socket);
};

// The system's sockets: the transport of every session that was given no other.
std::shared_ptr<ZEPH10Transport> ZEPH10Transport_System();
