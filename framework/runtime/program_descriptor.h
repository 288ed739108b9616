// OBQProgramDescriptor: everything a program says about itself before its work begins: its name
// and description, whether it talks to the server and as which program, and its option rows.
// The option listing in the log, --help, --version, the manual page, the bash completion file,
// the DocBook files and README's option tables are all made from it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/environment.h"  // the groups of environment variables (OBQENV_*)
#include "runtime/manual.h"
#include "runtime/options.h"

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
    uint32_t environmentGroups = 0;          // OBQENV_* of the parts the program uses
    std::vector<OBQManualItem> environment;  // variables of the program's own
    std::vector<OBQManualItem> exitStatus;
    std::vector<OBQManualItem> examples;     // command, what it does
};

// The reference of the program as a manual.
OBQManual OBQProgramDescriptor_Manual(const OBQProgramDescriptor& descriptor);
// README's option table of the program (Markdown).
std::string OBQProgramDescriptor_OptionTable(const OBQProgramDescriptor& descriptor);
// Answers a command line that asks about the program instead of running it: --help (or -h when
// no row has that letter), --version, and --manpage, --bash-completion, --readme-options and
// --readme-environment for the build. Writes the answer to standard output and returns the exit
// code (0); -1 when the command line asks for none of them. Under a web server the command line is
// never taken as such a question.
int OBQProgramDescriptor_Answer(const OBQProgramDescriptor& descriptor, int argc, char** argv);
