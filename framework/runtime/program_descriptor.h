// OBQProgramDescriptor: everything a program says about itself before its work begins: its name
// and description, whether it talks to the server and as which program, and its option rows.
// The option listing in the log, --help, --version, the manual page, the bash completion file,
// the DocBook files and README's option tables are all made from it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/manual.h"
#include "runtime/options.h"

// Groups of environment variables that parts of the framework read; a program names the groups
// of the parts it uses. The runtime's own variables apply to every program.
enum : uint32_t {
    OBQENV_SERVER = 0x1,   // the server session (implied by needsServer)
    OBQENV_VOLUMES = 0x2,  // volume filters, the traversal, caches and scan files
    OBQENV_REPORTS = 0x4,  // reports
    OBQENV_IMPORTS = 0x8,  // definition files and the import engine
};

struct OBQProgramDescriptor {
    const char* name = "";
    const char* description = "";  // the banner's line, and the manual page's NAME
    const char* notice = "(c) Spoolmark Iron Mountain interface";
    const char* buildDate = "";    // the program's own __DATE__ and __TIME__
    const char* buildTime = "";
    bool needsServer = false;
    uint16_t programId = 0;        // the program identifier of the logon
    char configurationOption = 0;  // the letter of the row that names the configuration file
    bool readsStandardInput = false;  // standard input is the program's data (never a web form)
    std::vector<OBQOption> options;

    // For the manual page.
    const char* synopsis = "";     // what follows the options, e.g. "< inventory > report"
    std::vector<const char*> about;  // DESCRIPTION paragraphs
    uint32_t environmentGroups = 0;
    std::vector<OBQManualItem> environment;  // variables of the program's own
    std::vector<OBQManualItem> exitStatus;
    std::vector<OBQManualItem> examples;     // command, what it does
};

// The reference of the program as a manual.
OBQManual OBQProgramDescriptor_Manual(const OBQProgramDescriptor& descriptor);
// README's option table of the program (Markdown).
std::string OBQProgramDescriptor_OptionTable(const OBQProgramDescriptor& descriptor);
// Answers a command line that asks about the program instead of running it: --help (or -h when
// no row has that letter), --version, and --manpage, --bash-completion and --readme-options for
// the build. Writes the answer to standard output and returns the exit code (0); -1 when the
// command line asks for none of them. Under a web server the command line is never taken as such a question.
int OBQProgramDescriptor_Answer(const OBQProgramDescriptor& descriptor, int argc, char** argv);
