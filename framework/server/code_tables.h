// Texts of the protocol's numbers: reply return codes, request function codes and the program
// identifiers sent at logon. Each call fills the caller's buffer (128 bytes serve for every text
// plus its number) and returns it. Numbers above 255 are looked up as 255.
#pragma once
#include <cstddef>

constexpr size_t ZEPH10_CODE_TEXT_SIZE = 128;

// Return code 0, the one success.
constexpr unsigned ZEPH10RC_OK = 0;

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
