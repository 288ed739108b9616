// Return codes that end the session rather than answer the one request.
//
// The session itself fails when the connection could not be made or was lost, a request could
// not be sent, a reply did not arrive or arrived malformed (the client's own 15, 24 and 25), or
// the server no longer knows the logon (28). After one of them nothing more that travels on the
// connection can be trusted: a reply read after a malformed one may be the rest of it.
//
// The server fails when it answers a request after the logon with a code of the failure class
// (server/code_tables.h: read, open and cursor failures, out of memory, internal errors, codes
// the table does not know). A list or read answered so is not an empty list: what the program
// would decide from it (nothing to request, volumes "unknown", customers "not found") would be
// wrong. A refused change answers one update and leaves the session usable (it is counted, the
// run ends as a partial run); so does an answer about the item asked for (unknown, already
// defined).
//
// The API control remembers the first code that ended the session (sessionFailure) and the
// function it answered (failedFunction), and refuses every later request with that code; walks,
// caches and programs stop their work when they see it.
#pragma once
#include "server/api_control.h"
#include "server/code_tables.h"

// True for a return code that ends the session whatever request it answers.
bool ZEPH10API_IsSessionFailure(unsigned returnCode);
// The class of a return code answering this function: a list or read is never "refused" (a code
// that would refuse a change fails the read); a change, or a function without a row, is judged
// by the code alone.
ZEPH10ReturnCodeClass ZEPH10API_CodeClassOf(unsigned function, unsigned returnCode);
// True when this reply to this function ends the session: a session failure, or a server
// failure answering any request after the logon (the logon family reports its own failures).
bool ZEPH10API_EndsSession(unsigned function, unsigned returnCode);
// True when this reply refuses a change (an add, update or attribute write the server would not
// apply); the session goes on.
bool ZEPH10API_IsRefusedChange(unsigned function, unsigned returnCode);

// True once a request of this session has failed at the session level or the server has failed.
inline bool ZEPH10API_SessionFailed(const ZEPH10APIControl& control) { return control.sessionFailure != 0; }
