// The emulator session's single sign-on: List-SSO passes and the Logon that follows them.
#include <algorithm>
#include <cstdio>

#include "sim_session.h"

namespace sim {

namespace {

// The Logon fields a single sign-on leaves empty: user-id, password, logon flags, principal and
// plain password (offsets 8 to 619).
constexpr size_t kCredentialsBegin = 8, kCredentialsEnd = 620;

}  // namespace

Reply Session::ListSso(const Request& q) {
    SsoAnswer answer = ssoSession_.Accept(sso_, q.optionArgument, q.payload);
    if (answer.returnCode != 0) {
        std::fprintf(stderr, "spoolmark-sim: single sign-on refused (pass %u): %s\n", q.optionArgument, answer.error.c_str());
        Reply refused;
        refused.returnCode = answer.returnCode;
        return refused;
    }
    if (answer.feedback)
        std::fprintf(stderr, "spoolmark-sim: single sign-on of %s\n", ssoSession_.principal().c_str());
    Reply reply;
    reply.feedback = answer.feedback;
    reply.payload = std::move(answer.token);
    return reply;
}

User* Session::SingleSignOnUser(const std::vector<uint8_t>& p) {
    if (!ssoSession_.authenticated()) return nullptr;
    const std::string principal = ssoSession_.principal(), localName = ssoSession_.localName();
    // A sign-on serves one Logon, whatever that Logon carries.
    ssoSession_.Reset();
    if (p.size() < kCredentialsEnd ||
        !std::all_of(p.begin() + kCredentialsBegin, p.begin() + kCredentialsEnd, [](uint8_t b) { return b == 0; }))
        return nullptr;
    // The user is the one named by the full principal, or else by its local name (a principal
    // of the service's own realm).
    User* user = catalogue_.FindUser(principal);
    if (!user && !localName.empty()) user = catalogue_.FindUser(localName);
    if (!user)
        std::fprintf(stderr, "spoolmark-sim: single sign-on principal %s is no user of the catalogue\n",
                     principal.c_str());
    return user;
}

}  // namespace sim
