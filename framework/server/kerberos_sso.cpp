/*
 * Drives the client's half of a Kerberos GSSAPI sign-on: the user's initiating credentials are
 * acquired, the target service is named, and then gss_init_sec_context is run pass by pass, each
 * output token sent to the server in a List-SSO request and each reply's payload fed back as the
 * next input. ZEPH10KerberosInitiator keeps the credentials, target name and context handles
 * across passes, along with the major and minor status of its last call, which StatusText turns
 * into the library's words. The calls must come in order: AcquireCredentials, then SetTarget, then
 * Next until it stops asking to continue.
 */
#include "server/kerberos_sso.h"

#include <gssapi/gssapi_krb5.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cstring>

#include "runtime/program.h"
#include "server/api_control.h"
#include "server/code_tables.h"
#include "server/functions.h"

namespace {

// The target name is held to this many characters.
constexpr size_t kMaxTargetLength = 1024;

// The buffer points into the string's own bytes without copying, so the string must outlive every
// use of the buffer; in SetTarget `name` lives until gss_import_name has returned.
gss_buffer_desc TextBuffer(const std::string& text) {
    gss_buffer_desc buffer;
    buffer.length = text.size();
    buffer.value = const_cast<char*>(text.data());
    return buffer;
}

}  // namespace

bool ZEPH10KerberosInitiator::AcquireCredentials(std::string& error) {
    // A mechanism set of one entry, so only Kerberos credentials are asked for.
    gss_OID_set_desc mechanisms = {1, ZEPH10Gss_KerberosMechanism()};
    // GSS_C_NO_NAME takes the default principal of the cache, and GSS_C_INITIATE asks for outbound
    // use only.
    major_ = gss_acquire_cred(&minor_, GSS_C_NO_NAME, GSS_C_INDEFINITE, &mechanisms, GSS_C_INITIATE,
                              credentials_.out(), nullptr, nullptr);
    if (GSS_ERROR(major_)) {
        error = StatusText();
        return false;
    }
    // The library may find the cache lazily: ask for the principal now, so that an empty or
    // expired cache fails here and not in the first pass.
    ZEPH10GssName principal;
    OM_uint32 lifetime = 0;
    major_ = gss_inquire_cred(&minor_, credentials_.get(), principal.out(), &lifetime, nullptr, nullptr);
    if (GSS_ERROR(major_)) {
        error = StatusText();
        return false;
    }
    // A lifetime of zero means the credentials have expired; the status is set by hand so that
    // StatusText reports expiry, with minor 0 so no stale mechanism text is added.
    if (lifetime == 0) {
        major_ = GSS_S_CREDENTIALS_EXPIRED;
        minor_ = 0;
        error = StatusText();
        return false;
    }
    return true;
}

bool ZEPH10KerberosInitiator::SetTarget(const std::string& target, std::string& error) {
    std::string name = target;
    gss_OID type = GSS_C_NT_HOSTBASED_SERVICE;
    // Examples: "spoolmark/hostA" becomes "spoolmark@hostA" as a host-based service;
    // "spoolmark/hostA@REALM" is imported unchanged as a Kerberos principal, since an '@' after
    // the slash marks a realm; "spoolmark@hostA" has no slash and stays a host-based name as it
    // stands.
    size_t slash = name.find('/');
    if (slash != std::string::npos) {
        if (name.find('@', slash) != std::string::npos)
            type = const_cast<gss_OID>(GSS_KRB5_NT_PRINCIPAL_NAME);
        else
            name[slash] = '@';
    }
    gss_buffer_desc buffer = TextBuffer(name);
    major_ = gss_import_name(&minor_, &buffer, type, target_.out());
    if (GSS_ERROR(major_)) {
        error = StatusText();
        return false;
    }
    return true;
}

ZEPH10KerberosInitiator::Step ZEPH10KerberosInitiator::Next(const std::vector<uint8_t>& input,
                                                             std::vector<uint8_t>& output) {
    output.clear();
    gss_buffer_desc in = GSS_C_EMPTY_BUFFER;
    // Pass 0 hands the library no input token at all (GSS_C_NO_BUFFER); later passes hand in the
    // server's token, even an empty one.
    if (started_) {
        in.length = input.size();
        in.value = const_cast<uint8_t*>(input.data());
    }
    gss_buffer_desc out = GSS_C_EMPTY_BUFFER;
    major_ = gss_init_sec_context(&minor_, credentials_.get(), context_.inout(), target_.get(),
                                  ZEPH10Gss_KerberosMechanism(), 0, GSS_C_INDEFINITE, GSS_C_NO_CHANNEL_BINDINGS,
                                  started_ ? &in : GSS_C_NO_BUFFER, nullptr, &out, nullptr, nullptr);
    // Set whatever the outcome, so every later call counts as a continuation of the same context.
    started_ = true;
    // The output is taken even on failure; the caller stops on Failed and never sends it.
    output = ZEPH10Gss_TakeBuffer(out);
    if (GSS_ERROR(major_)) return Step::Failed;
    return (major_ & GSS_S_CONTINUE_NEEDED) ? Step::ContinueNeeded : Step::Complete;
}

