// The directive records of definition files: a directive (OBQSyntaxFunction) with its argument
// descriptors (OBQSyntaxArgument), and the table rows an engine declares its directives with.
#pragma once
#include <array>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class OBQDefinition;

// Argument types.
enum : uint32_t { OBQARG_INTEGER = 0, OBQARG_STRING = 1, OBQARG_BOOL = 2, OBQARG_UNDEFINED = 3 };

// Result codes of handlers and of dispatching.
enum : int {
    OBQDEF_OK = 0,
    OBQDEF_BAD_COUNT = 1,      // wrong number of arguments, an empty statement
    OBQDEF_BAD_FUNCTION = 2,   // directive not registered
    OBQDEF_BAD_ARGUMENT = 3,   // validation failed or the handler refused a value
    OBQDEF_BAD_KEYWORD = 4,    // a keyword argument outside its list
    OBQDEF_EXCLUSIVE = 5,      // directives that exclude each other
};

constexpr unsigned kOBQMaxFunctions = 1024;
constexpr unsigned kOBQMaxArguments = 32;
constexpr size_t kOBQNameWidth = 40;
constexpr size_t kOBQDescriptionWidth = 80;

// Runs a directive: vector[0] is the directive's name, vector[1..count-1] its arguments.
using OBQSyntaxHandler = std::function<int(OBQDefinition& context, unsigned count, char** vector)>;

struct OBQSyntaxArgument {
    uint32_t number = 0;          // 1-based position
    std::string description;      // at most 80 characters
    uint32_t type = OBQARG_STRING;
    int32_t minimumLength = 0;
    int32_t maximumLength = 0;
    int32_t minimumValue = INT32_MIN;  // INTEGER only
    int32_t maximumValue = INT32_MAX;
};

struct OBQSyntaxFunction {
    char name[kOBQNameWidth + 1] = {};  // upper case; the 41st byte only terminates
    std::string description;            // at most 80 characters
    uint8_t argumentCount = 0;          // at most 32
    std::array<std::unique_ptr<OBQSyntaxArgument>, kOBQMaxArguments> arguments;
    OBQSyntaxHandler handler;
    // For the reference of the language: the arguments' short names ("field, offset, length")
    // and what the directive does, in Markdown. Empty for a directive registered without them.
    std::string synopsis;
    std::string usage;
};

// One row of an engine's directive table: everything the parser validates, as data.
struct OBQArgumentSpec {
    const char* description;
    uint32_t type;
    int32_t minimumLength;
    int32_t maximumLength;
    int32_t minimumValue = INT32_MIN;
    int32_t maximumValue = INT32_MAX;
};

struct OBQDirectiveSpec {
    const char* name;
    const char* description;
    int (*handler)(OBQDefinition& context, unsigned count, char** vector);
    std::vector<OBQArgumentSpec> arguments;
    const char* synopsis = "";  // the arguments' short names, comma-separated, for the reference
    const char* usage = "";     // what the directive does, in Markdown, for the reference
};

// Name of an argument type as messages and the Syntax List show it.
const char* OBQSyntax_TypeName(uint32_t type);
