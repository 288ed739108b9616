// OBQOption: one row of a program's option table. A row says everything about its option: the
// letter, the text the log lists it with, the kind of value, its default and bounds, where the
// value goes, whether a web form may set it, and how the help and the manual page explain it.
// One generic parser (OBQProgram::ParseOptions) applies every row.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class OBQProgram;
struct OBQLogonString;

enum : uint32_t {
    OBQOPT_GIVEN = 0x1,        // state: the switch was given
    OBQOPT_HIDDEN = 0x2,       // state: the value is listed as "<VALUE HIDDEN>"
    OBQOPT_ERROR = 0x4,        // state: the value failed a check
    OBQOPT_NOSTORE = 0x8,      // declared: the value is checked but not stored
    OBQOPT_REQUIRED = 0x10,    // declared: the option must end with a non-blank value
    OBQOPT_ALLOCATED = 0x20,   // state: the value came from a web form
    OBQOPT_LOGON = 0x20000,    // from the kind: the value is a logon string
    OBQOPT_FILE = 0x40000,     // declared: the value must name something that exists
    OBQOPT_DIRECTORY = 0x80000,  // from the kind: the value must name an existing directory
};

// What an option's value is. Files, directories and servers are never taken from a web form:
// the requester would choose which file is read or written, or where the logon goes.
enum class OBQOptionKind { Switch, Text, WholeNumber, Pattern, File, Directory, Server };

struct OBQOption {
    using Hook = std::function<void(OBQProgram&, OBQOption&, const std::string&)>;

    // --- the declaration --------------------------------------------------------------------
    char letter = 0;
    const char* description = "";  // as the log lists it
    OBQOptionKind kind = OBQOptionKind::Switch;
    std::string defaultValue;      // text form; a switch starts off
    unsigned long minimum = 0;     // whole numbers only
    unsigned long maximum = 0;
    bool formMaySet = true;        // a CGI form field may set it
    const char* argument = "value";  // the value's name in the usage and the manual page
    const char* meaning = "";        // what it does, for the help, the manual page and README
    const char* reference = nullptr; // DocBook page of an option shared by the programs
    const char* longName = nullptr;  // an option given as --NAME only: its letter is a code below
                                     // ' ' that no command line can give
    uint32_t flags = 0;              // declared flags, then the state flags
    size_t maxLength = 0;            // an id: a web form's value holds at most this many printable
                                     // characters (0: any text)
    Hook hook;                       // runs after the built-in checks

    // --- where the value goes ---------------------------------------------------------------
    std::string* value = nullptr;        // text kinds
    unsigned long* number = nullptr;     // whole numbers
    int* switchTarget = nullptr;         // switches: set to 1 when given
    OBQLogonString* logon = nullptr;     // servers

    // --- during the run -----------------------------------------------------------------------
    std::string text;  // the value as the listing shows it

    // One maker per kind; the rest of a row is added with the modifiers below.
    static OBQOption Switch(char letter, const char* description, int* target);
    static OBQOption Text(char letter, const char* description, std::string* target);
    static OBQOption Pattern(char letter, const char* description, std::string* target);
    static OBQOption WholeNumber(char letter, const char* description, unsigned long* target,
                                 unsigned long minimum, unsigned long maximum);
    static OBQOption File(char letter, const char* description, std::string* target);
    static OBQOption Directory(char letter, const char* description, std::string* target);
    static OBQOption Server(char letter, const char* description, OBQLogonString* target);

    OBQOption&& Default(std::string text) &&;
    OBQOption&& Required() &&;
    OBQOption&& MustExist() &&;
    OBQOption&& NoStore() &&;
    OBQOption&& Argument(const char* name) &&;
    OBQOption&& Meaning(const char* text) &&;
    OBQOption&& Reference(const char* page) &&;
    OBQOption&& WithHook(Hook check) &&;
    OBQOption&& MaxLength(size_t characters) &&;
    // Given as --NAME (the row's letter must then be a code below ' ').
    OBQOption&& Long(const char* name) &&;

    bool TakesValue() const { return kind != OBQOptionKind::Switch; }
    // "-V", or "--undo" for a row given by its long name.
    std::string Name() const;
};

// The rows every server program shares.
OBQOption OBQOption_ServerRow(OBQLogonString* logon);
OBQOption OBQOption_VolumeFilterRow(std::string* filter);
// -j: how many sessions to the server the work may use at once (default ZEPHSERVERSESSIONS, else 1).
OBQOption OBQOption_SessionsRow(unsigned long* sessions);
constexpr const char* kOBQSessionsVariable = "ZEPHSERVERSESSIONS";
constexpr unsigned long kOBQSessionsMax = 16;
OBQOption OBQOption_ConfigurationRow(std::string* path);
// --undo JOURNAL of the programs that change the server: take back the run that wrote the journal.
OBQOption OBQOption_UndoRow(std::string* journal);
// The logon string of the programs when -S is not given.
extern const char* const kOBQDefaultLogon;
// The longest value a web form's field may hold.
constexpr size_t kOBQFormValueMax = 1024;
// Largest whole number an option takes when its row sets no smaller bound.
constexpr unsigned long kOBQWholeNumberMax = 999999999;

// Applies one value to an entry: checks, hook, error count and storing.
void OBQOption_Apply(OBQProgram& program, OBQOption* entry, const char* value);
// Writes the three DocBook files for the table (declared order) into the current directory.
void OBQOption_WriteDocBook(const char* programName, const char* description, const std::vector<OBQOption>* options);
