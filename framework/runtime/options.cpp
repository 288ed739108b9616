#include "runtime/options.h"

#include <cstdlib>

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
#include "runtime/logon_string.h"
#include "runtime/program.h"
#include "text/format.h"

const char* const kOBQDefaultLogon = "batch@127.0.0.1:5000";

// --- the rows -------------------------------------------------------------------------------

namespace {
OBQOption Row(char letter, const char* description, OBQOptionKind kind) {
    OBQOption row;
    row.letter = letter;
    row.description = description;
    row.kind = kind;
    return row;
}
}  // namespace

OBQOption OBQOption::Switch(char letter, const char* description, int* target) {
    OBQOption row = Row(letter, description, OBQOptionKind::Switch);
    row.switchTarget = target;
    return row;
}

OBQOption OBQOption::Text(char letter, const char* description, std::string* target) {
    OBQOption row = Row(letter, description, OBQOptionKind::Text);
    row.value = target;
    return row;
}

OBQOption OBQOption::Pattern(char letter, const char* description, std::string* target) {
    OBQOption row = Row(letter, description, OBQOptionKind::Pattern);
    row.value = target;
    row.argument = "pattern";
    return row;
}

OBQOption OBQOption::WholeNumber(char letter, const char* description, unsigned long* target,
                                 unsigned long minimum, unsigned long maximum) {
    OBQOption row = Row(letter, description, OBQOptionKind::WholeNumber);
    row.number = target;
    row.minimum = minimum;
    row.maximum = maximum;
    row.defaultValue = std::to_string(minimum);
    row.argument = "number";
    return row;
}

OBQOption OBQOption::File(char letter, const char* description, std::string* target) {
    OBQOption row = Row(letter, description, OBQOptionKind::File);
    row.value = target;
    row.formMaySet = false;
    row.argument = "file";
    return row;
}

OBQOption OBQOption::Directory(char letter, const char* description, std::string* target) {
    OBQOption row = Row(letter, description, OBQOptionKind::Directory);
    row.value = target;
    row.formMaySet = false;
    row.flags = OBQOPT_DIRECTORY;
    row.argument = "directory";
    return row;
}

OBQOption OBQOption::Server(char letter, const char* description, OBQLogonString* target) {
    OBQOption row = Row(letter, description, OBQOptionKind::Server);
    row.logon = target;
    row.formMaySet = false;
    row.flags = OBQOPT_LOGON;
    row.argument = "logonstring";
    return row;
}

OBQOption&& OBQOption::Default(std::string text) && {
    defaultValue = std::move(text);
    return std::move(*this);
}
OBQOption&& OBQOption::Required() && {
    flags |= OBQOPT_REQUIRED;
    return std::move(*this);
}
OBQOption&& OBQOption::MustExist() && {
    flags |= OBQOPT_FILE;
    return std::move(*this);
}
OBQOption&& OBQOption::NoStore() && {
    flags |= OBQOPT_NOSTORE;
    return std::move(*this);
}
OBQOption&& OBQOption::Argument(const char* name) && {
    argument = name;
    return std::move(*this);
}
OBQOption&& OBQOption::Meaning(const char* text) && {
    meaning = text;
    return std::move(*this);
}
OBQOption&& OBQOption::Reference(const char* page) && {
    reference = page;
    return std::move(*this);
}
OBQOption&& OBQOption::MaxLength(size_t characters) && {
    maxLength = characters;
    return std::move(*this);
}
OBQOption&& OBQOption::Long(const char* name) && {
    longName = name;
    return std::move(*this);
}
std::string OBQOption::Name() const { return longName ? std::string("--") + longName : std::string("-") + letter; }
OBQOption&& OBQOption::WithHook(Hook check) && {
    hook = std::move(check);
    return std::move(*this);
}

OBQOption OBQOption_ServerRow(OBQLogonString* logon) {
    return OBQOption::Server('S', "Server", logon)
        .Default(kOBQDefaultLogon)
        .Reference("../common/reference_option_server.xml")
        .Meaning("the Spoolmark Server and the logon: user:password@host:port, every part optional "
                 "(user batch, host 127.0.0.1, port 5000). The password part is -password, + to be "
                 "asked at the terminal, or a password file; without it the file named like the user "
                 "in ZEPHPWPATH is read");
}

