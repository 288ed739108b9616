#include "server/session_failure.h"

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
