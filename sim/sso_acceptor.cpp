/*
 * Sets up acceptor credentials from a keytab and drives one connection's Kerberos context through
 * GSSAPI, one pass at a time. SsoService::Open must succeed before SsoSession::Accept does any
 * work. Accept checks each pass number against nextPass_, feeds the client's token to
 * gss_accept_sec_context, and returns the acceptor's token; feedback is 1 once the context is
 * complete. Every refusal first resets the session and is answered through Refuse.
 */
#include "sso_acceptor.h"

#include <gssapi/gssapi_ext.h>
#include <gssapi/gssapi_krb5.h>

namespace sim {

namespace {

constexpr uint8_t kSingleSignOnUnsuccessful = 121;

// Builds the answer for a refused pass: only returnCode and error are set, so feedback stays 0 and
// no token goes back to the client.
SsoAnswer Refuse(std::string error) {
    SsoAnswer answer;
    answer.returnCode = kSingleSignOnUnsuccessful;
    answer.error = std::move(error);
    return answer;
}

}  // namespace

std::string SsoService::Open(const std::string& keytab, const std::string& principal) {
    // Drops any earlier credentials first, so a failed Open does not leave the previous keytab's
    // credentials in place and open() reports the failure.
    credentials_.reset();
    keytab_ = keytab;
    OM_uint32 minor = 0;
    ZEPH10GssName name;
    // With an empty principal, name stays empty and the credentials are acquired without a desired
    // name.
    if (!principal.empty()) {
        gss_buffer_desc text = {principal.size(), const_cast<char*>(principal.data())};
        OM_uint32 major = gss_import_name(&minor, &text, const_cast<gss_OID>(GSS_KRB5_NT_PRINCIPAL_NAME), name.out());
        if (GSS_ERROR(major)) return "service principal " + principal + ": " + ZEPH10Gss_StatusText(major, minor);
    }
    // The credential store names the keytab explicitly for gss_acquire_cred_from, which this call
    // relies on rather than on a default keytab.
    gss_key_value_element_desc element = {"keytab", keytab.c_str()};
    gss_key_value_set_desc store = {1, &element};
    gss_OID_set_desc mechanisms = {1, ZEPH10Gss_KerberosMechanism()};
    OM_uint32 major = gss_acquire_cred_from(&minor, name.get(), GSS_C_INDEFINITE, &mechanisms, GSS_C_ACCEPT, &store,
                                            credentials_.out(), nullptr, nullptr);
    if (GSS_ERROR(major)) return "keytab " + keytab + ": " + ZEPH10Gss_StatusText(major, minor);
    return "";
}

void SsoSession::Reset() {
    context_.reset();
    inProgress_ = false;
    authenticated_ = false;
    nextPass_ = 0;
    principal_.clear();
    localName_.clear();
}

SsoAnswer SsoSession::Accept(const SsoService* service, uint32_t pass, const std::vector<uint8_t>& token) {
    // Pass 0 always starts over, discarding an earlier or half-done context before any check
    // below.
    if (pass == 0) Reset();
    if (!service || !service->open()) return Refuse("single sign-on is not set up (no --keytab)");
    // Example: after passes 0 and 1, nextPass_ is 2, so a repeated pass 1 resets the session and
    // is refused, and the client must start again at pass 0.
    if (pass != nextPass_) {
        Reset();
        return Refuse("pass " + std::to_string(pass) + " out of turn");
    }
    // The last token of a mutual exchange may leave nothing to accept: the context is complete.
    if (authenticated_ && token.empty()) {
        SsoAnswer answer;
        answer.feedback = 1;
        ++nextPass_;
        return answer;
    }
    // Reaching this point while authenticated means a non-empty token arrived after completion; a
    // pass other than 0 with no exchange under way has nothing to continue.
    if (authenticated_ || (!inProgress_ && pass != 0)) {
        Reset();
        return Refuse("no exchange in progress");
    }

    gss_buffer_desc in = {token.size(), const_cast<uint8_t*>(token.data())};
    gss_buffer_desc out = GSS_C_EMPTY_BUFFER;
    ZEPH10GssName client;
    OM_uint32 minor = 0;
    OM_uint32 major = gss_accept_sec_context(&minor, context_.inout(), service->credentials(), &in,
                                             GSS_C_NO_CHANNEL_BINDINGS, client.out(), nullptr, &out, nullptr, nullptr,
                                             nullptr);
    SsoAnswer answer;
    // The output token is taken before the error check, so it is in hand on both paths; a refusal
    // returns without it.
    answer.token = ZEPH10Gss_TakeBuffer(out);
    if (GSS_ERROR(major)) {
        Reset();
        return Refuse(ZEPH10Gss_StatusText(major, minor));
    }
    // nextPass_ advances for a continuing pass and for a completing one.
    ++nextPass_;
    if (major & GSS_S_CONTINUE_NEEDED) {
        inProgress_ = true;
        return answer;
    }
    inProgress_ = false;
    authenticated_ = true;
    principal_ = client.Text();
    gss_buffer_desc local = GSS_C_EMPTY_BUFFER;
    // A failed local-name mapping is not a refusal: localName_ stays empty, and the principal
    // alone names the client.
    if (!GSS_ERROR(gss_localname(&minor, client.get(), ZEPH10Gss_KerberosMechanism(), &local))) {
        std::vector<uint8_t> bytes = ZEPH10Gss_TakeBuffer(local);
        localName_.assign(bytes.begin(), bytes.end());
    }
    answer.feedback = 1;
    return answer;
}

}  // namespace sim