OBQOption OBQOption_SessionsRow(unsigned long* sessions) {
    // A scheduler sets the variable once instead of changing every job's command line.
    // A value that is not a whole number from 1 to 16 becomes 0, which the logon refuses with its
    // reason: a mistyped setting must not quietly run with one session.
    std::string fallback = "1";
    if (const char* fromEnvironment = getenv(kOBQSessionsVariable); fromEnvironment && *fromEnvironment) {
        const std::string text = fromEnvironment;
        const bool digits = text.size() <= 2 && text.find_first_not_of("0123456789") == std::string::npos;
        const unsigned long value = digits ? std::stoul(text) : 0;
        fallback = std::to_string(value >= 1 && value <= kOBQSessionsMax ? value : 0);
    }
    return OBQOption::WholeNumber('j', "Server Sessions", sessions, 1, kOBQSessionsMax)
        .Default(fallback)
        .Meaning("sessions to the server at once (default ZEPHSERVERSESSIONS, else 1): for a distant "
                 "server, where every request waits a round trip; the output is the same for any number");
}

OBQOption OBQOption_VolumeFilterRow(std::string* filter) {
    return OBQOption::Pattern('V', "Volume Filter", filter)
        .Default("*.*.*")
        .Argument("volumefilter")
        .Reference("../common/reference_option_volumefilter.xml")
        .Meaning("volume filter customer.media.volume (patterns, optional repository and flag letters)");
}

OBQOption OBQOption_UndoRow(std::string* journal) {
    return OBQOption::File('\x7f', "Undo the run of this Journal", journal)
        .Long("undo")
        .Argument("journal")
        .Meaning("take back the changes of the run that wrote this journal: each volume still as the run left "
                 "it gets its fields back, a volume changed since is left alone and reported (rc 2); with -N, "
                 "a preview");
}

OBQOption OBQOption_ConfigurationRow(std::string* path) {
    return OBQOption::File('c', "Configuration File", path)
        .Argument("configfile")
        .Reference("../common/reference_option_config.xml")
        .Meaning("configuration file (libconfig): syslog, stdout prefix and suffix, log filters, "
                 "the traversal rules");
}

// --- applying values ------------------------------------------------------------------------

namespace {
OBQOption* findOption(OBQProgram& program, int letter) {
    int low = 0, high = int(program.options.size()) - 1;
    while (low <= high) {
        int middle = (low + high) / 2;
        int have = static_cast<unsigned char>(program.options[size_t(middle)].letter);
        if (have == letter) return &program.options[size_t(middle)];
        if (have < letter) low = middle + 1; else high = middle - 1;
    }
    return nullptr;
}

// The option given as --NAME or --NAME=VALUE, when the program has one by that name.
const OBQOption* findLongOption(const OBQProgram& program, const char* word) {
    const size_t length = strcspn(word, "=");
    for (const OBQOption& entry : program.options)
        if (entry.longName && strlen(entry.longName) == length && strncmp(entry.longName, word, length) == 0)
            return &entry;
    return nullptr;
}

bool exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

// A whole number of at most nine digits: no sign, no spaces, nothing after the digits.
bool readWholeNumber(const std::string& text, unsigned long& number) {
    if (text.empty() || text.size() > 9) return false;
    number = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        number = number * 10 + unsigned(c - '0');
    }
    return true;
}

// Puts the value where the row says, without checks: the defaults before parsing.
void store(OBQOption& entry, const std::string& text) {
    entry.text = text;
    if (entry.value) *entry.value = text;
    unsigned long number = 0;
    if (entry.number && readWholeNumber(text, number)) *entry.number = number;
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
    if (!entry.TakesValue() || !namesAFile(value)) {
        OBQOption_Apply(program, &entry, value.c_str());
        return;
    }
    std::string loaded;
    switch (loadFromFile(program, entry, value, loaded)) {
        case Load::Loaded: OBQOption_Apply(program, &entry, loaded.c_str()); break;
        case Load::NoLine: OBQOption_Apply(program, &entry, value.c_str()); break;
        case Load::Failed:
            // Already counted; the run ends on it. Kept so that the listing shows what was given.
            if (!(entry.flags & OBQOPT_NOSTORE)) store(entry, value);
            break;
    }
}

// An in-line password of a logon string stands in the process's arguments, which every user
// reads (ps, /proc/PID/cmdline): once the logon record holds its copy, the argument shows "*"s.
void wipeInlinePassword(const OBQOption& entry, char* argument) {
    if (!entry.logon || !entry.logon->passwordGiven) return;
    const std::string& password = entry.logon->password;  // "-" and the password
    if (password.size() < 2) return;
    for (char* at = strstr(argument, password.c_str()); at; at = strstr(at + password.size(), password.c_str()))
        memset(at + 1, '*', password.size() - 1);
}