std::string ZEPH10Kerberos_DefaultTarget(const ZEPH10APIControl& control, bool& resolved) {
    resolved = false;
    // Kept as the host when the reverse lookup fails, and `resolved` stays false.
    std::string host = "***ERROR***";
    struct addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    // The address must already be numeric, so no forward name lookup takes place here.
    hints.ai_flags = AI_NUMERICHOST;
    struct addrinfo* found = nullptr;
    // One byte longer than the field and zero-filled, so the copy is terminated even when the
    // address fills the whole field.
    char address[sizeof control.serverAddress + 1] = {};
    std::memcpy(address, control.serverAddress, sizeof control.serverAddress);
    if (getaddrinfo(address, nullptr, &hints, &found) == 0 && found) {
        char name[NI_MAXHOST];
        // NI_NAMEREQD makes the call fail rather than return the address in numeric form, so
        // `resolved` is only set for a real host name.
        if (getnameinfo(found->ai_addr, found->ai_addrlen, name, sizeof name, nullptr, 0, NI_NAMEREQD) == 0) {
            host = name;
            resolved = true;
        }
        freeaddrinfo(found);
    }
    return "spoolmark/" + host;
}

int ZEPH10Kerberos_SingleSignOn(ZEPH10APIControl& control, const char* target) {
    OBQProgram* log = control.log;
    control.Trace("Initiating Kerberos login");
    if (log) log->Message(OBQ_NORMAL, 0, "Initiating Kerberos Single Sign-On");

    // The library's own words follow each failure, for the operator who has to mend it.
    auto explain = [log](const std::string& reason) {
        if (log && !reason.empty()) log->Message(OBQ_ERROR, 0, "Kerberos: %s", reason.c_str());
    };

    std::string reason;
    // Every early failure returns 0 without sending any request.
    if (!ZEPH10Gss_KerberosAvailable(&reason)) {
        if (log) log->Message(OBQ_ERROR, 0, "Unable to query Kerberos package information");
        explain(reason);
        return 0;
    }
    ZEPH10KerberosInitiator initiator;
    if (!initiator.AcquireCredentials(reason)) {
        if (log) log->Message(OBQ_ERROR, 0, "Unable to acquire credentials handle");
        explain(reason);
        return 0;
    }

    std::string name;
    // A null target and an empty target both lead to the default one.
    if (target && *target) {
        name = target;
    } else {
        bool resolved = false;
        name = ZEPH10Kerberos_DefaultTarget(control, resolved);
        if (!resolved && log) log->Message(OBQ_ERROR, 0, "getnameinfo() unable to resolve address of remote server");
    }
    // Longer names are cut to kMaxTargetLength characters, and the cut name is what is logged and
    // imported.
    if (name.size() > kMaxTargetLength) name.resize(kMaxTargetLength);
    if (log) log->Message(OBQ_NORMAL, 0, "Single Sign-On target is %s", name.c_str());

    bool authenticated = false;
    if (!initiator.SetTarget(name, reason)) {
        if (log) log->Message(OBQ_ERROR, 0, "InitializeSecurityContext failed with error code  0x%x", initiator.major());
        explain(reason);
    } else {
        std::vector<uint8_t> input, output;
        // The pass number, counting from 0, is passed to each request.
        for (uint32_t pass = 0;; ++pass) {
            ZEPH10KerberosInitiator::Step step = initiator.Next(input, output);
            if (step == ZEPH10KerberosInitiator::Step::Failed) {
                // Whatever an earlier reply said, a context that cannot be completed is no
                // sign-on.
                authenticated = false;
                if (log)
                    log->Message(OBQ_ERROR, 0, "InitializeSecurityContext failed with error code  0x%x",
                                 initiator.major());
                explain(initiator.StatusText());
                break;
            }
            // The step's token is sent even on a Complete step, so the server always receives the
            // last token and its reply decides the outcome.
            ZEPH10APIRequest request =
                ZEPH10Function_Request(ZEPH10FN_LIST_SSO, output.data(), output.size(), 0, pass);
            ZEPH10APIReplyPtr reply = control.Request(control, request);
            if (reply->returnCode != 0) {
                authenticated = false;
                char text[ZEPH10_CODE_TEXT_SIZE];
                if (log)
                    log->Message(OBQ_ERROR, 0, "Server returned error: %s",
                                 ZEPH10API_ReturnCodeText(reply->returnCode, text));
                ZEPH10API_FreeReply(reply);
                break;
            }
            // The outcome follows the latest reply only: a later pass can turn an earlier positive
            // answer into a failure.
            authenticated = reply->feedback != 0;
            // The server's token becomes the input of the next pass.
            input = reply->payload;
            ZEPH10API_FreeReply(reply);
            // The loop ends once the request for a Complete step has been answered.
            if (step != ZEPH10KerberosInitiator::Step::ContinueNeeded) break;
        }
    }

    if (log) {
        if (authenticated)
            log->Message(OBQ_NORMAL, 0, "Single Sign-On was sucessful");
        else
            log->Message(OBQ_ERROR, 0, "Single Sign-On failed");
    }
    return authenticated ? 1 : 0;
}
