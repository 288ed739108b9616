# Kerberos single sign-on speaks GSSAPI with the Kerberos mechanism (MIT Kerberos).
pkg_check_modules(KRB5_GSSAPI REQUIRED IMPORTED_TARGET krb5-gssapi)
# pkg-config names the headers' folder with "-isystem /usr/include/mit-krb5". CMake takes it for an
# include folder when it runs pkg-config, and for a compile option when a later configure reads
# the answer back from its cache, so the second configure of a build tree changed the flags of
# everything that uses the server layer, and the next build compiled it all again. The target
# gets the first form on every configure: each -isystem folder an include folder.
set(spoolmark_krb5_includes ${KRB5_GSSAPI_INCLUDE_DIRS})
set(spoolmark_krb5_options)
set(spoolmark_next_is_folder OFF)
foreach(flag IN LISTS KRB5_GSSAPI_CFLAGS_OTHER)
  if(spoolmark_next_is_folder)
    list(APPEND spoolmark_krb5_includes ${flag})
    set(spoolmark_next_is_folder OFF)
  elseif(flag STREQUAL "-isystem")
    set(spoolmark_next_is_folder ON)
  elseif(flag MATCHES "^-isystem(.+)$")
    list(APPEND spoolmark_krb5_includes ${CMAKE_MATCH_1})
  else()
    list(APPEND spoolmark_krb5_options ${flag})
  endif()
endforeach()
list(REMOVE_DUPLICATES spoolmark_krb5_includes)
set_target_properties(PkgConfig::KRB5_GSSAPI PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${spoolmark_krb5_includes}"
  INTERFACE_COMPILE_OPTIONS "${spoolmark_krb5_options}")
target_link_libraries(spoolmark_server PUBLIC PkgConfig::KRB5_GSSAPI)
