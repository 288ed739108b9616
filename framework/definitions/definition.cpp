/*
 * Reads definition files statement by statement and runs each statement as a call to a registered
 * directive. Directives live in functions, kept sorted by name so Find can binary-search; Init
 * registers the general ones and Register adds more from a spec table. ParseFile joins lines up to
 * an unquoted ';', refuses unpaired brackets, substitutes variables, records substituted secret
 * values so Log masks them, tokenizes, and hands the words to Dispatch. Dispatch finds the
 * directive, checks the argument count and each argument, then calls its handler. The first
 * failing statement ends the file, with the error sent to Log and to errorCallback.
 */
#include "definitions/definition.h"
#include "definitions/secret_mask.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "reports/report.h"
#include "runtime/file.h"
#include "runtime/program.h"
#include "text/fuzzy.h"

namespace {

// Every byte up to 32 counts, so tab, carriage return and newline are trimmed like spaces; bytes
// above 127 do not count, as the cast is unsigned.
bool IsSpace(char c) { return static_cast<unsigned char>(c) <= ' '; }

// Removes characters up to space from both ends of text, in place.
void TrimInPlace(char* text) {
    // end is measured from start, so a line of only spaces gives end == start and leaves an empty
    // string; memmove is used because source and target overlap.
    size_t start = 0;
    while (text[start] != '\0' && IsSpace(text[start])) ++start;
    size_t end = strlen(text + start) + start;
    while (end > start && IsSpace(text[end - 1])) --end;
    memmove(text, text + start, end - start);
    text[end - start] = '\0';
}

// Only the first kOBQNameWidth characters count, for sorting and lookup alike, so names that agree
// that far are treated as the same name.
int CompareNames(const char* a, const char* b) { return strncmp(a, b, kOBQNameWidth); }

// An optional sign followed by at least one digit, and nothing else.
bool IsDecimalInteger(const char* text) {
    // Examples: "+12" and "-7" pass; "", "-", "12a" and " 5" fail. The value's size is not checked
    // here; ValidateArgument compares it as a long long.
    const char* p = text;
    if (*p == '+' || *p == '-') ++p;
    if (!isdigit(static_cast<unsigned char>(*p))) return false;
    while (isdigit(static_cast<unsigned char>(*p))) ++p;
    return *p == '\0';
}

// What the parser notes of the statement it assembles, to tell a mistake in its shape.
struct StatementShape {
    struct Piece {
        uint32_t line;
        std::string firstWord;  // upper-cased; empty when the line begins inside quotes
    };
    uint32_t firstLine = 0;
    unsigned open = 0;        // "(" not yet closed, outside quotes
    bool strayClose = false;  // a ")" that closes nothing
    // Line numbers start at 1, so 0 in quoteOpened, spanFrom or spanTo means not set yet.
    uint32_t quoteOpened = 0;            // line of the '"' that opened the quoted text now open
    uint32_t spanFrom = 0, spanTo = 0;   // the first quoted text that ran over a line end
    std::vector<Piece> pieces;
};

// The word a line begins with, as the tokenizer would read it: up to a separator, upper-cased.
std::string FirstWord(const char* text) {
    // Stops at Tokenize's separators, at tab (which Tokenize turns into a space) and at '#', so
    // the word can be passed to Find as Tokenize would pass it.
    std::string word;
    for (const char* p = text; *p && !strchr(" \t(),;\"#", *p); ++p)
        word += static_cast<char>(toupper(static_cast<unsigned char>(*p)));
    return word;
}

// Keeps a strtoll result printable with %d in the error texts: 5000000000 is shown as 2147483647.
int32_t ClampToInt32(long long value) {
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

}  // namespace

const char* OBQSyntax_TypeName(uint32_t type) {
    switch (type) {
        case OBQARG_INTEGER: return "INTEGER";
        case OBQARG_STRING: return "STRING";
        case OBQARG_BOOL: return "BOOL";
        default: return "UNDEFINED";
    }
}

// Destroy comes first so a used definition can be set up again; afterwards functions holds only
// the general directives and no secret values remain.
void OBQDefinition::Init(OBQProgram* logTarget) {
    Destroy();
    depth = 0;
    owner = nullptr;
    line = 0;
    errorCallback = nullptr;
    substitutions.clear();
    secrets = OBQSecretValues();
    log = logTarget;
    variables.Init();
    Register(OBQDefinition_GeneralDirectives());
}

void OBQDefinition::Destroy() {
    functions.clear();
    variables.Destroy();
}

// Without recorded secrets the arguments go straight to the log. Otherwise the message is
// formatted here, first on a va_copy to measure it and then for real, so that Mask can hide every
// secret value before the text is logged.
void OBQDefinition::Log(int severity, const char* format, ...) const {
    if (!log) return;
    va_list args;
    va_start(args, format);
    if (secrets.empty()) {
        log->VMessage(severity, 0, format, args);
        va_end(args);
        return;
    }
    va_list measure;
    va_copy(measure, args);
    const int length = vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    // The size plus one gives vsnprintf room for its terminating zero, so all length characters
    // are kept.
    if (length > 0) vsnprintf(&text[0], text.size() + 1, format, args);
    va_end(args);
    // The masked text goes in as a %s argument, so a '%' inside it is not read as a format.
    log->Message(severity, 0, "%s", secrets.Mask(std::move(text)).c_str());
}

const char* OBQDefinition::ErrorText(int code) {
    switch (code) {
        case OBQDEF_OK: return "OK";
        case OBQDEF_BAD_COUNT: return "Invalid Argument Count";
        case OBQDEF_BAD_FUNCTION: return "Invalid Function";
        case OBQDEF_BAD_ARGUMENT: return "Invalid Argument";
        // Codes not listed here read as an invalid argument when negative and as mutually
        // exclusive arguments when positive.
        default: return code < 0 ? "Invalid Argument" : "Mutually Exclusing Arguments";
    }
}

OBQSyntaxFunction* OBQDefinition::AddFunction(const char* name, const char* description, unsigned argumentCount,
                                              OBQSyntaxHandler handler) {
    // Returns null once kOBQMaxFunctions are held; Register counts that as an incomplete table.
    if (functions.size() >= kOBQMaxFunctions) return nullptr;
    auto function = std::make_unique<OBQSyntaxFunction>();
    strncpy(function->name, name ? name : "", kOBQNameWidth);
    // Names are upper-cased because Tokenize upper-cases unquoted words and CompareNames is
    // case-sensitive.
    for (char* p = function->name; *p; ++p) *p = static_cast<char>(toupper(static_cast<unsigned char>(*p)));
    function->description.assign(description ? description : "", 0,
                                 strnlen(description ? description : "", kOBQDescriptionWidth));
    // A count above kOBQMaxArguments is cut down to it, and Dispatch then expects exactly that
    // many arguments.
    function->argumentCount = static_cast<uint8_t>(std::min(argumentCount, kOBQMaxArguments));
    function->handler = std::move(handler);
    OBQSyntaxFunction* added = function.get();
    functions.push_back(std::move(function));
    // Re-sorting after every addition keeps Find's binary search valid; stable_sort keeps a
    // duplicate name behind the earlier one, so Find returns the first registered.
    std::stable_sort(functions.begin(), functions.end(),
                     [](const auto& a, const auto& b) { return CompareNames(a->name, b->name) < 0; });
    return added;
}

OBQSyntaxArgument* OBQDefinition::AddArgument(OBQSyntaxFunction* function, unsigned index, const char* description,
                                              uint32_t type, int32_t minimumLength, int32_t maximumLength) {
    // Gives null for a missing function or for an index at or past kOBQMaxArguments.
    if (!function || index >= kOBQMaxArguments) return nullptr;
    auto& slot = function->arguments[index];
    // A filled slot is reused, so adding the same index again overwrites its settings.
    if (!slot) slot = std::make_unique<OBQSyntaxArgument>();
    OBQSyntaxArgument& argument = *slot;
    argument.number = index + 1;
    argument.description.assign(description ? description : "", 0,
                                strnlen(description ? description : "", kOBQDescriptionWidth));
    argument.type = type;
    argument.minimumLength = minimumLength;
    argument.maximumLength = maximumLength;
    // The value range is reset to all of int32 on every call; Register sets the real limits
    // afterwards.
    argument.minimumValue = INT32_MIN;
    argument.maximumValue = INT32_MAX;
    // Zero means no length was given. An INTEGER then takes 1 to 11 characters, 11 being the
    // length of -2147483648; a BOOL always takes 1 to 5, from "0" to "FALSE".
    if (type == OBQARG_INTEGER) {
        if (argument.minimumLength == 0) argument.minimumLength = 1;
        if (argument.maximumLength == 0) argument.maximumLength = 11;
    } else if (type == OBQARG_BOOL) {
        argument.minimumLength = 1;
        argument.maximumLength = 5;
    }
    return &argument;
}

int OBQDefinition::Register(const std::vector<OBQDirectiveSpec>& table) {
    // Rows and arguments that cannot be added are skipped rather than ending the loop: the result
    // is 0 if anything was dropped, else 1.
    int complete = 1;
    for (const OBQDirectiveSpec& row : table) {
        OBQSyntaxFunction* function =
            AddFunction(row.name, row.description, static_cast<unsigned>(row.arguments.size()), row.handler);
        if (!function) {
            complete = 0;
            continue;
        }
        function->synopsis = row.synopsis ? row.synopsis : "";
        function->usage = row.usage ? row.usage : "";
        for (size_t i = 0; i < row.arguments.size(); ++i) {
            const OBQArgumentSpec& spec = row.arguments[i];
            OBQSyntaxArgument* argument = AddArgument(function, static_cast<unsigned>(i), spec.description, spec.type,
                                                      spec.minimumLength, spec.maximumLength);
            if (!argument) {
                complete = 0;
                continue;
            }
            argument->minimumValue = spec.minimumValue;
            argument->maximumValue = spec.maximumValue;
        }
    }
    return complete;
}

OBQSyntaxFunction* OBQDefinition::Find(const char* name) const {
    // lower_bound lands on the first of equal names, and the second test turns a near miss into
    // null. name must already be upper-cased.
    auto found = std::lower_bound(functions.begin(), functions.end(), name,
                                  [](const auto& function, const char* key) { return CompareNames(function->name, key) < 0; });
    if (found == functions.end() || CompareNames((*found)->name, name) != 0) return nullptr;
    return found->get();
}

// Splits text in place: separators become NUL and vector points into text, which must outlive the
// tokens. A word is stored only when a separator follows it, which the ';' that ParseFile leaves
// at a statement's end provides. Example: SET(A, "x y"); gives SET, A and x y, with the quotes
// dropped and the quoted text kept as one word in its own case.
int OBQDefinition::Tokenize(char* text, int maximum, char** vector) {
    for (int i = 0; i < maximum; ++i) vector[i] = nullptr;
    int count = 0;
    bool quoted = false;
    char* start = text;
    for (char* p = text; *p != '\0'; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        // Tabs, line ends and bytes above '~' become spaces before anything else, so outside
        // quotes they separate words.
        if (c < ' ' || c > '~') *p = static_cast<char>(c = ' ');
        bool separator = false;
        if (c == '"') {
            // A quote both toggles quoting and ends the current word, so "ab"cd gives two words.
            quoted = !quoted;
            separator = true;
        } else if (c == '`') {
            *p = '"';  // the way to write a double quote into an argument
        } else if (!quoted && (c == ' ' || c == '(' || c == ')' || c == ',' || c == ';')) {
            separator = true;
        } else if (!quoted) {
            *p = static_cast<char>(toupper(c));
        }
        if (!separator) continue;
        *p = '\0';
        if (*start != '\0') {
            vector[count++] = start;
            // Reaching maximum returns -1 at once, so a successful call returns at most maximum -
            // 1 words.
            if (count >= maximum) return -1;
        }
        start = p + 1;
    }
    return count;
}

void OBQDefinition::LogArgumentDetails(OBQProgram* target, const OBQSyntaxArgument& argument) const {
    if (!target) return;
    target->Message(OBQ_NORMAL, 0, "\t\t Argument(%u)", argument.number);
    target->Message(OBQ_NORMAL, 0, "\t\t Description(%s)", argument.description.c_str());
    target->Message(OBQ_NORMAL, 0, "\t\t Max Length(%d)", argument.maximumLength);
    target->Message(OBQ_NORMAL, 0, "\t\t Min Length(%d)", argument.minimumLength);
    target->Message(OBQ_NORMAL, 0, "\t\t Verification Type(%s)", OBQSyntax_TypeName(argument.type));
    if (argument.type == OBQARG_INTEGER) {
        target->Message(OBQ_NORMAL, 0, "\t\t Min Value(%d)", argument.minimumValue);
        target->Message(OBQ_NORMAL, 0, "\t\t Max Value(%d)", argument.maximumValue);
    }
}

// Checks length first, then type. An INTEGER is compared as a long long, so 99999999999 (11
// characters, within the length limit) fails the range check instead of wrapping into int32.
int OBQDefinition::ValidateArgument(const OBQSyntaxArgument& argument, const char* text) const {
    const size_t length = strlen(text);
    if (static_cast<long long>(length) < argument.minimumLength) {
        Log(OBQ_ERROR, "Invalid argument: Length of %u is less than the minimum of %u", unsigned(length),
            unsigned(argument.minimumLength));
        return OBQDEF_BAD_ARGUMENT;
    }
    if (static_cast<long long>(length) > argument.maximumLength) {
        Log(OBQ_ERROR, "Invalid argument: Length of %u is greater than the maximum of %u", unsigned(length),
            unsigned(argument.maximumLength));
        return OBQDEF_BAD_ARGUMENT;
    }
    if (argument.type == OBQARG_INTEGER) {
        if (!IsDecimalInteger(text)) {
            Log(OBQ_ERROR, "Invalid argument: Must be type INTEGER (%s)", text);
            return OBQDEF_BAD_ARGUMENT;
        }
        errno = 0;
        const long long value = strtoll(text, nullptr, 10);
        if (value < argument.minimumValue) {
            Log(OBQ_ERROR, "Invalid argument: value is %d and must be greater than %d", ClampToInt32(value),
                argument.minimumValue);
            return OBQDEF_BAD_ARGUMENT;
        }
        if (value > argument.maximumValue) {
            Log(OBQ_ERROR, "Invalid argument: value is %d and must be less than %d", ClampToInt32(value),
                argument.maximumValue);
            return OBQDEF_BAD_ARGUMENT;
        }
    } else if (argument.type == OBQARG_BOOL) {
        static const char* const accepted[] = {"1", "0", "TRUE", "FALSE", "YES", "NO"};
        bool ok = false;
        // Matching ignores case, so yes and True pass as well.
        for (const char* word : accepted) ok = ok || strcasecmp(text, word) == 0;
        if (!ok) {
            Log(OBQ_ERROR, "Invalid argument: value is %s and must be a boolean value (1|0|TRUE|FALSE)", text);
            return OBQDEF_BAD_ARGUMENT;
        }
    }
    return OBQDEF_OK;
}

int OBQDefinition::Dispatch(unsigned count, char** vector) {
    // vector[0] is the directive name; the entries after it are its arguments.
    if (count == 0) return OBQDEF_BAD_COUNT;
    const char* name = vector[0];
    OBQSyntaxFunction* function = Find(name);
    if (!function) {
        if (log) {
            // The closest registered name: the best fuzzy score above 0, the first of equals.
            const OBQSyntaxFunction* suggestion = nullptr;
            int best = 0;
            const size_t wanted = strlen(name);
            for (const auto& candidate : functions) {
                int score;
                // An empty name scores 100 against every candidate, so the first function in
                // sorted order is suggested.
                if (wanted == 0) {
                    score = 100;
                } else if (strnlen(candidate->name, kOBQNameWidth) < wanted) {
                    continue;
                } else {
                    score = OBQFuzzy_Score(name, candidate->name);
                }
                if (score > best) {
                    best = score;
                    suggestion = candidate.get();
                }
            }
            if (suggestion)
                Log(OBQ_ERROR, "Invalid function requested: %s. Did you mean %.*s?", name, int(kOBQNameWidth),
                    suggestion->name);
            else
                Log(OBQ_ERROR, "Invalid function requested: %s", name);
        }
        return OBQDEF_BAD_FUNCTION;
    }
    // count includes the name, hence the minus one.
    if (count - 1 != function->argumentCount) {
        if (log) {
            Log(OBQ_ERROR, "Invalid argument count for %s. Got %u, expected %u.", name, count - 1,
                unsigned(function->argumentCount));
            // Arguments are shown after substitution: a connection string may carry a password.
            for (unsigned i = 1; i < count; ++i)
                Log(OBQ_ERROR, " -----> Arg(%2.2u) is (%s)", i, OBQMaskSecrets(vector[i]).c_str());
        }
        return OBQDEF_BAD_COUNT;
    }
    // Only slots that hold an argument description are checked; an empty slot lets any text
    // through.
    for (unsigned i = 1; i < count && i <= kOBQMaxArguments; ++i) {
        const OBQSyntaxArgument* argument = function->arguments[i - 1].get();
        if (!argument) continue;
        const int result = ValidateArgument(*argument, vector[i]);
        if (result == OBQDEF_OK) continue;
        Log(OBQ_NORMAL, "\t Expected Argumenet Details");
        LogArgumentDetails(log, *argument);
        Log(OBQ_ERROR, "Error with argument %u of function(%s) (see previous message)", i, name);
        return result;
    }
    // A directive without a handler accepts its statement and does nothing.
    return function->handler ? function->handler(*this, count, vector) : OBQDEF_OK;
}

void OBQDefinition::ReportError(uint32_t atLine, const char* text) {
    if (errorCallback) errorCallback(*this, atLine, text);
}

int OBQDefinition::ParseFile(const char* path) {
    // depth goes up on entry and every return below takes it down again, so nested calls see their
    // true level.
    ++depth;
    if (depth > kMaxDepth) {
        ReportError(0, "Embed nesting level has exceeded 10 (loop safeguard)");
        Log(OBQ_EVENT, "Embed nesting level has exceeded 10 (loop safeguard)");
        --depth;
        return 0;
    }
    // Only the outermost call checks the variables file; nested calls use the same variables.
    if (depth == 1 && variables.readError != 0) {
        // Every $NAME of the definition would be taken as undefined.
        const char* variableFile = getenv("ZEPHVARFILE");
        Log(OBQ_ERROR, "Failed to read the variables file %s (ZEPHVARFILE): %s", variableFile ? variableFile : "",
            strerror(variables.readError));
        --depth;
        return 0;
    }
    OBQFile file;
    file.owner = log;
    FILE* stream = OBQFile_Open(&file, path, "r", "Configuration File");
    if (!stream) {
        const int error = errno;
        // The open error names no file: say which one could not be read.
        Log(OBQ_ERROR, "\t Definition file %s cannot be read: %s", path ? path : "", strerror(error));
        if (errorCallback) {
            char text[512];
            snprintf(text, sizeof text, "Failed to open config file: %s", strerror(error));
            ReportError(0, text);
        }
        --depth;
        return 0;
    }

    // statement gathers the lines of one statement; output receives it after substitution and is
    // what Tokenize cuts up.
    char statement[kStatementSize] = {};
    char output[kStatementSize];
    char* tokens[kMaxTokens];
    size_t position = 0;   // where the next line of the statement goes
    bool quoted = false;   // carries over from line to line
    int result = 1;
    int readError = 0;     // a read that failed: the file did not end there
    StatementShape shape;  // where the statement began, its brackets and its lines
    for (;;) {
        char* piece = statement + position;
        const size_t room = kStatementSize - position;
        bool complete = false;
        // With fewer than two bytes left fgets cannot read anything, so complete stays false and
        // the statement is reported as too long below.
        if (room >= 2) {
            errno = 0;
            if (!fgets(piece, static_cast<int>(room), stream)) {
                if (ferror(stream)) readError = errno ? errno : EIO;
                break;  // end of the file, or a read error told below
            }
            const size_t pieceLength = strlen(piece);
            // A last line without a line end counts as complete when the stream is at its end.
            complete = (pieceLength > 0 && piece[pieceLength - 1] == '\n') || feof(stream);
            if (!complete) {
                // The line filled the room left; it still fits when only its line end is left.
                const int next = getc(stream);
                // Example: with 10 bytes left, a 9-character line fills the piece; if the next
                // character is the line end, it is consumed and the line stands complete.
                if (next == '\n' || next == EOF) complete = true;
                else ungetc(next, stream);
            }
        }
        // Tested on the start of the buffer, so !EOF stops the file only as the first text of a
        // statement, and only when it is not indented.
        if (strncmp(statement, "!EOF", 4) == 0) {
            Log(OBQ_EVENT, "End of File Statement found at (Line %u)", line);
            break;
        }
        ++line;
        if (!complete) {
            // The statement has filled the buffer: ending here beats reading it in pieces.
            Log(OBQ_ERROR, "Config File Error: Statement longer than %u characters (Line %u)",
                unsigned(kStatementSize - 1), line);
            ReportError(line, "Statement too long");
            result = 0;
            break;
        }
        TrimInPlace(piece);
        // Clearing the piece drops a blank or comment line from the buffer, so a statement
        // continues across it unchanged.
        if (piece[0] == '\0' || piece[0] == '#') {
            *piece = '\0';
            continue;
        }
        // The first non-blank line of a statement starts a fresh shape that remembers that line as
        // firstLine.
        if (position == 0) shape = StatementShape{line};
        shape.pieces.push_back({line, quoted ? std::string() : FirstWord(piece)});
        // A line that begins inside quotes records where that quote opened, once per statement.
        if (quoted && shape.spanFrom == 0) shape.spanFrom = shape.quoteOpened;
        bool ended = false;
        // Each character of the new line updates quoting and bracket depth; '#' and ';' outside
        // quotes cut the line.
        for (char* p = piece; *p != '\0'; ++p) {
            if (*p == '"') {
                quoted = !quoted;
                if (quoted) shape.quoteOpened = line;
                else if (shape.spanFrom != 0 && shape.spanTo == 0) shape.spanTo = line;
            } else if (!quoted && *p == '#') {
                *p = '\0';  // the rest of the line is a comment
                break;
            } else if (!quoted && *p == ';') {
                const char* rest = p + 1;
                while (*rest != '\0' && IsSpace(*rest)) ++rest;
                if (*rest != '\0' && *rest != '#' && *rest != ';')
                    Log(OBQ_WARNING, "Text after ';' is not read (Line %u): write one statement per line", line);
                // The ';' itself stays, so Tokenize gets a separator after the statement's last
                // word.
                p[1] = '\0';
                ended = true;
                break;
            } else if (!quoted && *p == '(') {
                ++shape.open;
            } else if (!quoted && *p == ')') {
                if (shape.open == 0) shape.strayClose = true;
                else --shape.open;
            }
        }
        TrimInPlace(statement);
        if (!ended) {
            // Lines join with nothing between them: "SET A" followed by "B;" becomes "SET AB;", so
            // a line break alone does not separate words.
            position = strlen(statement);  // the next line continues the statement directly
            continue;
        }
        // The tokenizer takes brackets for separators, so a statement whose brackets do not pair
        // would run as if they did: refuse it, it is not what its writer meant.
        if (shape.strayClose || shape.open > 0) {
            if (shape.strayClose) {
                Log(OBQ_ERROR, "Config File Error: ')' without '(' (Line %u)", shape.firstLine);
                Log(OBQ_ERROR, "\t Remove the ')' or add the '(' it closes");
            } else {
                Log(OBQ_ERROR, "Config File Error: Unclosed '(' (Line %u)", shape.firstLine);
                Log(OBQ_ERROR, "\t Add its ')' before the ';' that ends the statement (Line %u)", line);
            }
            ReportError(shape.firstLine, "Syntax Error");
            result = 0;
            break;
        }
        // Cleared per statement, so only this statement's substitutions are scanned for secrets;
        // secrets themselves accumulate until Init.
        substitutions.clear();
        // statement stays as written; only output carries the substituted values.
        variables.Substitute(statement, output, sizeof output, false, &substitutions);
        for (const OBQSubstitution& made : substitutions) {
            if (!OBQSecret_IsSecretName(made.name)) continue;
            // Also as the tokenizer may pass it on outside quotes: upper-cased, unprintables spaces.
            std::string tokenized = made.value;
            for (char& c : tokenized) {
                const unsigned char u = static_cast<unsigned char>(c);
                c = u < ' ' || u > '~' ? ' ' : static_cast<char>(toupper(u));
            }
            // Both forms are kept, so a secret is masked whether a message shows it as given or as
            // the tokenizer passed it on.
            secrets.Add(made.value);
            secrets.Add(tokenized);
        }
        // A line of the statement that begins with a directive's name is most likely a statement
        // of its own whose predecessor lost its ";".
        const auto tellMissingSemicolon = [&] {
            // An open quote that ran over a line end explains the failure better than a missing
            // ';', so it is reported alone.
            if (shape.spanFrom != 0 && shape.spanTo != 0) {
                // A quote left open swallows the statements after it up to the next '"'.
                Log(OBQ_ERROR,
                    "\t The '\"' opened on line %u closes only on line %u: line %u seems to lack its closing '\"'",
                    shape.spanFrom, shape.spanTo, shape.spanFrom);
                return;
            }
            // Starts at the second piece, since a statement's first line normally begins with its
            // directive; only the first suspect line is reported.
            for (size_t i = 1; i < shape.pieces.size(); ++i) {
                const auto& piece = shape.pieces[i];
                if (piece.firstWord.empty() || !Find(piece.firstWord.c_str())) continue;
                Log(OBQ_ERROR, "\t Line %u seems to lack its ';': line %u begins another statement (%s)",
                    shape.pieces[i - 1].line, piece.line, piece.firstWord.c_str());
                return;
            }
        };
        // Tokenize cuts output in place, so the tokens point into output and stay valid through
        // Dispatch.
        const int count = Tokenize(output, kMaxTokens, tokens);
        if (count < 0) {
            // No directive takes that many arguments; dropping the statement would lose it unseen.
            Log(OBQ_ERROR, "Config File Error: More than %d words in one statement (Line %u)", kMaxTokens - 1, line);
            tellMissingSemicolon();
            ReportError(line, "Too many words");
            result = 0;
            break;
        }
        // A failing statement ends the whole file, and the statements after it are not run.
        const int code = Dispatch(static_cast<unsigned>(count), tokens);
        if (code != OBQDEF_OK) {
            ReportError(line, ErrorText(code));
            Log(OBQ_ERROR, "Config File Error: %s (Line %u)", ErrorText(code), line);
            tellMissingSemicolon();
            result = 0;
            break;
        }
        // Only a successful statement resets the buffer; shape is reset when the next statement's
        // first line is read.
        position = 0;
        statement[0] = '\0';
    }
    // A statement left open is reported only when nothing failed before and the file was read to
    // its end. An open quote is named first, then an open bracket, then the missing ';'.
    if (result == 1 && !readError && position > 0) {
        // The file ended inside a statement: what it says would be lost without a word.
        if (quoted) {
            Log(OBQ_ERROR, "Config File Error: Unclosed '\"' (Line %u)", shape.firstLine);
            Log(OBQ_ERROR, "\t The file ended inside the quoted text opened on line %u: add its closing '\"' "
                           "(write ` for a '\"' inside it)",
                shape.quoteOpened);
        } else if (shape.open > 0) {
            Log(OBQ_ERROR, "Config File Error: Unclosed '(' (Line %u)", shape.firstLine);
            Log(OBQ_ERROR, "\t Add its ')' and end the statement with ';'");
        } else {
            Log(OBQ_ERROR, "Config File Error: Statement without ';' at the end of the file (Line %u)",
                shape.firstLine);
            Log(OBQ_ERROR, "\t End the statement with ';'");
        }
        ReportError(shape.firstLine, "Syntax Error");
        result = 0;
    }
    // A read error fails the file even though the statements before it have already run.
    if (readError) {
        Log(OBQ_ERROR, "Error reading file: %s", strerror(readError));
        if (errorCallback) {
            char text[512];
            snprintf(text, sizeof text, "Failed to read config file: %s", strerror(readError));
            ReportError(line, text);
        }
        result = 0;
    }
    OBQFile_Close(&file);
    // Closing and the depth decrement happen on every path that got past the open.
    --depth;
    return result;
}

// When report is given, it gets ten columns: one row per function fills the first three, then one
// row per argument leaves those blank, and the value limits stay blank unless the type is INTEGER.
// listLog, when given, gets the same details as messages. Always returns 1.
int OBQDefinition::SyntaxList(OBQProgram* listLog, OBQReport* report) {
    if (report) {
        report->columns.clear();
        report->columnCount = 0;
        report->width = 1;
        report->hiddenWidth = 0;
        const char* titles[] = {"Function",   "Description", "Args", "#",         "Description",
                                "Min Length", "Max Length",  "Type", "Min Value", "Max Value"};
        const unsigned widths[] = {40, 80, 4, 2, 80, 10, 10, 10, 10, 10};
        for (size_t i = 0; i < 10; ++i) report->AddColumn(widths[i], titles[i], 0);
        report->Header(nullptr, "Syntax List", "%s", "");
        // Functions appear in their sorted name order, as Find keeps them.
        for (const auto& function : functions) {
            report->Row("%.*s|%.*s|%u", int(kOBQNameWidth), function->name, int(kOBQDescriptionWidth),
                        function->description.c_str(), unsigned(function->argumentCount));
            for (const auto& argument : function->arguments) {
                if (!argument) continue;
                if (argument->type == OBQARG_INTEGER)
                    report->Row(" | | |%u|%.*s|%u|%u|%s|%d|%d", argument->number, int(kOBQDescriptionWidth),
                                argument->description.c_str(), unsigned(argument->minimumLength),
                                unsigned(argument->maximumLength), OBQSyntax_TypeName(argument->type),
                                argument->minimumValue, argument->maximumValue);
                else
                    report->Row(" | | |%u|%.*s|%u|%u|%s| |", argument->number, int(kOBQDescriptionWidth),
                                argument->description.c_str(), unsigned(argument->minimumLength),
                                unsigned(argument->maximumLength), OBQSyntax_TypeName(argument->type));
            }
        }
        report->EndSection();
    }
    if (listLog) {
        for (const auto& function : functions) {
            listLog->Message(OBQ_NORMAL, 0, "Function(%s)", function->name);
            listLog->Message(OBQ_NORMAL, 0, "\t Description(%s)", function->description.c_str());
            listLog->Message(OBQ_NORMAL, 0, "\t Expected Argumenets(%u)", unsigned(function->argumentCount));
            for (const auto& argument : function->arguments)
                if (argument) LogArgumentDetails(listLog, *argument);
        }
    }
    return 1;
}
