/*
 * Wraps the GSSAPI calls that single sign-on needs: checking that the library offers Kerberos 5,
 * turning major and minor status values into operator text, and releasing names, credentials,
 * contexts and library-allocated buffers. Each owner's reset releases a handle only when one is
 * held, then sets it back to the library's empty constant, so reset and the destructor can run in
 * any order and any number of times.
 */
#include "server/gss_handles.h"

#include <gssapi/gssapi_krb5.h>

// The cast only drops the const of the library's mechanism constant, to fit the non-const gss_OID
// the GSSAPI calls take.
gss_OID ZEPH10Gss_KerberosMechanism() { return const_cast<gss_OID>(gss_mech_krb5); }

bool ZEPH10Gss_KerberosAvailable(std::string* error) {
    OM_uint32 minor = 0;
    gss_OID_set mechanisms = GSS_C_NO_OID_SET;
    OM_uint32 major = gss_indicate_mechs(&minor, &mechanisms);
    if (GSS_ERROR(major)) {
        if (error) *error = ZEPH10Gss_StatusText(major, minor);
        return false;
    }
    int present = 0;
    // present starts at 0, so an answer the test leaves unset reads as no Kerberos; the set is
    // released on both outcomes.
    gss_test_oid_set_member(&minor, ZEPH10Gss_KerberosMechanism(), mechanisms, &present);
    gss_release_oid_set(&minor, &mechanisms);
    if (!present && error) *error = "the GSSAPI library offers no Kerberos 5 mechanism";
    return present != 0;
}

namespace {

// All the messages of one status value (GSSAPI may chain several), joined by ", ".
std::string DisplayStatus(OM_uint32 code, int type) {
    std::string text;
    OM_uint32 context = 0;
    // context is the library's cursor through a chain of messages, and it returns to 0 after the
    // last one. A failing display stops the loop and keeps the text gathered so far.
    do {
        OM_uint32 minor = 0;
        gss_buffer_desc message = GSS_C_EMPTY_BUFFER;
        if (GSS_ERROR(gss_display_status(&minor, code, type, GSS_C_NO_OID, &context, &message))) break;
        if (!text.empty()) text += ", ";
        text.append(static_cast<const char*>(message.value), message.length);
        gss_release_buffer(&minor, &message);
    } while (context != 0);
    return text;
}

}  // namespace

std::string ZEPH10Gss_StatusText(OM_uint32 major, OM_uint32 minor) {
    std::string text = DisplayStatus(major, GSS_C_GSS_CODE);
    // The minor text is added only for a nonzero minor that yields text, and "; " appears only
    // when both parts are present.
    if (minor != 0) {
        std::string detail = DisplayStatus(minor, GSS_C_MECH_CODE);
        if (!detail.empty()) text += (text.empty() ? "" : "; ") + detail;
    }
    return text;
}

void ZEPH10GssName::reset() {
    if (name_ != GSS_C_NO_NAME) {
        OM_uint32 minor = 0;
        gss_release_name(&minor, &name_);
        name_ = GSS_C_NO_NAME;
    }
}

std::string ZEPH10GssName::Text() const {
    if (name_ == GSS_C_NO_NAME) return {};
    OM_uint32 minor = 0;
    gss_buffer_desc buffer = GSS_C_EMPTY_BUFFER;
    // A failed display gives the same empty text as no name at all.
    if (GSS_ERROR(gss_display_name(&minor, name_, &buffer, nullptr))) return {};
    std::string text(static_cast<const char*>(buffer.value), buffer.length);
    gss_release_buffer(&minor, &buffer);
    return text;
}

void ZEPH10GssCredentials::reset() {
    if (credentials_ != GSS_C_NO_CREDENTIAL) {
        OM_uint32 minor = 0;
        gss_release_cred(&minor, &credentials_);
        credentials_ = GSS_C_NO_CREDENTIAL;
    }
}

void ZEPH10GssContext::reset() {
    if (context_ != GSS_C_NO_CONTEXT) {
        OM_uint32 minor = 0;
        // GSS_C_NO_BUFFER asks for no output token on deletion.
        gss_delete_sec_context(&minor, &context_, GSS_C_NO_BUFFER);
        context_ = GSS_C_NO_CONTEXT;
    }
}

std::vector<uint8_t> ZEPH10Gss_TakeBuffer(gss_buffer_desc& buffer) {
    std::vector<uint8_t> bytes;
    // The copy is skipped for an empty or null buffer, but the release and reset still run, so the
    // caller's descriptor is always left empty and reusable.
    if (buffer.length && buffer.value) {
        const uint8_t* data = static_cast<const uint8_t*>(buffer.value);
        bytes.assign(data, data + buffer.length);
    }
    OM_uint32 minor = 0;
    gss_release_buffer(&minor, &buffer);
    buffer = GSS_C_EMPTY_BUFFER;
    return bytes;
}
