// Sessions through a real HTTP proxy (tinyproxy on loopback) to the emulator: an open proxy, one
// that demands Basic authorization and refuses without it (407), and one given the credentials.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "server/api_control.h"
#include "server/api_logon.h"
#include "server_test_util.h"
#include "support/sim_process.h"

using namespace servertest;
using testsupport::ScopedEnv;
using testsupport::SimProcess;
using testsupport::TempDir;

namespace {

bool Accepts(int port) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    return ok;
}

// tinyproxy in the foreground on a loopback port, stopped with the object.
class TinyProxy {
public:
    TinyProxy(const TempDir& dir, const std::string& basicAuth) {
        // The port may be taken between choosing it and tinyproxy binding it: a few tries with
        // fresh ports, as long as tinyproxy exits without ever listening.
        for (int attempt = 0; attempt < 3; ++attempt)
            if (Launch(dir, basicAuth)) break;
    }
    ~TinyProxy() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status;
            waitpid(pid_, &status, 0);
        }
    }
    std::string port() const { return std::to_string(port_); }
    bool ok() const { return pid_ > 0 && Accepts(port_); }

private:
    // tinyproxy on a fresh port; false when it exited before it listened (a bounded wait).
    bool Launch(const TempDir& dir, const std::string& basicAuth) {
        port_ = testsupport::unusedLoopbackPort();
        std::string conf = dir.file("tinyproxy-" + std::to_string(port_) + ".conf");
        std::string text = "Port " + std::to_string(port_) +
                           "\nListen 127.0.0.1\nTimeout 30\nMaxClients 4\nAllow 127.0.0.1\nLogLevel Info\n";
        if (!basicAuth.empty()) text += "BasicAuth " + basicAuth + "\n";
        testsupport::writeFile(conf, text);
        pid_ = fork();
        if (pid_ == 0) {
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execlp("tinyproxy", "tinyproxy", "-d", "-c", conf.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        for (int i = 0; i < 100 && !Accepts(port_); ++i) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return false;
            }
            usleep(50000);
        }
        return true;
    }

    int port_ = 0;
    pid_t pid_ = -1;
};

bool Contains(const std::vector<std::string>& lines, const std::string& wanted) {
    return std::find(lines.begin(), lines.end(), wanted) != lines.end();
}

class ProxyTest : public ::testing::Test {
protected:
    void SetUp() override {
        sim = std::make_unique<SimProcess>(std::vector<std::string>{
            "--catalogue", testsupport::sourcePath("sim/examples/demo.json"), "--request-log", dir.file("requests.jsonl")});
        ASSERT_TRUE(sim->ok()) << sim->errors();
    }
    // Connects to the emulator (through the proxy ZEPHSERVERPROXY names), logs on as batch and
    // closes the session; `tracePath` is then its trace file. The messages go to `log`.
    void LogOnAndClose(LogCapture& log, std::string& tracePath) {
        ZEPH10APIControl api;
        ZEPH10API_Init(&api);
        api.log = &log.program;
        ASSERT_EQ(ZEPH10API_Connect(api, sim->host().c_str(), sim->port().c_str()), 0) << log.text();
        ASSERT_EQ(ZEPH10API_Logon(api, "batch", "spoolmark", 40, nullptr), 0) << log.text();
        tracePath = api.tracePath;
        ZEPH10API_Close(api);
    }
    TempDir dir;
    std::unique_ptr<SimProcess> sim;
    ScopedEnv noMd5{"ZEPHNOMD5", std::nullopt};
    ScopedEnv inherit{"ZEPHUSERINHERIT", std::nullopt};
};

}  // namespace

