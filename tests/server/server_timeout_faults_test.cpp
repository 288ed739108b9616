// A server or a proxy that stops answering: ZEPHSERVERTIMEOUT bounds every wait of the client, so
// a run ends with a return code instead of hanging. Peers are real loopback sockets: the
// emulator with a long reply delay, a listener that accepts and never answers, and fake proxies
// that never answer or send an endless header.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "server/api_control.h"
#include "server/api_logon.h"
#include "server_test_util.h"
#include "support/sim_process.h"

using namespace servertest;
using testsupport::ScopedEnv;
using testsupport::SimProcess;

namespace {

// A loopback listener whose accepted connections are handed to `peer` on a thread of their own;
// the peer function decides what (if anything) the client gets to read.
class FakePeer {
public:
    explicit FakePeer(std::function<void(int)> peer) : peer_(std::move(peer)) {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(listener_, 4);
        socklen_t length = sizeof a;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &length);
        port_ = std::to_string(ntohs(a.sin_port));
        thread_ = std::thread([this] {
            int fd = accept(listener_, nullptr, nullptr);
            if (fd < 0) return;
            peer_(fd);
            // Holds the connection open until the client has given up.
            char byte;
            while (!stop_ && recv(fd, &byte, 1, MSG_DONTWAIT) != 0) usleep(20000);
            close(fd);
        });
    }
    ~FakePeer() {
        stop_ = true;
        shutdown(listener_, SHUT_RDWR);
        close(listener_);
        thread_.join();
    }
    const std::string& port() const { return port_; }

private:
    std::function<void(int)> peer_;
    int listener_ = -1;
    std::string port_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void SendText(int fd, const std::string& text) { (void)!send(fd, text.data(), text.size(), MSG_NOSIGNAL); }

}  // namespace

