#include "runtime/options.h"

#include <getopt.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "runtime/cgi_form.h"
#include "runtime/format.h"
#include "runtime/logon_string.h"
#include "runtime/program.h"

namespace {
OBQOption* findOption(OBQProgram& program, int letter) {
    int low = 0, high = program.optionCount - 1;
    while (low <= high) {
        int middle = (low + high) / 2;
        int have = static_cast<unsigned char>(program.options[middle].letter);
        if (have == letter) return &program.options[middle];
        if (have < letter) low = middle + 1; else high = middle - 1;
    }
    return nullptr;
}

bool exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

// A value of the form "*FI:name" stands for the first line of that file ("stdin": standard input).
bool namesAFile(const std::string& value) { return value.size() > 5 && value.compare(0, 4, "*FI:") == 0; }

enum class Load { Loaded, Failed, NoLine };

// Reads the first line of the file a "*FI:name" value names into `loaded`, within what is left of
// the control record's loaded-values area. A failure is logged and counted here.
Load loadFromFile(OBQProgram& program, OBQOption& entry, const std::string& value, std::string& loaded) {
    std::string name = value.substr(4);
    bool isStdin = strcasecmp(name.c_str(), "stdin") == 0;
    FILE* file = isStdin ? stdin : fopen(name.c_str(), "r");
    if (!file) {
        program.Message(OBQ_ERROR, 0, "Load of argument -%c from file %s failed", entry.letter, name.c_str());
        entry.flags |= OBQOPT_ERROR;
        ++program.argumentErrors;
        return Load::Failed;
    }
    Load result = Load::NoLine;
    char line[256];
    if (fgets(line, sizeof line, file)) {
        std::string text = OBQFormat_Trim(std::string(line));
        size_t left = OBQProgram::kLoadedValuesSize - program.loadedValuesUsed;
        if (text.size() < left) {
            program.loadedValuesUsed += text.size() + 1;
            loaded = text;
            result = Load::Loaded;
        } else {
            program.Message(OBQ_ERROR, 0, "Dynamic load length overflow");
            entry.flags |= OBQOPT_ERROR;
            ++program.argumentErrors;
            result = Load::Failed;
        }
    }
    if (!isStdin) fclose(file);
    return result;
}

// Applies a value from the command line (or a default): a value read from a file goes through the
// same checks and hooks as a typed one, so a loaded logon string is parsed and its password hidden.
void applyCommandValue(OBQProgram& program, OBQOption& entry, const std::string& value) {
    if (!entry.value || !namesAFile(value)) {
        OBQOption_Apply(program, &entry, value.c_str());
        return;
    }
    std::string loaded;
    switch (loadFromFile(program, entry, value, loaded)) {
        case Load::Loaded: OBQOption_Apply(program, &entry, loaded.c_str()); break;
        case Load::NoLine: OBQOption_Apply(program, &entry, value.c_str()); break;
        case Load::Failed:
            // Already counted; the run ends on it. Kept so that the listing shows what was given.
            if (!(entry.flags & OBQOPT_NOSTORE)) *entry.value = value;
            break;
    }
}

// "-A -C -D": the letters of the (sorted) table, for the line that follows a bad option.
std::string validOptions(const OBQProgram& program) {
    std::string letters;
    for (int i = 0; i < program.optionCount; ++i) {
        if (!letters.empty()) letters += ' ';
        letters += '-';
        letters += program.options[i].letter;
    }
    return letters;
}

// An option letter as it can be shown in a log line.
std::string shownLetter(int letter) {
    char text[8];
    if (isprint(letter)) snprintf(text, sizeof text, "-%c", letter);
    else snprintf(text, sizeof text, "-\\x%02X", unsigned(letter) & 0xFF);
    return text;
}
}  // namespace

bool OBQOption_CommandLineOnly(const OBQOption& entry) {
    return (entry.flags & (OBQOPT_COMMAND_LINE_ONLY | OBQOPT_LOGON | OBQOPT_FILE | OBQOPT_DIRECTORY)) != 0;
}

void OBQOption_Apply(OBQProgram& program, OBQOption* entry, const char* value) {
    if (!entry) return;
    std::string text = value ? value : "";
    if (!entry->value) {
        entry->flags |= OBQOPT_GIVEN;
        if (entry->switchTarget) *entry->switchTarget = 1;
        return;
    }
    if (entry->flags & OBQOPT_PARSER) {
        if (entry->parser) {
            if (text.empty())
                entry->parser->flags |= 0x1;
            else if (!entry->parser->parse || !entry->parser->parse(*entry->parser, text))
                entry->flags |= OBQOPT_ERROR;
        }
    }
    if ((entry->flags & OBQOPT_LOGON) && entry->logon) {
        entry->logon->Parse(text.c_str(), &program);
        if (entry->logon->passwordGiven) entry->flags |= OBQOPT_HIDDEN;
    }
    if ((entry->flags & OBQOPT_FILE) && !exists(text)) {
        program.Message(OBQ_ERROR, 0, "Argument -%c is not a valid file", entry->letter);
        entry->flags |= OBQOPT_ERROR;
    }
    if (entry->flags & OBQOPT_DIRECTORY) {
        struct statvfs space {};
        if (!exists(text)) {
            program.Message(OBQ_ERROR, 0, "Argument -%c is not a valid directory", entry->letter);
            entry->flags |= OBQOPT_ERROR;
        } else if (statvfs(text.c_str(), &space) == 0) {
            uint64_t available = uint64_t(space.f_bavail) * space.f_frsize;
            char size[64];
            program.Message(OBQ_EVENT, 0, "The Directory in argument -%c has %s available", entry->letter,
                            OBQFormat_Number(available, size, sizeof size, OBQFMT_SIZE));
        }
    }
    if (entry->hook) entry->hook(program, *entry, text);
    if (entry->flags & OBQOPT_ERROR) ++program.argumentErrors;
    if (!(entry->flags & OBQOPT_NOSTORE)) *entry->value = text;
}

