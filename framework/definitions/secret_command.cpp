/*
 * Moves the secret values substituted into a shell command out of its text and into environment
 * variables. OBQSecretCommand_Make keeps each substitution that is set and non-empty, and whose
 * name looks secret or whose value the secrets already hold, once per distinct value. It then
 * sorts these longest first and rewrites the command once per secret. On each pass QuotingOf reads
 * the current text so that Reference can quote the variable for the spot it replaces, and only
 * secrets actually found add a "NAME=value" entry.
 */
#include "definitions/secret_command.h"

#include <algorithm>
#include <cctype>

namespace {

bool IsShellName(const std::string& name) {
    // A shell name starts with a letter or '_', and every later character is a letter, digit or
    // '_'.
    if (name.empty() || !(isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_')) return false;
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

struct Secret {
    std::string value;
    std::string variable;
};

// The quoting in force at each byte of a shell command: 0 none, '\'' or '"'.
std::vector<char> QuotingOf(const std::string& command) {
    std::vector<char> quoting(command.size(), 0);
    char state = 0;
    for (size_t i = 0; i < command.size(); ++i) {
        const char c = command[i];
        quoting[i] = state;
        if (state == '\'') {
            if (c == '\'') state = 0;
        } else if (c == '\\' && i + 1 < command.size()) {
            // Skipping the escaped byte keeps an escaped quote from opening or closing a quote;
            // inside single quotes a backslash is literal, so that case is handled earlier.
            quoting[++i] = state;  // the escaped character keeps the quoting it stands in
        } else if (state == '"') {
            if (c == '"') state = 0;
        } else if (c == '\'' || c == '"') {
            state = c;
        }
    }
    return quoting;
}

// A reference to the variable that yields the value as the text it replaces did.
std::string Reference(const std::string& variable, char quoting) {
    if (quoting == '"') return "${" + variable + "}";
    // The reference closes the single quote, expands in double quotes and reopens, so 'a<secret>c'
    // becomes 'a'"${V}"'c'.
    if (quoting == '\'') return "'\"${" + variable + "}\"'";
    // The double quotes keep an unquoted expansion from being split or globbed.
    return "\"${" + variable + "}\"";
}

}  // namespace

OBQSecretCommand OBQSecretCommand_Make(const std::string& command, const std::vector<OBQSubstitution>& values,
                                       const OBQSecretValues& secrets) {
    std::vector<Secret> found;
    for (const OBQSubstitution& made : values) {
        if (!made.set || made.value.empty()) continue;
        if (!OBQSecret_IsSecretName(made.name) && !secrets.Holds(made.value)) continue;
        // A value met twice keeps the variable chosen for its first substitution.
        if (std::any_of(found.begin(), found.end(), [&](const Secret& s) { return s.value == made.value; })) continue;
        std::string variable = IsShellName(made.name) && made.sign == '$' ? made.name : std::string();
        found.push_back({made.value, variable});
    }
    OBQSecretCommand result;
    result.command = command;
    if (found.empty()) return result;
    // The longest first, so that a secret inside another is not taken out half.
    std::stable_sort(found.begin(), found.end(),
                     [](const Secret& a, const Secret& b) { return a.value.size() > b.value.size(); });
    for (size_t n = 0; n < found.size(); ++n) {
        Secret& secret = found[n];
        // Numbered by position after sorting, so the third-longest secret without a usable name
        // gets ZEPHSECRET_3.
        if (secret.variable.empty()) secret.variable = "ZEPHSECRET_" + std::to_string(n + 1);
        // Recomputed on every pass because earlier replacements inserted quotes and shifted
        // positions.
        const std::vector<char> quoting = QuotingOf(result.command);
        std::string replaced;
        size_t from = 0;
        bool used = false;
        for (size_t at = result.command.find(secret.value); at != std::string::npos;
             at = result.command.find(secret.value, from)) {
            replaced.append(result.command, from, at - from);
            replaced += Reference(secret.variable, quoting[at]);
            // The search resumes after the match, so occurrences are replaced without overlap.
            from = at + secret.value.size();
            used = true;
        }
        replaced.append(result.command, from, std::string::npos);
        result.command = replaced;
        // A secret that stood only inside a longer one already taken out is no longer found and
        // adds no entry.
        if (used) result.environment.push_back(secret.variable + "=" + secret.value);
    }
    return result;
}