// The server takes the request and never replies: the request fails with 25 after the time-out,
// and the message log says why.
TEST(ServerTimeout, UnansweredRequestFailsWith25AfterTheTimeOut) {
    ScopedEnv timeout("ZEPHSERVERTIMEOUT", "1");
    ScopedEnv noMd5("ZEPHNOMD5", std::nullopt);
    ScopedEnv proxy("ZEPHSERVERPROXY", std::nullopt);
    SimProcess delayed({"--catalogue", testsupport::sourcePath("sim/examples/demo.json"), "--delay-ms", "8000"});
    ASSERT_TRUE(delayed.ok()) << delayed.errors();
    FakePeer silent([](int) {});

    struct Case {
        const char* name;
        std::string host, port;
    };
    const Case cases[] = {{"reply delayed beyond the time-out", delayed.host(), delayed.port()},
                          {"listener that accepts and never answers", "127.0.0.1", silent.port()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        ZEPH10APIControl api;
        ZEPH10API_Init(&api);
        api.log = &log.program;
        ASSERT_EQ(ZEPH10API_Connect(api, c.host.c_str(), c.port.c_str()), 0) << log.text();
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(ZEPH10API_Logon(api, "batch", "spoolmark", 40, nullptr), 25) << log.text();
        double seconds = SecondsSince(start);
        EXPECT_GE(seconds, 0.9);
        EXPECT_LT(seconds, 5.0);
        EXPECT_NE(log.text().find("No reply from the server within 1 seconds"), std::string::npos) << log.text();
        EXPECT_NE(log.text().find("Logon failed: Send failed or timed-out"), std::string::npos) << log.text();
        ZEPH10API_Close(api);
    }
}

// A program run against a server that never answers ends with return code 1 within the time-out
// instead of hanging until the scheduler kills it.
TEST(ServerTimeout, ProgramEndsWithReturnCode1) {
    testsupport::TempDir dir;
    SimProcess sim({"--catalogue", testsupport::sourcePath("sim/examples/demo.json"), "--delay-ms", "8000"});
    ASSERT_TRUE(sim.ok()) << sim.errors();
    testsupport::RunOptions options;
    options.setEnv["ZEPHSERVERTIMEOUT"] = "1";
    options.timeoutSeconds = 20;
    auto start = std::chrono::steady_clock::now();
    testsupport::RunResult result = RunProgramAgainst("ZEPH10IRM_Send", sim, dir, options);
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_LT(SecondsSince(start), 6.0);
    EXPECT_TRUE(LogHas(result.err, "No reply from the server within 1 seconds")) << result.err;
}

// A malformed value is reported and the default applies; 0 means no time-out at all.
TEST(ServerTimeout, SettingIsParsed) {
    struct Case {
        std::optional<std::string> value;
        unsigned seconds;
    };
    const Case cases[] = {{std::nullopt, 300}, {"5", 5}, {"0", 0}, {"soon", 300}, {"-3", 300}, {"", 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.value_or("(unset)"));
        ScopedEnv timeout("ZEPHSERVERTIMEOUT", c.value);
        ZEPH10APIControl api;
        ZEPH10API_Init(&api);
        EXPECT_EQ(api.timeoutSeconds, c.seconds);
    }
}

// The proxy's side of the tunnel: silence, and a header that never ends. Both are refused in
// bounded time with a message that names the cause.
TEST(ServerTimeout, ProxyThatNeverFinishesItsReplyIsRefused) {
    ScopedEnv timeout("ZEPHSERVERTIMEOUT", "1");
    struct Case {
        const char* name;
        std::function<void(int)> proxy;
        const char* message;
    };
    const Case cases[] = {
        {"silent proxy", [](int) {}, "No reply from the proxy within 1 seconds"},
        {"endless header",
         [](int fd) {
             SendText(fd, "HTTP/1.0 200 Connection established\r\n");
             std::string line = "X-Filler: " + std::string(100, 'x') + "\r\n";
             // Far more than the bound, bounded itself: 64 KiB of header lines.
             for (int i = 0; i < 600; ++i) SendText(fd, line);
         },
         "The proxy's reply header is longer than 16384 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakePeer proxyPeer(c.proxy);
        ScopedEnv via("ZEPHSERVERPROXY", "127.0.0.1:" + proxyPeer.port());
        LogCapture log;
        ZEPH10APIControl api;
        ZEPH10API_Init(&api);
        api.log = &log.program;
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(ZEPH10API_Connect(api, "127.0.0.1", "1"), 24) << log.text();
        EXPECT_LT(SecondsSince(start), 5.0);
        EXPECT_NE(log.text().find(c.message), std::string::npos) << log.text();
        ZEPH10API_Close(api);
    }
}

// A listener whose queue of pending connections is full drops further connection requests: the
// connect waits for the time-out and fails with 24, saying why.
TEST(ServerTimeout, ConnectThatIsNeverAcceptedFailsWith24) {
    ScopedEnv timeout("ZEPHSERVERTIMEOUT", "1");
    ScopedEnv proxy("ZEPHSERVERPROXY", std::nullopt);
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(listener, 0), 0);
    socklen_t length = sizeof a;
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length);
    // Fill the queue (never accepted): a few connections, each given a moment to settle.
    std::vector<int> queued;
    for (int i = 0; i < 3; ++i) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        queued.push_back(fd);
        usleep(50000);
    }
    LogCapture log;
    ZEPH10APIControl api;
    ZEPH10API_Init(&api);
    api.log = &log.program;
    auto start = std::chrono::steady_clock::now();
    std::string port = std::to_string(ntohs(a.sin_port));
    EXPECT_EQ(ZEPH10API_Connect(api, "127.0.0.1", port.c_str()), 24) << log.text();
    double seconds = SecondsSince(start);
    EXPECT_GE(seconds, 0.9);
    EXPECT_LT(seconds, 5.0);
    EXPECT_NE(log.text().find("No reply from the server within 1 seconds"), std::string::npos) << log.text();
    ZEPH10API_Close(api);
    for (int fd : queued) close(fd);
    close(listener);
}

