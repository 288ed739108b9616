# Kerberos single sign-on speaks GSSAPI with the Kerberos mechanism (MIT Kerberos).
pkg_check_modules(KRB5_GSSAPI REQUIRED IMPORTED_TARGET krb5-gssapi)
target_link_libraries(spoolmark_server PUBLIC PkgConfig::KRB5_GSSAPI)
