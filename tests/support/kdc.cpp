/*
 * Runs a private Kerberos KDC on loopback for one test, with its configuration, database, log and
 * replay cache in the object's own temporary directory. Start checks that the tools exist, picks a
 * port free for both TCP and UDP, writes krb5.conf and kdc.conf for it, creates the database once,
 * then forks krb5kdc and waits until it accepts TCP connections. AddUser, AddService and Kinit
 * must follow a successful Start: they run kadmin.local or kinit with Environment(), which points
 * them at that configuration instead of the system's. Stop, also called by the destructor, ends
 * the KDC and can be called repeatedly.
 */
#include "support/kdc.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "support/required_tool.h"

namespace testsupport {

namespace {

// The KDC tools live in sbin, which a non-root PATH may lack (findTool looks there too).
std::string FindTool(const std::string& name) { return findTool(name); }

// A port free for both TCP and UDP on 127.0.0.1 right now.
int FreePort() {
    // The sockets are closed before returning, so the port is only likely, not certain, to be free
    // when the KDC binds it; Start retries for that reason.
    for (int attempt = 0; attempt < 20; ++attempt) {
        int tcp = socket(AF_INET, SOCK_STREAM, 0);
        struct sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        int port = 0;
        // The address is zeroed, so binding asks the system for any free port, which getsockname
        // then reads back.
        if (bind(tcp, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            getsockname(tcp, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            port = ntohs(address.sin_port);
            int udp = socket(AF_INET, SOCK_DGRAM, 0);
            // The UDP socket binds the same port the system gave TCP; if UDP already has it in
            // use, this attempt yields 0 and a new port is tried.
            if (bind(udp, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) port = 0;
            close(udp);
        }
        close(tcp);
        if (port) return port;
    }
    return 0;
}

bool Accepts(int port) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    // A successful TCP connect is the readiness test; UDP is never probed.
    bool ok = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(s);
    return ok;
}

}  // namespace

TestKdc::TestKdc(std::string realm) : realm_(std::move(realm)) {}

TestKdc::~TestKdc() { Stop(); }

std::map<std::string, std::string> TestKdc::Environment() const {
    // KRB5RCACHEDIR keeps the replay cache in the temporary directory, so runs do not share one.
    return {{"KRB5_CONFIG", dir_.file("krb5.conf")},
            {"KRB5_KDC_PROFILE", dir_.file("kdc.conf")},
            {"KRB5RCACHEDIR", dir_.path()}};
}

std::string TestKdc::Log() const { return readFile(dir_.file("kdc.log")); }

bool TestKdc::RunTool(const std::vector<std::string>& argv, const std::string& input, std::string& error) {
    // The command may name a tool by its bare name; it is replaced by the full path findTool
    // found, sbin included.
    std::string tool = FindTool(argv[0]);
    if (tool.empty()) {
        error = argv[0] + " is not installed";
        return false;
    }
    std::vector<std::string> command = argv;
    command[0] = tool;
    RunOptions options;
    options.setEnv = Environment();
    options.stdinText = input;
    options.timeoutSeconds = 60;
    RunResult result = run(command, options);
    if (result.exitCode != 0) {
        // The message carries the exit code, then stderr, then stdout.
        error = argv[0] + " failed (" + std::to_string(result.exitCode) + "): " + result.err + result.out;
        return false;
    }
    // kadmin.local reports most failures on stderr with exit code 0.
    if (argv[0] == "kadmin.local" && result.err.find("rror") != std::string::npos) {
        error = "kadmin.local: " + result.err;
        return false;
    }
    return true;
}

void TestKdc::WriteConfiguration() {
    const std::string dir = dir_.path();
    const std::string port = std::to_string(port_);
    // Nothing is looked up in DNS and no other KDC is ever asked: the tests stay on loopback.
    writeFile(dir + "/krb5.conf",
              "[libdefaults]\n"
              "  default_realm = " + realm_ + "\n"
              "  dns_lookup_kdc = false\n"
              "  dns_lookup_realm = false\n"
              "  dns_canonicalize_hostname = false\n"
              "  rdns = false\n"
              "  udp_preference_limit = 1\n"
              "  default_ccache_name = FILE:" + dir + "/no-default-ccache\n"
              "  default_keytab_name = FILE:" + dir + "/no-default-keytab\n"
              "  default_client_keytab_name = FILE:" + dir + "/no-client-keytab\n"
              "[realms]\n"
              "  " + realm_ + " = {\n"
              "    kdc = 127.0.0.1:" + port + "\n"
              "  }\n"
              "[domain_realm]\n"
              "  localhost = " + realm_ + "\n");
    writeFile(dir + "/kdc.conf",
              "[kdcdefaults]\n"
              "  kdc_listen = 127.0.0.1:" + port + "\n"
              "  kdc_tcp_listen = 127.0.0.1:" + port + "\n"
              "[realms]\n"
              "  " + realm_ + " = {\n"
              "    database_name = " + dir + "/principal\n"
              "    key_stash_file = " + dir + "/stash\n"
              "    acl_file = " + dir + "/kadm5.acl\n"
              "    kdc_listen = 127.0.0.1:" + port + "\n"
              "    kdc_tcp_listen = 127.0.0.1:" + port + "\n"
              "  }\n"
              "[logging]\n"
              "  kdc = FILE:" + dir + "/kdc.log\n"
              "  default = FILE:" + dir + "/kdc.log\n");
    // An empty ACL file exists only so that the path named in kdc.conf is present.
    writeFile(dir + "/kadm5.acl", "");
}

bool TestKdc::Launch(std::string& error) {
    std::string kdc = FindTool("krb5kdc");
    if (kdc.empty()) {
        error = "krb5kdc is not installed";
        return false;
    }
    std::map<std::string, std::string> environment = Environment();
    std::string output = dir_.file("krb5kdc.out");
    pid_t pid = fork();
    if (pid < 0) {
        error = "fork failed";
        return false;
    }
    if (pid == 0) {
        // A test process that dies without its destructors takes the KDC with it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
        int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) {
            dup2(fd, 1);
            // Both standard output and standard error go to krb5kdc.out, which the error messages
            // below quote.
            dup2(fd, 2);
            close(fd);
        }
        int null = open("/dev/null", O_RDONLY);
        if (null >= 0) dup2(null, 0);
        // -n: stay in the foreground, so that this process owns it and can stop it.
        execl(kdc.c_str(), kdc.c_str(), "-n", "-r", realm_.c_str(), static_cast<char*>(nullptr));
        // Reached only when exec failed; _exit avoids running the parent's atexit handlers and
        // flushing its buffers in the child.
        _exit(127);
    }
    pid_ = pid;
    // Ready once it accepts on its TCP port; give up after 10 seconds or when it exits.
    for (int i = 0; i < 200; ++i) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            // pid_ is cleared because waitpid has already reaped the child, so Stop will not
            // signal a reused process number.
            error = "krb5kdc exited: " + readFile(output) + Log();
            return false;
        }
        if (Accepts(port_)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    Stop();
    error = "krb5kdc did not listen on 127.0.0.1:" + std::to_string(port_) + ": " + readFile(output) + Log();
    return false;
}

std::string TestKdc::MissingTools() {
    std::string missing;
    for (const char* tool : {"kdb5_util", "kadmin.local", "krb5kdc", "kinit"})
        if (FindTool(tool).empty()) missing += (missing.empty() ? "" : ", ") + std::string(tool);
    if (missing.empty()) return missing;
    return missing + " not installed (Debian packages krb5-kdc, krb5-admin-server, krb5-user)";
}

bool TestKdc::Start(std::string& error) {
    error = MissingTools();
    if (!error.empty()) return false;
    // The port may be taken between choosing and binding it: a few tries with fresh ports.
    for (int attempt = 0; attempt < 3; ++attempt) {
        port_ = FreePort();
        if (!port_) {
            error = "no free port on 127.0.0.1";
            return false;
        }
        WriteConfiguration();
        // The database is created only on the first attempt; later attempts reuse it and only
        // rewrite the configuration for a new port.
        if (attempt == 0 &&
            !RunTool({"kdb5_util", "-r", realm_, "create", "-s", "-W", "-P", "test-master-key"}, "", error))
            return false;
        // A Launch failure, such as the port being taken in the meantime, leads to a new port;
        // after three failures the last error is kept.
        if (Launch(error)) return true;
    }
    return false;
}

void TestKdc::Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    // 100 waits of 20 ms give the KDC about 2 seconds to exit on SIGTERM before it is killed and
    // reaped with a blocking wait.
    for (int i = 0; i < 100; ++i) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

bool TestKdc::AddUser(const std::string& principal, const std::string& password, std::string& error) {
    return RunTool({"kadmin.local", "-r", realm_, "-q", "addprinc -pw " + password + " " + principal}, "", error);
}

bool TestKdc::AddService(const std::string& principal, const std::string& keytab, std::string& error) {
    // The keytab is written only if the principal was created; error then describes whichever step
    // failed first.
    return RunTool({"kadmin.local", "-r", realm_, "-q", "addprinc -randkey " + principal}, "", error) &&
           RunTool({"kadmin.local", "-r", realm_, "-q", "ktadd -k " + keytab + " " + principal}, "", error);
}

bool TestKdc::Kinit(const std::string& principal, const std::string& password, const std::string& ccache,
                    std::string& error, const std::string& lifetime) {
    std::string kinit = FindTool("kinit");
    if (kinit.empty()) {
        error = "kinit is not installed";
        return false;
    }
    RunOptions options;
    options.setEnv = Environment();
    options.setEnv["KRB5CCNAME"] = "FILE:" + ccache;
    // kinit reads the password from standard input, so it ends with a newline; KRB5CCNAME
    // overrides the default cache file set in krb5.conf.
    options.stdinText = password + "\n";
    options.timeoutSeconds = 60;
    std::vector<std::string> command = {kinit};
    // "-l" is passed only when a lifetime is given, so otherwise the realm's default lifetime
    // applies.
    if (!lifetime.empty()) command.insert(command.end(), {"-l", lifetime});
    command.push_back(principal);
    RunResult result = run(command, options);
    if (result.exitCode != 0) {
        error = "kinit failed (" + std::to_string(result.exitCode) + "): " + result.err + result.out;
        return false;
    }
    return true;
}

}  // namespace testsupport
