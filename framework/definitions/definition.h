// OBQDefinition: the parser of definition files. It reads statements ("NAME(arg, ...);", one
// or more lines each), substitutes variables, tokenizes, checks every statement against the
// registered directive and runs the directive's handler. Engines register their own directives
// next to the six general ones (SETVAR, SETVAR2DATE, EMBED, CONDITIONALEMBED, SETVAR2FILE,
// WRITEMSG) and reach their own record through `owner`.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "definitions/secret_mask.h"
#include "definitions/syntax.h"
#include "definitions/variables.h"

class OBQProgram;
class OBQReport;

class OBQDefinition {
public:
    static constexpr int kMaxDepth = 10;
    static constexpr size_t kStatementSize = 2048;  // 2047 characters and the terminator
    static constexpr int kMaxTokens = 20;            // a statement has at most 19 tokens

    OBQDefinition() = default;
    OBQDefinition(const OBQDefinition&) = delete;
    OBQDefinition& operator=(const OBQDefinition&) = delete;
    ~OBQDefinition() { Destroy(); }

    // Clears the context, stores the log, initialises the variables and registers the general
    // directives.
    void Init(OBQProgram* log);

    // --- operations -------------------------------------------------------------------------
    int SyntaxList(OBQProgram* listLog, OBQReport* report);
    void Destroy();
    // Splits text in place into at most maximum - 1 tokens; -1 when there are more.
    static int Tokenize(char* text, int maximum, char** vector);
    int Dispatch(unsigned count, char** vector);
    static const char* ErrorText(int code);
    // 1 when the file was read to its end (or "!EOF") without a failing statement.
    int ParseFile(const char* path);
    // Creates or updates the descriptor at index (0..31); nullptr above 31.
    static OBQSyntaxArgument* AddArgument(OBQSyntaxFunction* function, unsigned index, const char* description,
                                          uint32_t type, int32_t minimumLength, int32_t maximumLength);
    // Registers a directive (name upper-cased); nullptr when the table is full.
    OBQSyntaxFunction* AddFunction(const char* name, const char* description, unsigned argumentCount,
                                   OBQSyntaxHandler handler);

    // Registers every row of an engine's directive table; 0 when one could not be registered.
    int Register(const std::vector<OBQDirectiveSpec>& table);
    // The registered directive of that name (compared on 40 characters), or nullptr.
    OBQSyntaxFunction* Find(const char* name) const;
    // Message through the log, when there is one, with every known secret value hidden.
    void Log(int severity, const char* format, ...) const __attribute__((format(printf, 3, 4)));

    // --- data -------------------------------------------------------------------------------
    int depth = 0;
    void* owner = nullptr;        // the engine the handlers act on
    uint32_t line = 0;            // lines read over all files this context parsed
    std::vector<std::unique_ptr<OBQSyntaxFunction>> functions;  // sorted by name
    OBQProgram* log = nullptr;
    OBQVariables variables;
    // The $NAME and %NAME references the statement being run had replaced, for a handler that
    // must tell a value from outside from the definition's own text.
    std::vector<OBQSubstitution> substitutions;
    // Values never shown in the log: those of variables whose names say they are secrets, and
    // of the variables set from them.
    OBQSecretValues secrets;
    std::function<void(OBQDefinition& context, uint32_t line, const char* text)> errorCallback;

private:
    int ValidateArgument(const OBQSyntaxArgument& argument, const char* text) const;
    void LogArgumentDetails(OBQProgram* target, const OBQSyntaxArgument& argument) const;
    void ReportError(uint32_t atLine, const char* text);
};

// The general directives every context knows.
const std::vector<OBQDirectiveSpec>& OBQDefinition_GeneralDirectives();
