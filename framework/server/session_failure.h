// Return codes that mean the session itself has failed rather than the one request: the
// connection could not be made or was lost, a request could not be sent, a reply did not arrive
// or arrived malformed (the client's own 15, 24 and 25), or the server no longer knows the logon
// (28). After one of them nothing more that travels on the connection can be trusted: a reply
// read after a malformed one may be the rest of it. The API control remembers the first such
// code (ZEPH10APIControl::sessionFailure) and refuses every later request with it; walks, caches
// and programs stop their work when they see it. Every other code is the server's answer about
// one record (not found, already there, refused) and leaves the session usable.
#pragma once
#include "server/api_control.h"

// True for a return code that ends the session.
bool ZEPH10API_IsSessionFailure(unsigned returnCode);

// True once a request of this session has failed at the session level.
inline bool ZEPH10API_SessionFailed(const ZEPH10APIControl& control) { return control.sessionFailure != 0; }
