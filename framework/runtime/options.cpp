#include "runtime/options.h"

#include <getopt.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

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

// Replaces a "*FI:name" value by the first line of that file ("stdin" reads standard input).
void loadFromFile(OBQProgram& program, OBQOption& entry) {
    const std::string& value = *entry.value;
    if (value.size() <= 5 || value.compare(0, 4, "*FI:") != 0) return;
    std::string name = value.substr(4);
    bool isStdin = strcasecmp(name.c_str(), "stdin") == 0;
    FILE* file = isStdin ? stdin : fopen(name.c_str(), "r");
    if (!file) {
        program.Message(OBQ_ERROR, 0, "Load of argument -%c from file %s failed", entry.letter, name.c_str());
        entry.flags |= OBQOPT_ERROR;
        ++program.argumentErrors;
        return;
    }
    char line[256];
    if (fgets(line, sizeof line, file)) {
        std::string text = OBQFormat_Trim(std::string(line));
        size_t left = OBQProgram::kLoadedValuesSize - program.loadedValuesUsed;
        if (text.size() < left) {
            program.loadedValuesUsed += text.size() + 1;
            *entry.value = text;
        } else {
            program.Message(OBQ_ERROR, 0, "Dynamic load length overflow");
            entry.flags |= OBQOPT_ERROR;
            ++program.argumentErrors;
        }
    }
    if (!isStdin) fclose(file);
}
}  // namespace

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

    if (getenv("REQUEST_URI")) {
        flags |= OBQPROG_CGI;
        Message(OBQ_NORMAL, 0, "Parsing and validating CGI arguments");
        OBQCGIForm form = OBQCGI_ReadForm();
        for (int i = 0; i < count; ++i) {
            char name[2] = {options[i].letter, 0};
            for (const auto& [key, raw] : form) {
                if (strcasecmp(key.c_str(), name) != 0) continue;
                if (!raw.empty()) {
                    // Form values are outside input: applied as they are, never read from files.
                    std::string decoded = OBQCGI_UrlDecode(raw);
                    OBQOption_Apply(*this, &options[i], decoded.c_str());
                    options[i].flags |= OBQOPT_ALLOCATED;
                }
                break;
            }
        }
    } else {
        Message(OBQ_NORMAL, 0, "Parsing and validating command arguments");
        optind = 0;  // full re-initialisation of GNU getopt
        int letter;
        while (argv && (letter = getopt(argc, argv, optionString.c_str())) != -1) {
            OBQOption* entry = findOption(*this, letter);
            if (entry) OBQOption_Apply(*this, entry, entry->value ? optarg : nullptr);
        }
        for (int i = 0; i < count; ++i)
            if (options[i].value) loadFromFile(*this, options[i]);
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
