// OBQManual: what a program's reference says about it, written as its manual page (roff) or as
// the text of --help. Programs fill it from their descriptor; the emulator from its own table.
#pragma once
#include <string>
#include <vector>

// What an option's value names, so that a shell can offer candidates for it.
enum class OBQManualValue { Other, File, Directory };

struct OBQManualOption {
    std::string names;         // "-V" or "--listen"
    std::string argument;      // name of its value, empty for a switch
    std::string defaultValue;  // empty: none worth showing
    std::string meaning;
    OBQManualValue value = OBQManualValue::Other;
};

// A named item of a list: an environment variable, an exit status, an example command.
struct OBQManualItem {
    std::string name;
    std::string meaning;
};

struct OBQManual {
    std::string name;
    std::string summary;                    // one line, for NAME
    std::string synopsis;                   // after the name and the options, e.g. "< inventory"
    std::vector<std::string> description;   // paragraphs
    std::vector<OBQManualOption> options;
    std::vector<OBQManualItem> environment;
    std::vector<OBQManualItem> exitStatus;
    std::vector<OBQManualItem> examples;
};

// The project's version, as CMake's project() gives it.
const char* OBQ_Version();
// "NAME VERSION\n".
std::string OBQManual_VersionText(const OBQManual& manual);
// The bash completion file of the program (runtime/bash_completion.cpp).
std::string OBQManual_BashCompletion(const OBQManual& manual);
// The manual page, section 1.
std::string OBQManual_Roff(const OBQManual& manual);
// "usage: NAME [OPTION VALUE]..." wrapped at 79 columns.
std::string OBQManual_Synopsis(const OBQManual& manual);
// The usage text of --help: synopsis, every option with its default and meaning.
std::string OBQManual_Usage(const OBQManual& manual);
