// Texts of the protocol's numbers: reply return codes, request function codes and the program
// identifiers sent at logon. Each call fills the caller's buffer (128 bytes serve for every text
// plus its number) and returns it. Numbers above 255 are looked up as 255.
#pragma once
#include <cstddef>

constexpr size_t ZEPH10_CODE_TEXT_SIZE = 128;

// Return code 0, the one success.
constexpr unsigned ZEPH10RC_OK = 0;

char* ZEPH10API_ReturnCodeText(unsigned code, char* buffer, size_t size = ZEPH10_CODE_TEXT_SIZE);
char* ZEPH10API_FunctionName(unsigned code, char* buffer, size_t size = ZEPH10_CODE_TEXT_SIZE);
char* ZEPH10API_ProgramName(unsigned identifier, char* buffer, size_t size = ZEPH10_CODE_TEXT_SIZE);
