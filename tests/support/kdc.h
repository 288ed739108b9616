// A real MIT Kerberos KDC for tests: a realm and its database created in a temporary directory
// (kdb5_util, kadmin.local), krb5kdc listening on a free port of 127.0.0.1, and the
// configuration files that point clients at it. The KDC process is stopped when the object goes
// away.
#pragma once
#include <sys/types.h>

#include <map>
#include <memory>
#include <string>

#include "support/support.h"

namespace testsupport {

class TestKdc {
public:
    explicit TestKdc(std::string realm = "SPOOLMARK.TEST");
    ~TestKdc();
    TestKdc(const TestKdc&) = delete;
    TestKdc& operator=(const TestKdc&) = delete;

    // The KDC tools this class runs that are not installed ("" when all are), with the packages
    // that bring them.
    static std::string MissingTools();

    // Creates the realm and starts the KDC. false (with the reason in `error`) when the KDC
    // cannot be started on this machine: tools missing, database or listener failing.
    bool Start(std::string& error);
    void Stop();
    bool running() const { return pid_ > 0; }

    // A user principal with a password.
    bool AddUser(const std::string& principal, const std::string& password, std::string& error);
    // A service principal with random keys, its keys written to `keytab`.
    bool AddService(const std::string& principal, const std::string& keytab, std::string& error);
    // kinit for `principal` with `password` into the credential cache `ccache` (a file path);
    // with a lifetime ("2s"), tickets that expire that soon.
    bool Kinit(const std::string& principal, const std::string& password, const std::string& ccache,
               std::string& error, const std::string& lifetime = "");

    const std::string& realm() const { return realm_; }
    int port() const { return port_; }
    std::string dir() const { return dir_.path(); }
    // KRB5_CONFIG, KRB5_KDC_PROFILE and KRB5RCACHEDIR for this realm; KRB5CCNAME is the caller's.
    std::map<std::string, std::string> Environment() const;
    // The KDC's own log, for the message of a failed assertion.
    std::string Log() const;

private:
    bool RunTool(const std::vector<std::string>& argv, const std::string& input, std::string& error);
    void WriteConfiguration();
    bool Launch(std::string& error);

    std::string realm_;
    TempDir dir_;
    int port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace testsupport
