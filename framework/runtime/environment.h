// The environment variables the framework and the programs read: one row each, with the layer
// that reads it, what it does and its default. The manual pages' ENVIRONMENT sections and
// README's table of variables are made from these rows (OBQProgramDescriptor_Manual,
// OBQEnvironment_Table); a test holds every variable the code reads to a row.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Groups of variables by the parts of the framework that read them; a program's manual shows the
// groups of the parts it uses (OBQProgramDescriptor::environmentGroups). The runtime's own
// variables apply to every program.
enum : uint32_t {
    OBQENV_RUNTIME = 0x0,  // every program
    OBQENV_SERVER = 0x1,   // the server session (implied by needsServer)
    OBQENV_VOLUMES = 0x2,  // volume filters, patterns, the traversal, caches and scan files
    OBQENV_REPORTS = 0x4,  // reports
    OBQENV_IMPORTS = 0x8,  // definition files and the import engine
    OBQENV_TESTS = 0x10,   // settings of the test suite; shown in no manual page
    OBQENV_CHANGES = 0x20, // programs that change the catalogue: their journal and --undo
};

struct OBQEnvironmentVariable {
    const char* name;
    const char* layer;         // the framework layer whose code reads it
    uint32_t group;            // OBQENV_*
    const char* meaning;       // one or two sentences
    const char* defaultValue;  // what holds while it is unset; "" for a switch that is simply off
};

// All rows, grouped as the manual pages show them.
const std::vector<OBQEnvironmentVariable>& OBQEnvironment_Variables();
// The row of a name, or nullptr.
const OBQEnvironmentVariable* OBQEnvironment_Find(const std::string& name);
// README's table of every variable (Markdown).
std::string OBQEnvironment_Table();
