// Kerberos single sign-on, the client's side: the current user's Kerberos credentials (from the
// credential cache, as kinit leaves them) prove who the user is to the Spoolmark Server through
// GSSAPI security tokens carried by List-SSO requests; the Logon that follows then carries no
// user-id and no password.
#pragma once
#include <gssapi/gssapi.h>

#include <cstdint>
#include <string>
#include <vector>

#include "server/gss_handles.h"

struct ZEPH10APIControl;

// The security context the client builds, pass by pass, for one target.
class ZEPH10KerberosInitiator {
public:
    enum class Step { Complete, ContinueNeeded, Failed };

    // Outbound Kerberos credentials of the current user (the default credential cache, or the
    // one KRB5CCNAME names). On failure `error` holds the library's reason.
    bool AcquireCredentials(std::string& error);
    // The target the context is for: "service/host" as the host-based service name
    // service@host; "service/host@REALM" as that exact Kerberos principal; any other text
    // as a host-based service name as it stands ("service@host", or "service" on this host).
    bool SetTarget(const std::string& target, std::string& error);
    // One pass: `input` is the server's token of the previous pass (empty in pass 0), `output`
    // the token for the server. No special context requirements are asked for.
    Step Next(const std::vector<uint8_t>& input, std::vector<uint8_t>& output);

    // Status of the last failed call.
    OM_uint32 major() const { return major_; }
    OM_uint32 minor() const { return minor_; }
    std::string StatusText() const { return ZEPH10Gss_StatusText(major_, minor_); }

private:
    ZEPH10GssCredentials credentials_;
    ZEPH10GssName target_;
    ZEPH10GssContext context_;
    bool started_ = false;
    OM_uint32 major_ = 0, minor_ = 0;
};

// The default target "spoolmark/<host>": the server address of the control, looked up in
// reverse. `resolved` is false (and the host "***ERROR***") when no name is found.
std::string ZEPH10Kerberos_DefaultTarget(const ZEPH10APIControl& control, bool& resolved);

// The single sign-on exchange (ZEPH10API_KerberosSSO): List-SSO passes until the
// context is complete. 1 when the server has authenticated the user, else 0; each failure is
// told once to the control's message log.
int ZEPH10Kerberos_SingleSignOn(ZEPH10APIControl& control, const char* target);