namespace {

// Reads one request frame (header, then as many bytes as its length says) off a peer's socket.
bool ReadRequestFrame(int fd) {
    uint8_t header[28];
    size_t got = 0;
    while (got < sizeof header) {
        ssize_t n = recv(fd, header + got, sizeof header - got, 0);
        if (n <= 0) return false;
        got += size_t(n);
    }
    size_t left = (size_t(header[0]) << 24 | size_t(header[1]) << 16 | size_t(header[2]) << 8 | header[3]) - 28;
    uint8_t buffer[4096];
    while (left > 0) {
        ssize_t n = recv(fd, buffer, left < sizeof buffer ? left : sizeof buffer, 0);
        if (n <= 0) return false;
        left -= size_t(n);
    }
    return true;
}

// Sends `bytes` one byte per half second, as a peer that is slow on purpose would; stops when the
// client has gone. Bounded by the text itself: at most a few dozen bytes.
void Trickle(int fd, const Bytes& bytes) {
    for (uint8_t b : bytes) {
        if (send(fd, &b, 1, MSG_NOSIGNAL) != 1) return;
        usleep(500000);
    }
}

Bytes TextBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Reads a CONNECT request up to its blank line, as a proxy does before it answers.
Bytes ConnectRequestRead(int fd) {
    std::string seen;
    char byte;
    while (seen.size() < 4096 && seen.find("\r\n\r\n") == std::string::npos && recv(fd, &byte, 1, 0) == 1)
        seen += byte;
    return Bytes(seen.begin(), seen.end());
}

}  // namespace