int OBQProgram::ParseOptions() {
    if (!options) return 0;
    std::string optionString;
    int count = 0;
    for (OBQOption* entry = options; entry->letter; ++entry, ++count) {
        optionString += entry->letter;
        if (entry->value) optionString += ':';
    }
    optionCount = count;
    std::stable_sort(options, options + count, [](const OBQOption& a, const OBQOption& b) {
        return static_cast<unsigned char>(a.letter) < static_cast<unsigned char>(b.letter);
    });

    // The command line is read in every mode: under a web server it is the wrapper script's, and
    // holds the site's fixed settings (definition, output file, server, map).
    Message(OBQ_NORMAL, 0, "Parsing and validating command arguments");
    // Bad options are reported here, through the log, and counted: a mistyped switch must not
    // let a scheduled run go on as if it had not been given.
    opterr = 0;
    optind = 0;  // full re-initialisation of GNU getopt
    const std::string getoptString = ":" + optionString;
    std::vector<bool> given(size_t(count), false);
    bool badOption = false;
    int letter;
    // A web server may turn a query without '=' into command-line words (an index query): such a
    // command line could come from the requester, so it is refused, not read.
    const char* query = getenv("QUERY_STRING");
    const bool requestWords = getenv("REQUEST_URI") && query && *query && !strchr(query, '=') && argc > 1;
    if (requestWords) {
        Message(OBQ_ERROR, 0, "The command line is refused: the web request's query holds no field and may have become the command line");
        ++argumentErrors;
    }
    while (argv && !requestWords && (letter = getopt(argc, argv, getoptString.c_str())) != -1) {
        if (letter == '?' || letter == ':') {
            Message(OBQ_ERROR, 0, letter == ':' ? "Option %s requires a value" : "Unknown option %s",
                    shownLetter(optopt).c_str());
            ++argumentErrors;
            badOption = true;
            continue;
        }
        OBQOption* entry = findOption(*this, letter);
        if (!entry) continue;
        given[size_t(entry - options)] = true;
        if (entry->value) applyCommandValue(*this, *entry, optarg ? optarg : "");
        else OBQOption_Apply(*this, entry, nullptr);
    }
    if (badOption) Message(OBQ_ERROR, 0, "Valid options are: %s", validOptions(*this).c_str());
    // Defaults that name a file are read from it like a typed value.
    for (int i = 0; i < count; ++i)
        if (options[i].value && !given[size_t(i)] && namesAFile(*options[i].value))
            applyCommandValue(*this, options[i], *options[i].value);
    // Then a web request's form, for the options a form may set.
    if (getenv("REQUEST_URI")) {
        flags |= OBQPROG_CGI;
        Message(OBQ_NORMAL, 0, "Parsing and validating CGI arguments");
        OBQCGIForm form = OBQCGI_ReadForm();
        // A field for an option that names a server, a file or a directory would let the requester
        // choose where the logon goes or which file is read or written: it ends the request, and
        // no field is applied.
        std::vector<std::pair<OBQOption*, std::string>> accepted;
        unsigned refused = 0;
        for (int i = 0; i < count; ++i) {
            OBQOption& entry = options[i];
            char name[2] = {entry.letter, 0};
            for (const auto& [key, raw] : form) {
                if (strcasecmp(key.c_str(), name) != 0) continue;
                if (raw.empty()) break;
                if (OBQOption_CommandLineOnly(entry)) {
                    Message(OBQ_ERROR, 0, "CGI field '%s' is refused: option -%c (%s) is taken from the command line only",
                            key.c_str(), entry.letter, entry.description);
                    entry.flags |= OBQOPT_ERROR;
                    ++argumentErrors;
                    ++refused;
                } else {
                    accepted.emplace_back(&entry, raw);
                }
                break;
            }
        }
        // A refused field ends the request: nothing of the form is taken.
        for (const auto& [entry, raw] : refused ? decltype(accepted)() : accepted) {
            // Form values are outside input: applied as they are, never read from files.
            std::string decoded = OBQCGI_UrlDecode(raw);
            OBQOption_Apply(*this, entry, decoded.c_str());
            entry->flags |= OBQOPT_ALLOCATED;
        }
    }

    for (int i = 0; i < count; ++i) {
        OBQOption& entry = options[i];
        if (!(entry.flags & OBQOPT_REQUIRED)) continue;
        if (!entry.value || entry.value->empty()) {
            Message(OBQ_ERROR, 0, "Value for argument -%c is blank and a value is required", entry.letter);
            entry.flags |= OBQOPT_ERROR;
            ++argumentErrors;
        }
    }

    Message(OBQ_NORMAL, 2, "Program Options:");
    for (int i = 0; i < count; ++i) {
        const OBQOption& entry = options[i];
        const char* shown;
        if (entry.flags & OBQOPT_HIDDEN) shown = "<VALUE HIDDEN>";
        else if (entry.value) shown = entry.value->c_str();
        else shown = (entry.flags & OBQOPT_GIVEN) ? "true" : "false";
        Message((entry.flags & OBQOPT_ERROR) ? OBQ_ERROR : OBQ_NORMAL, 2, "\t(%c) %s=%s", entry.letter,
                entry.description, shown);
    }
    Message(argumentErrors ? OBQ_ERROR : OBQ_NORMAL, 0, "Arguments parsed and validated with %u errors",
            argumentErrors);
    return 1;
}
