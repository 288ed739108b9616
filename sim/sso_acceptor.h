// Single sign-on in the emulator: the server's side of the Kerberos exchange. The service's keys
// come from a keytab (--keytab FILE); List-SSO requests carry the client's GSSAPI tokens, one
// pass each, and are answered with the acceptor's tokens. Once the context is complete the
// session knows the client's principal, and the Logon that follows without user-id and password
// is accepted for that principal's user.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "server/gss_handles.h"

namespace sim {

// The service's acceptor credentials, shared by every session of the emulator.
class SsoService {
public:
    // Reads the keys of `keytab`. With a principal (for example "spoolmark/host@REALM") only
    // that one is accepted; without, any service principal whose keys the keytab holds.
    // Returns "" or the reason the keytab cannot be used.
    std::string Open(const std::string& keytab, const std::string& principal = "");
    bool open() const { return credentials_.get() != GSS_C_NO_CREDENTIAL; }
    gss_cred_id_t credentials() const { return credentials_.get(); }
    const std::string& keytab() const { return keytab_; }

private:
    ZEPH10GssCredentials credentials_;
    std::string keytab_;
};

// What the emulator answers to one List-SSO request.
struct SsoAnswer {
    uint8_t returnCode = 0;      // 0, or 121 when the token is refused
    uint8_t feedback = 0;        // non-zero once the client is authenticated
    std::vector<uint8_t> token;  // the acceptor's token for the client's next pass
    std::string error;           // why the token was refused, for the emulator's log
};

// One connection's single sign-on state.
class SsoSession {
public:
    // Pass `pass` of the exchange with the client's `token`. Pass 0 starts a new exchange and
    // forgets an earlier sign-on.
    SsoAnswer Accept(const SsoService* service, uint32_t pass, const std::vector<uint8_t>& token);

    bool authenticated() const { return authenticated_; }
    // The client's principal ("alice@REALM") and its local user name ("alice" for a principal
    // of the service's own realm, by the Kerberos configuration's auth_to_local rules; empty
    // when there is no such mapping).
    const std::string& principal() const { return principal_; }
    const std::string& localName() const { return localName_; }
    // Forgets the sign-on (once a Logon has used it, or when the exchange fails).
    void Reset();

private:
    ZEPH10GssContext context_;
    bool inProgress_ = false;
    bool authenticated_ = false;
    uint32_t nextPass_ = 0;
    std::string principal_, localName_;
};

}  // namespace sim
