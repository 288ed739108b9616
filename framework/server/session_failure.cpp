#include "server/session_failure.h"

#include "server/code_tables.h"
#include "server/functions.h"

namespace {

// What a function does, from its row: a read (lists and single-record reads change nothing),
// a change, or a step of the logon.
enum class Kind { Read, Change, Logon };

Kind KindOf(unsigned function) {
    const ZEPH10FunctionSpec* row = ZEPH10Function_Find(function);
    if (!row) return Kind::Change;  // not one the programs issue: judged by the code alone
    switch (row->reply) {
        case ZEPH10ReplyKind::Records:
        case ZEPH10ReplyKind::Record:
        case ZEPH10ReplyKind::Table: return Kind::Read;
        case ZEPH10ReplyKind::Session: return Kind::Logon;
        case ZEPH10ReplyKind::ReturnCode:
        case ZEPH10ReplyKind::Feedback: break;
    }
    return Kind::Change;
}

}  // namespace

bool ZEPH10API_IsSessionFailure(unsigned returnCode) {
    switch (returnCode) {
        case ZEPH10API_RC_RECEIVE_FAILED:  // lost connection, time-out or malformed reply
        case ZEPH10API_RC_CONNECT_FAILED:
        case ZEPH10API_RC_SEND_FAILED:
        case ZEPH10API_RC_NO_LOGON:        // the server no longer holds the logon
            return true;
        default:
            return false;
    }
}

ZEPH10ReturnCodeClass ZEPH10API_CodeClassOf(unsigned function, unsigned returnCode) {
    return KindOf(function) == Kind::Read ? ZEPH10API_ReadCodeClass(returnCode) : ZEPH10API_ReturnCodeClass(returnCode);
}

bool ZEPH10API_EndsSession(unsigned function, unsigned returnCode) {
    if (ZEPH10API_IsSessionFailure(returnCode)) return true;
    if (KindOf(function) == Kind::Logon) return false;  // a failed logon ends the run by itself
    return ZEPH10API_CodeClassOf(function, returnCode) == ZEPH10ReturnCodeClass::Failure;
}

bool ZEPH10API_IsRefusedChange(unsigned function, unsigned returnCode) {
    return KindOf(function) == Kind::Change &&
           ZEPH10API_ReturnCodeClass(returnCode) == ZEPH10ReturnCodeClass::Refused;
}