// ZEPHSERVERTIMEOUT bounds the whole reply, not each receive: a server that sends its reply one
// byte per half second (each receive well within the time-out) fails the request with 25 after
// about the time-out.
TEST(ServerTimeout, TricklingReplyFailsWith25AtTheDeadline) {
    ScopedEnv timeout("ZEPHSERVERTIMEOUT", "2");
    ScopedEnv noMd5("ZEPHNOMD5", std::nullopt);
    ScopedEnv proxy("ZEPHSERVERPROXY", std::nullopt);
    const Bytes payload(40, 'p');
    struct Case {
        const char* name;
        std::function<void(int)> peer;
    };
    const Case cases[] = {
        {"reply header trickled",
         [](int fd) {
             if (ReadRequestFrame(fd)) Trickle(fd, ReplyHeader(44, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0));
         }},
        {"header at once, payload trickled",
         [&payload](int fd) {
             if (!ReadRequestFrame(fd)) return;
             Bytes header = ReplyHeader(44 + uint32_t(payload.size()), 0, 0, 0, 3, 0, 0, 0, 0, 0,
                                        uint32_t(payload.size()), 0);
             (void)!send(fd, header.data(), header.size(), MSG_NOSIGNAL);
             Trickle(fd, payload);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakePeer slow(c.peer);
        LogCapture log;
        ZEPH10APIControl api;
        ZEPH10API_Init(&api);
        api.log = &log.program;
        ASSERT_EQ(ZEPH10API_Connect(api, "127.0.0.1", slow.port().c_str()), 0) << log.text();
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(ZEPH10API_Logon(api, "batch", "spoolmark", 40, nullptr), 25) << log.text();
        double seconds = SecondsSince(start);
        EXPECT_GE(seconds, 1.9);
        EXPECT_LT(seconds, 4.5);
        EXPECT_NE(log.text().find("No reply from the server within 2 seconds"), std::string::npos) << log.text();
        ZEPH10API_Close(api);
    }
}

// A proxy that answers CONNECT one byte per half second, in its status line or in its header
// lines, fails the connect (24) after about the time-out.
TEST(ServerTimeout, TricklingProxyAnswerFailsTheConnectAtTheDeadline) {
    ScopedEnv timeout("ZEPHSERVERTIMEOUT", "2");
    struct Case {
        const char* name;
        std::function<void(int)> proxy;
    };
    const Case cases[] = {
        {"status line trickled",
         [](int fd) {
             ConnectRequestRead(fd);
             Trickle(fd, TextBytes("HTTP/1.0 200 Connection established\r\n\r\n"));
         }},
        {"header lines trickled",
         [](int fd) {
             ConnectRequestRead(fd);
             SendText(fd, "HTTP/1.0 200 Connection established\r\n");
             Trickle(fd, TextBytes("Proxy-Agent: a very slow proxy indeed\r\n\r\n"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakePeer proxyPeer(c.proxy);
        ScopedEnv via("ZEPHSERVERPROXY", "127.0.0.1:" + proxyPeer.port());
        LogCapture log;
        ZEPH10APIControl api;
        ZEPH10API_Init(&api);
        api.log = &log.program;
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(ZEPH10API_Connect(api, "127.0.0.1", "1"), 24) << log.text();
        double seconds = SecondsSince(start);
        EXPECT_GE(seconds, 1.9);
        EXPECT_LT(seconds, 4.5);
        EXPECT_NE(log.text().find("No reply from the proxy within 2 seconds"), std::string::npos) << log.text();
        ZEPH10API_Close(api);
    }
}

// A program run against a trickling server, directly or behind a trickling proxy, ends with
// return code 1 after about the time-out instead of for as long as the trickle lasts.
TEST(ServerTimeout, ProgramAgainstATricklingPeerEndsWithReturnCode1) {
    struct Case {
        const char* name;
        bool viaProxy;
        std::function<void(int)> peer;
        const char* message;
    };
    const Case cases[] = {
        {"trickling server", false,
         [](int fd) {
             if (ReadRequestFrame(fd)) Trickle(fd, ReplyHeader(44, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0));
         },
         "No reply from the server within 2 seconds"},
        {"trickling proxy", true,
         [](int fd) {
             ConnectRequestRead(fd);
             SendText(fd, "HTTP/1.0 200 Connection established\r\n");
             Trickle(fd, TextBytes("Proxy-Agent: a very slow proxy indeed\r\n\r\n"));
         },
         "No reply from the proxy within 2 seconds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakePeer slow(c.peer);
        testsupport::TempDir dir;
        testsupport::writeFile(dir.file("batch.pw"), "spoolmark\n");
        testsupport::RunOptions options;
        options.clearEnv = true;
        options.setEnv["ZEPHSERVERTIMEOUT"] = "2";
        options.timeoutSeconds = 30;
        std::string server = c.viaProxy ? "127.0.0.1:1" : "127.0.0.1:" + slow.port();
        if (c.viaProxy) options.setEnv["ZEPHSERVERPROXY"] = "127.0.0.1:" + slow.port();
        auto start = std::chrono::steady_clock::now();
        testsupport::RunResult result = testsupport::run(
            {testsupport::binPath("ZEPH10IRM_Send"), "-S", "batch:" + dir.file("batch.pw") + "@" + server}, options);
        EXPECT_EQ(result.exitCode, 1) << result.err;
        EXPECT_LT(SecondsSince(start), 6.0);
        EXPECT_TRUE(LogHas(result.err, c.message)) << result.err;
    }
}

// The sending of a request has a deadline too: a server that takes a large request a kilobyte
// every half second (each send making some progress) fails it with 25 after about the time-out.
TEST(ServerTimeout, ServerThatTakesTheRequestSlowlyFailsWith25AtTheDeadline) {
    ScopedEnv timeout("ZEPHSERVERTIMEOUT", "2");
    ScopedEnv proxy("ZEPHSERVERPROXY", std::nullopt);
    FakePeer slowReader([](int fd) {
        int small = 4096;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        char buffer[1024];
        // Ten reads, five seconds: well beyond the client's time-out of two.
        for (int i = 0; i < 10 && recv(fd, buffer, sizeof buffer, 0) > 0; ++i) usleep(500000);
    });
    LogCapture log;
    ZEPH10APIControl api;
    ZEPH10API_Init(&api);
    api.log = &log.program;
    ASSERT_EQ(ZEPH10API_Connect(api, "127.0.0.1", slowReader.port().c_str()), 0) << log.text();
    // Bytes that do not compress, more than the socket buffers of both ends hold.
    Bytes payload(16u << 20);
    uint32_t state = 12345;
    for (uint8_t& b : payload) b = uint8_t((state = state * 1103515245u + 12345u) >> 24);
    ZEPH10APIRequest request;
    request.function = 12;
    request.size = uint32_t(payload.size());
    request.payload = payload.data();
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(api.Request(api, request)->returnCode, 25) << log.text();
    double seconds = SecondsSince(start);
    EXPECT_GE(seconds, 1.9);
    EXPECT_LT(seconds, 6.0);  // the compression attempt of 16 MiB takes a second or so of it
    EXPECT_NE(log.text().find("The server did not take the request within 2 seconds"), std::string::npos)
        << log.text();
    ZEPH10API_Close(api);
}
