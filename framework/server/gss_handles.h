// Owners of the GSSAPI objects single sign-on works with (names, credentials, security contexts,
// buffers the library allocated), so that every path out of an exchange releases them, and the
// text of a GSSAPI status for the operator.
#pragma once
#include <gssapi/gssapi.h>

#include <cstdint>
#include <string>
#include <vector>

// The Kerberos 5 mechanism (1.2.840.113554.1.2.2).
gss_OID ZEPH10Gss_KerberosMechanism();
// True when the GSSAPI library offers the Kerberos 5 mechanism.
bool ZEPH10Gss_KerberosAvailable(std::string* error = nullptr);

// "major text; minor text" as the library words them, for example
// "Unspecified GSS failure.  Minor code may provide more information; Server not found in
// Kerberos database".
std::string ZEPH10Gss_StatusText(OM_uint32 major, OM_uint32 minor);

class ZEPH10GssName {
public:
    ZEPH10GssName() = default;
    ~ZEPH10GssName() { reset(); }
    ZEPH10GssName(const ZEPH10GssName&) = delete;
    ZEPH10GssName& operator=(const ZEPH10GssName&) = delete;
    gss_name_t get() const { return name_; }
    gss_name_t* out() { reset(); return &name_; }
    void reset();
    // The name as text ("alice@REALM"); empty when there is none.
    std::string Text() const;

private:
    gss_name_t name_ = GSS_C_NO_NAME;
};

class ZEPH10GssCredentials {
public:
    ZEPH10GssCredentials() = default;
    ~ZEPH10GssCredentials() { reset(); }
    ZEPH10GssCredentials(const ZEPH10GssCredentials&) = delete;
    ZEPH10GssCredentials& operator=(const ZEPH10GssCredentials&) = delete;
    gss_cred_id_t get() const { return credentials_; }
    gss_cred_id_t* out() { reset(); return &credentials_; }
    void reset();

private:
    gss_cred_id_t credentials_ = GSS_C_NO_CREDENTIAL;
};

class ZEPH10GssContext {
public:
    ZEPH10GssContext() = default;
    ~ZEPH10GssContext() { reset(); }
    ZEPH10GssContext(const ZEPH10GssContext&) = delete;
    ZEPH10GssContext& operator=(const ZEPH10GssContext&) = delete;
    gss_ctx_id_t get() const { return context_; }
    // In/out argument of gss_init_sec_context and gss_accept_sec_context (kept across passes).
    gss_ctx_id_t* inout() { return &context_; }
    void reset();

private:
    gss_ctx_id_t context_ = GSS_C_NO_CONTEXT;
};

// A buffer the library filled: copied out and released at once.
std::vector<uint8_t> ZEPH10Gss_TakeBuffer(gss_buffer_desc& buffer);