TEST_F(ProxyTest, OpenProxyTunnelsASessionWithoutAuthorization) {
    TinyProxy proxy(dir, "");
    ASSERT_TRUE(proxy.ok());
    ScopedEnv trace("ZEPHAPILOGDIR", dir.path());
    ScopedEnv via("ZEPHSERVERPROXY", "127.0.0.1:" + proxy.port());
    LogCapture log;
    std::string path;
    ASSERT_NO_FATAL_FAILURE(LogOnAndClose(log, path));
    EXPECT_TRUE(Contains(log.lines(), "ZBT000N Checking for environment variable ZEPHSERVERPROXY"));
    EXPECT_TRUE(Contains(log.lines(), "ZBT000N Connection to server (127.0.0.1) successful"));
    EXPECT_TRUE(Contains(log.lines(), "ZBT000N Welcome to Server: SPOOLMARK-DEMO"));
    std::string text = testsupport::readFile(path);
    EXPECT_NE(text.find("Connecting via HTTP/HTTPS Proxy"), std::string::npos);
    EXPECT_NE(text.find("OBQTCPClient_ConnectViaProxy: CONNECT 127.0.0.1:" + sim->port() + " HTTP/1.0\r\nhost: 127.0.0.1:" +
                        sim->port() + "\r\n\r\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("Proxy-Authorization"), std::string::npos);
}

TEST_F(ProxyTest, ProxyDemandingAuthorizationRefusesWith407) {
    TinyProxy proxy(dir, "alice s3cret");
    ASSERT_TRUE(proxy.ok());
    ScopedEnv via("ZEPHSERVERPROXY", "127.0.0.1:" + proxy.port());
    LogCapture log;
    ZEPH10APIControl api;
    ZEPH10API_Init(&api);
    api.log = &log.program;
    EXPECT_EQ(ZEPH10API_Connect(api, sim->host().c_str(), sim->port().c_str()), 24);
    // The line the log always had, then where the connection was to go and what the proxy said.
    const std::vector<std::string> lines = log.lines();
    const auto at = std::find(lines.begin(), lines.end(), "ZBT000E Connection to server failed: WSAError(0)");
    ASSERT_NE(at, lines.end()) << log.text();
    ASSERT_NE(at + 1, lines.end()) << log.text();
    EXPECT_EQ("ZBT000E No connection to the Spoolmark Server at " + sim->address() + " through the proxy 127.0.0.1:" +
                  proxy.port() + " (ZEPHSERVERPROXY): the proxy answered HTTP/1.0 407 Proxy Authentication Required",
              *(at + 1))
        << log.text();
}

TEST_F(ProxyTest, BasicAuthorizationOpensTheTunnelAndStaysOutOfTheTrace) {
    TinyProxy proxy(dir, "alice s3cret");
    ASSERT_TRUE(proxy.ok());
    ScopedEnv trace("ZEPHAPILOGDIR", dir.path());
    ScopedEnv via("ZEPHSERVERPROXY", "alice:-s3cret@127.0.0.1:" + proxy.port());
    LogCapture log;
    std::string path;
    ASSERT_NO_FATAL_FAILURE(LogOnAndClose(log, path));
    std::string text = testsupport::readFile(path);
    EXPECT_NE(text.find("Proxy-Authorization: Basic ********\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("YWxpY2U6czNjcmV0"), std::string::npos);  // base64 of alice:s3cret
    EXPECT_EQ(log.text().find("s3cret"), std::string::npos);
}

// The proxy's password, written plainly (user:password@host:port) or in-line ("-"), opens the
// tunnel and appears nowhere: not in the interpretation line, not as a password file, not in the
// trace.
TEST_F(ProxyTest, ProxyCredentialIsNeverLogged) {
    TinyProxy proxy(dir, "alice s3cret");
    ASSERT_TRUE(proxy.ok());
    // The password part names a password file or, after "-", is the password itself.
    const std::string passwordFile = dir.file("alice.pw");
    testsupport::writeFile(passwordFile, "s3cret\n");
    for (const std::string& credential : {"alice:" + passwordFile, std::string("alice:-s3cret")}) {
        SCOPED_TRACE(credential);
        TempDir traceDir;
        ScopedEnv trace("ZEPHAPILOGDIR", traceDir.path());
        ScopedEnv via("ZEPHSERVERPROXY", credential + "@127.0.0.1:" + proxy.port());
        LogCapture log;
        std::string path;
        ASSERT_NO_FATAL_FAILURE(LogOnAndClose(log, path));
        EXPECT_TRUE(Contains(log.lines(), "ZBT001N Server Interpreted as: Server(127.0.0.1) Port(" + proxy.port() +
                                              ") User(alice) Password(******)"))
            << log.text();
        EXPECT_EQ(log.text().find("s3cret"), std::string::npos) << log.text();
        EXPECT_EQ(log.text().find(passwordFile), std::string::npos) << log.text();
        EXPECT_EQ(testsupport::readFile(path).find("s3cret"), std::string::npos);
    }
}