// "-A -C -D": the letters of the (sorted) table, for the line that follows a bad option.
std::string validOptions(const OBQProgram& program) {
    std::string letters;
    for (const OBQOption& entry : program.options) {
        if (!letters.empty()) letters += ' ';
        letters += entry.Name();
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

// The built-in check of the row's kind; false (logged) when the value fails it.
bool checkKind(OBQProgram& program, OBQOption& entry, const std::string& text) {
    switch (entry.kind) {
        case OBQOptionKind::WholeNumber: {
            unsigned long number = 0;
            if (readWholeNumber(text, number) && number >= entry.minimum && number <= entry.maximum) return true;
            program.Message(OBQ_ERROR, 0, "Argument -%c must be a whole number from %lu to %lu", entry.letter,
                            entry.minimum, entry.maximum);
            return false;
        }
        case OBQOptionKind::Server:
            if (entry.logon) {
                entry.logon->Parse(text.c_str(), &program);
                if (entry.logon->passwordGiven || entry.logon->passwordInString) entry.flags |= OBQOPT_HIDDEN;
            }
            return true;
        case OBQOptionKind::Directory: {
            struct statvfs space {};
            if (!exists(text)) {
                program.Message(OBQ_ERROR, 0, "Argument -%c is not a valid directory", entry.letter);
                return false;
            }
            if (statvfs(text.c_str(), &space) == 0) {
                uint64_t available = uint64_t(space.f_bavail) * space.f_frsize;
                char size[64];
                program.Message(OBQ_EVENT, 0, "The Directory in argument -%c has %s available", entry.letter,
                                OBQFormat_Number(available, size, sizeof size, OBQFMT_SIZE));
            }
            return true;
        }
        default:
            if ((entry.flags & OBQOPT_FILE) && !exists(text)) {
                program.Message(OBQ_ERROR, 0, "Argument -%c is not a valid file", entry.letter);
                return false;
            }
            return true;
    }
}
}  // namespace

void OBQOption_Apply(OBQProgram& program, OBQOption* entry, const char* value) {
    if (!entry) return;
    std::string text = value ? value : "";
    if (!entry->TakesValue()) {
        entry->flags |= OBQOPT_GIVEN;
        if (entry->switchTarget) *entry->switchTarget = 1;
        return;
    }
    if (!checkKind(program, *entry, text)) entry->flags |= OBQOPT_ERROR;
    if (entry->hook) entry->hook(program, *entry, text);
    if (entry->flags & OBQOPT_ERROR) ++program.argumentErrors;
    if (!(entry->flags & OBQOPT_NOSTORE)) store(*entry, text);
}

// --- the parser -----------------------------------------------------------------------------

int OBQProgram::ParseOptions() {
    if (options.empty()) return 0;
    std::string optionString;
    std::vector<option> longOptions;
    for (OBQOption& entry : options) {
        if (entry.longName) {
            longOptions.push_back({entry.longName, entry.TakesValue() ? required_argument : no_argument, nullptr,
                                   static_cast<unsigned char>(entry.letter)});
        } else {
            optionString += entry.letter;
            if (entry.TakesValue()) optionString += ':';
        }
        // Every value starts as its row's default; a logon record keeps its own defaults until
        // a logon string is given.
        if (entry.TakesValue() && entry.kind != OBQOptionKind::Server) store(entry, entry.defaultValue);
        else if (entry.kind == OBQOptionKind::Server) entry.text = entry.defaultValue;
    }
    std::stable_sort(options.begin(), options.end(), [](const OBQOption& a, const OBQOption& b) {
        return static_cast<unsigned char>(a.letter) < static_cast<unsigned char>(b.letter);
    });
    const size_t count = options.size();
    optionCount = int(count);

    // The command line is read in every mode: under a web server it is the wrapper script's, and
    // holds the site's fixed settings (definition, output file, server, map).
    Message(OBQ_NORMAL, 0, "Parsing and validating command arguments");
    // Bad options are reported here, through the log, and counted: a mistyped switch must not
    // let a scheduled run go on as if it had not been given.
    opterr = 0;
    optind = 0;  // full re-initialisation of GNU getopt
    const std::string getoptString = ":" + optionString;
    std::vector<bool> given(count, false);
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
    // Options are single letters: a word such as "--dry-run" would be read letter by letter, each
    // an error of its own (or, worse, a valid letter). It is one error, told as what it is.
    std::vector<char*> words;
    std::vector<const char*> longWords;  // told after the letters, next to the valid options
    for (int i = 0; argv && i < argc && argv[i]; ++i) {
        const char* word = argv[i];
        if (i > 0 && strcmp(word, "--") == 0) {
            for (; i < argc && argv[i]; ++i) words.push_back(argv[i]);
            break;
        }
        if (i > 0 && !requestWords && word[0] == '-' && word[1] == '-') {
            // A long option the program has (--undo) is read by getopt_long with its value; any
            // other is one error.
            const OBQOption* known = findLongOption(*this, word + 2);
            if (!known) {
                longWords.push_back(word);
                continue;
            }
            words.push_back(argv[i]);
            if (known->TakesValue() && !strchr(word, '=') && i + 1 < argc && argv[i + 1]) words.push_back(argv[++i]);
            continue;
        }
        words.push_back(argv[i]);
        // The value of an option that takes one is the rest of its word or the next word, whatever
        // it reads.
        if (i > 0 && word[0] == '-') {
            for (size_t k = 1; word[k]; ++k) {
                const OBQOption* entry = findOption(*this, static_cast<unsigned char>(word[k]));
                if (entry && entry->TakesValue()) {
                    if (!word[k + 1] && i + 1 < argc && argv[i + 1]) words.push_back(argv[++i]);
                    break;
                }
            }
        }
    }
    const int wordCount = int(words.size());
    words.push_back(nullptr);
    longOptions.push_back({nullptr, 0, nullptr, 0});
    while (argv && !requestWords &&
           (letter = getopt_long(wordCount, words.data(), getoptString.c_str(), longOptions.data(), nullptr)) != -1) {
        if (letter == '?' || letter == ':') {
            // A long option without its value is named by its name, one getopt did not know as given.
            // (The letter of a long option typed as a letter is unknown as such.)
            const OBQOption* known = letter == ':' && optopt ? findOption(*this, optopt) : nullptr;
            const std::string shown = known && known->longName ? known->Name()
                                      : optopt                   ? shownLetter(optopt)
                                                                 : std::string(words[optind - 1]);
            Message(OBQ_ERROR, 0, letter == ':' ? "Option %s requires a value" : "Unknown option %s", shown.c_str());
            ++argumentErrors;
            badOption = true;
            continue;
        }
        OBQOption* entry = findOption(*this, letter);
        if (!entry) continue;
        given[size_t(entry - options.data())] = true;
        if (entry->TakesValue()) applyCommandValue(*this, *entry, optarg ? optarg : "");
        else OBQOption_Apply(*this, entry, nullptr);
        if (entry->kind == OBQOptionKind::Server && optarg) wipeInlinePassword(*entry, optarg);
    }
    std::string longNames;  // the few options written out, told beside the letters
    for (const OBQOption& entry : options)
        if (entry.longName) longNames += (longNames.empty() ? "" : ", ") + entry.Name();
    for (const char* word : longWords) {
        Message(OBQ_ERROR, 0, "Unknown option %s: options are single letters%s%s", word,
                longNames.empty() ? "" : ", besides ", longNames.c_str());
        ++argumentErrors;
        badOption = true;
    }
    if (badOption) {
        Message(OBQ_ERROR, 0, "Valid options are: %s", validOptions(*this).c_str());
        Message(OBQ_ERROR, 0, "See %s%s--help for what each option does", programName, *programName ? " " : "");
    }
    // Defaults that name a file are read from it like a typed value.
    for (size_t i = 0; i < count; ++i)
        if (options[i].TakesValue() && !given[i] && namesAFile(options[i].text))
            applyCommandValue(*this, options[i], options[i].text);
    // Then a web request's form, for the options a form may set.
    if (getenv("REQUEST_URI")) {
        flags |= OBQPROG_CGI;
        Message(OBQ_NORMAL, 0, "Parsing and validating CGI arguments");
        // A POST body comes on standard input; where standard input is the program's data (an
        // inventory), reading a form from it would eat that data: such a request is refused.
        const char* method = getenv("REQUEST_METHOD");
        if (OBQCGI_StandardInputIsData() && method && strcasecmp(method, "POST") == 0) {
            Message(OBQ_ERROR, 0, "The web request is refused: a POST would be read from standard input, which holds "
                                  "the program's input; ask with GET");
            ++argumentErrors;
        }
        OBQCGIForm form = OBQCGI_ReadForm();
        // A field for an option that names a server, a file or a directory, or a pattern that names
        // a list file, would let the requester choose where the logon goes or which file is read
        // or written: it ends the request, and no field is applied. So does a value that is no
        // value of its option: too long, or holding a control character (a NUL cuts an id short).
        std::vector<std::pair<OBQOption*, std::string>> accepted;
        unsigned refused = 0;
        auto refuse = [&](OBQOption& entry) {
            entry.flags |= OBQOPT_ERROR;
            ++argumentErrors;
            ++refused;
        };
        for (OBQOption& entry : options) {
            char name[2] = {entry.letter, 0};
            // Where the program has the letter in both cases (-d and -D), each field sets only its
            // own option; elsewhere the field's name is matched ignoring case.
            const bool exactCase = findOption(*this, islower(static_cast<unsigned char>(entry.letter))
                                                         ? toupper(static_cast<unsigned char>(entry.letter))
                                                         : tolower(static_cast<unsigned char>(entry.letter))) != nullptr;
            for (const auto& [key, raw] : form) {
                if ((exactCase ? strcmp(key.c_str(), name) : strcasecmp(key.c_str(), name)) != 0) continue;
                if (raw.empty()) break;
                const std::string value = OBQCGI_UrlDecode(raw);
                if (raw.size() > kOBQFormValueMax || value.size() > kOBQFormValueMax) {
                    Message(OBQ_ERROR, 0, "CGI field '%s' is refused: its value is longer than %zu bytes", key.c_str(),
                            kOBQFormValueMax);
                    refuse(entry);
                    break;
                }
                if (std::any_of(value.begin(), value.end(), [](char c) {
                        const unsigned char u = static_cast<unsigned char>(c);
                        return u < 0x20 || u == 0x7F;
                    })) {
                    Message(OBQ_ERROR, 0, "CGI field '%s' is refused: its value holds a control character", key.c_str());
                    refuse(entry);
                    break;
                }
                if (entry.maxLength && std::any_of(value.begin(), value.end(), [](char c) {
                        return static_cast<unsigned char>(c) > 0x7E;
                    })) {
                    Message(OBQ_ERROR, 0, "CGI field '%s' is refused: option -%c takes printable characters only",
                            key.c_str(), entry.letter);
                    refuse(entry);
                    break;
                }
                if (entry.maxLength && value.size() > entry.maxLength) {
                    Message(OBQ_ERROR, 0, "CGI field '%s' is refused: option -%c takes at most %zu characters",
                            key.c_str(), entry.letter, entry.maxLength);
                    refuse(entry);
                    break;
                }
                if (!entry.formMaySet) {
                    Message(OBQ_ERROR, 0, "CGI field '%s' is refused: option -%c (%s) is taken from the command line only",
                            key.c_str(), entry.letter, entry.description);
                    entry.flags |= OBQOPT_ERROR;
                    ++argumentErrors;
                    ++refused;
                } else if (OBQCGI_UrlDecode(raw).find("*LIST:") != std::string::npos) {
                    // A pattern list names the file its patterns are read from.
                    Message(OBQ_ERROR, 0, "CGI field '%s' is refused: a pattern list file (*LIST:) is named on the command line only",
                            key.c_str());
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

    for (OBQOption& entry : options) {
        if (!(entry.flags & OBQOPT_REQUIRED)) continue;
        if (!entry.TakesValue() || entry.text.empty()) {
            Message(OBQ_ERROR, 0, "Value for argument -%c is blank and a value is required", entry.letter);
            entry.flags |= OBQOPT_ERROR;
            ++argumentErrors;
        }
    }

    Message(OBQ_NORMAL, 2, "Program Options:");
    for (const OBQOption& entry : options) {
        const char* shown;
        if (entry.flags & OBQOPT_HIDDEN) shown = "<VALUE HIDDEN>";
        else if (entry.TakesValue()) shown = entry.text.c_str();
        else shown = (entry.flags & OBQOPT_GIVEN) ? "true" : "false";
        const std::string name = entry.longName ? entry.Name() : std::string(1, entry.letter);
        Message((entry.flags & OBQOPT_ERROR) ? OBQ_ERROR : OBQ_NORMAL, 2, "\t(%s) %s=%s", name.c_str(),
                entry.description, shown);
    }
    Message(argumentErrors ? OBQ_ERROR : OBQ_NORMAL, 0, "Arguments parsed and validated with %u errors",
            argumentErrors);
    return 1;
}
