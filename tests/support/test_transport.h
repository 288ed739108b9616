// A transport for tests: each call a test gives a function to does that, every other call goes to
// the system's sockets. A test installs it whole, before the session connects or exchanges.
#pragma once
#include <functional>
#include <memory>

#include "server/api_control.h"
#include "server/transport.h"

namespace testsupport {

struct TestTransport : ZEPH10Transport {
    std::function<int(int, const struct sockaddr*, socklen_t)> connect;
    std::function<ssize_t(int, const void*, size_t)> send;
    std::function<ssize_t(int, void*, size_t)> receive;

    int Connect(int s, const struct sockaddr* a, socklen_t l) override {
        return connect ? connect(s, a, l) : ZEPH10Transport::Connect(s, a, l);
    }
    ssize_t Send(int s, const void* d, size_t n) override { return send ? send(s, d, n) : ZEPH10Transport::Send(s, d, n); }
    ssize_t Receive(int s, void* b, size_t n) override {
        return receive ? receive(s, b, n) : ZEPH10Transport::Receive(s, b, n);
    }
};

// Gives the session a test transport and returns it for the test to fill.
inline TestTransport& InstallTestTransport(ZEPH10APIControl& control) {
    auto transport = std::make_shared<TestTransport>();
    TestTransport& handle = *transport;
    control.transport = std::move(transport);
    return handle;
}

}  // namespace testsupport
