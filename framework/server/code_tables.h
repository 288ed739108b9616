// Texts of the protocol's numbers: reply return codes, request function codes and the program
// identifiers sent at logon. Each call fills the caller's buffer (128 bytes serve for every text
// plus its number) and returns it. Numbers above 255 are looked up as 255.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr size_t ZEPH10_CODE_TEXT_SIZE = 128;

// The return codes that the client and the emulator name in code. Every code, named here or not,
// has its text and its class in the one table of code_tables.cpp.
enum : uint8_t {
    ZEPH10API_RC_OK = 0,  // the one plain success
    ZEPH10API_RC_UNKNOWN_COMMAND = 1,
    ZEPH10API_RC_UNKNOWN_CUSTOMER = 2,
    ZEPH10API_RC_UNKNOWN_MEDIA = 3,
    ZEPH10API_RC_UNKNOWN_VOLUME = 4,
    ZEPH10API_RC_UNKNOWN_REPOSITORY = 5,
    ZEPH10API_RC_CUSTOMER_DEFINED = 8,
    ZEPH10API_RC_VOLUME_DEFINED = 10,
    ZEPH10API_RC_REPOSITORY_DEFINED = 11,
    ZEPH10API_RC_INVALID_LENGTH = 14,
    ZEPH10API_RC_RECEIVE_FAILED = 15,  // the client's: receiving failed
    ZEPH10API_RC_AUTHORIZATION = 23,   // the client's too: no proxy password
    ZEPH10API_RC_CONNECT_FAILED = 24,  // the client's: the connection failed
    ZEPH10API_RC_SEND_FAILED = 25,     // the client's: sending failed or timed out
    ZEPH10API_RC_UNSUPPORTED_BARCODE = 26,
    ZEPH10API_RC_NO_LOGON = 28,
    ZEPH10API_RC_SECURITY = 40,
    ZEPH10API_RC_INVALID_DATA = 45,
    ZEPH10API_RC_UNKNOWN_USER = 49,
    ZEPH10API_RC_BARCODE_INVALID = 67,
    ZEPH10API_RC_SSO_FAILED = 121,  // the client's too: single sign-on failed
};

// What a return code tells the caller, whatever request it answers:
//  Success  the request was carried out (0; 17, nothing needed changing; 58, applied and marked
//           for follow-up);
//  Answer   an answer about the item asked for (unknown or already defined customer, media,
//           volume, repository and the like); the caller handles it as the item's outcome;
//  Refused  the server would not apply this one change (update, add, attribute write); the run
//           goes on and ends as a partial run;
//  Failure  the server failed (read, open and cursor failures, out of memory, invalid length,
//           version mismatch, internal errors, transport codes, and every code the table does not
//           know); the work cannot go on.
enum class ZEPH10ReturnCodeClass { Success, Answer, Refused, Failure };

// The class of a return code (numbers above 255 are looked up as 255).
ZEPH10ReturnCodeClass ZEPH10API_ReturnCodeClass(unsigned code);
// The class of a code answering a list or read: a read changes nothing, so a code that would
// refuse a change is a failure of the read.
ZEPH10ReturnCodeClass ZEPH10API_ReadCodeClass(unsigned code);
const char* ZEPH10API_ReturnCodeClassName(ZEPH10ReturnCodeClass codeClass);
// True when a change was carried out: 0, and the codes of the success class (17, 58).
inline bool ZEPH10API_ChangeSucceeded(unsigned code) {
    return ZEPH10API_ReturnCodeClass(code) == ZEPH10ReturnCodeClass::Success;
}

char* ZEPH10API_ReturnCodeText(unsigned code, char* buffer, size_t size = ZEPH10_CODE_TEXT_SIZE);
char* ZEPH10API_FunctionName(unsigned code, char* buffer, size_t size = ZEPH10_CODE_TEXT_SIZE);
char* ZEPH10API_ProgramName(unsigned identifier, char* buffer, size_t size = ZEPH10_CODE_TEXT_SIZE);
