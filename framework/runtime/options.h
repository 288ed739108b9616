// OBQOption: one entry of a program's option table.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

class OBQProgram;
struct OBQLogonString;

enum : uint32_t {
    OBQOPT_GIVEN = 0x1,
    OBQOPT_HIDDEN = 0x2,
    OBQOPT_ERROR = 0x4,
    OBQOPT_NOSTORE = 0x8,
    OBQOPT_REQUIRED = 0x10,
    OBQOPT_ALLOCATED = 0x20,
    OBQOPT_PARSER = 0x10000,
    OBQOPT_LOGON = 0x20000,
    OBQOPT_FILE = 0x40000,
    OBQOPT_DIRECTORY = 0x80000,
    // The value names a server, a file or a directory: in CGI mode it comes from the command line
    // only, never from a form field. Implied by OBQOPT_LOGON, OBQOPT_FILE and OBQOPT_DIRECTORY.
    OBQOPT_COMMAND_LINE_ONLY = 0x100000,
};

// A parser record for OBQOPT_PARSER: bit 0 of flags is set for an empty value.
struct OBQOptionParser {
    uint32_t flags = 0;
    std::function<int(OBQOptionParser&, const std::string&)> parse;
};

struct OBQOption {
    char letter = 0;                   // 0 ends the table
    const char* description = "";
    std::string* value = nullptr;      // none: a switch
    uint32_t flags = 0;
    std::function<void(OBQProgram&, OBQOption&, const std::string&)> hook;
    int* switchTarget = nullptr;       // set to 1 when the switch is given
    OBQOptionParser* parser = nullptr; // for OBQOPT_PARSER
    OBQLogonString* logon = nullptr;   // for OBQOPT_LOGON
};

// True when the entry's value may come from the command line only (not from a CGI form field).
bool OBQOption_CommandLineOnly(const OBQOption& entry);
// Applies one value to an entry: checks, hook, error count and storing.
void OBQOption_Apply(OBQProgram& program, OBQOption* entry, const char* value);
// Writes the three DocBook files for the table (declared order) into the current directory.
void OBQOption_WriteDocBook(const char* programName, const char* description, const OBQOption* options);
