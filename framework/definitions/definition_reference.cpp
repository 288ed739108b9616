/*
 * Builds a Markdown reference of the directives registered in a definition context, and splices it
 * into an existing page. OBQDefinition_Reference walks the context's functions three times, in
 * their stored order: once for an index table, once for the general directives and once for the
 * rest. A directive counts as general when its name matches an upper-cased row of the general
 * directive table. Section renders each directive from its synopsis, description, usage and
 * argument descriptors. OBQDefinition_ReplaceReference then places the result between the page's
 * begin and end markers.
 */
#include "definitions/definition_reference.h"

#include <cctype>
#include <climits>
#include <cstring>
#include <set>
#include <vector>

#include "definitions/definition.h"

namespace {

std::string Name(const OBQSyntaxFunction& function) {
    // strnlen stops at kOBQNameWidth, so a name that fills the whole field with no terminator is
    // cut at that width.
    return std::string(function.name, strnlen(function.name, kOBQNameWidth));
}

// Markdown headings are linked in lower case.
std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return text;
}

// A table cell: a bar would end the cell.
std::string Cell(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '|' ? std::string("\\|") : std::string(1, c);
    return out;
}

// The arguments' short names, from the synopsis "a, b, c".
std::vector<std::string> ShortNames(const OBQSyntaxFunction& function) {
    std::vector<std::string> names;
    std::string name;
    // Spaces are dropped and each comma closes a name, so "a, b,c" gives a, b and c; two commas in
    // a row give an empty name.
    for (char c : function.synopsis) {
        if (c == ',') {
            names.push_back(name);
            name.clear();
        } else if (c != ' ') {
            name += c;
        }
    }
    if (!name.empty()) names.push_back(name);
    return names;
}

// "NAME(a, b);" from the short names, or the argument numbers when there are none.
std::string Statement(const OBQSyntaxFunction& function) {
    std::string names = function.synopsis;
    // With an empty synopsis and two arguments, this gives "NAME(arg1, arg2);". With no arguments
    // it gives "NAME();".
    if (names.empty() && function.argumentCount > 0) {
        for (unsigned i = 1; i <= function.argumentCount; ++i)
            names += (i > 1 ? ", " : "") + std::string("arg") + std::to_string(i);
    }
    return Name(function) + "(" + names + ");";
}

std::string Values(const OBQSyntaxArgument& argument) {
    if (argument.type == OBQARG_BOOL) return "1, 0, TRUE, FALSE, YES, NO";
    if (argument.type != OBQARG_INTEGER) return "";
    // INT32_MIN and INT32_MAX mark an open end. For example, a minimum of 1 with a maximum of
    // INT32_MAX gives "at least 1".
    const bool low = argument.minimumValue != INT32_MIN, high = argument.maximumValue != INT32_MAX;
    if (low && high) return std::to_string(argument.minimumValue) + " to " + std::to_string(argument.maximumValue);
    if (low) return "at least " + std::to_string(argument.minimumValue);
    if (high) return "at most " + std::to_string(argument.maximumValue);
    return "any";
}

void Section(std::string& out, const OBQSyntaxFunction& function) {
    out += "#### " + Name(function) + "\n\n";
    out += "    " + Statement(function) + "\n\n";
    out += "Syntax List: \"" + function.description + "\". ";
    out += function.argumentCount == 0 ? std::string("No arguments.")
                                       : std::to_string(function.argumentCount) +
                                             (function.argumentCount == 1 ? " argument." : " arguments.");
    out += "\n\n";
    if (function.argumentCount > 0) {
        const std::vector<std::string> names = ShortNames(function);
        out += "| # | Name | Description | Kind | Characters | Values |\n|---|---|---|---|---|---|\n";
        // Rows stop at kOBQMaxArguments even when argumentCount is larger. An argument with no
        // synopsis name gets an empty Name cell.
        for (unsigned i = 0; i < function.argumentCount && i < kOBQMaxArguments; ++i) {
            const std::string name = i < names.size() ? names[i] : std::string();
            const OBQSyntaxArgument* argument = function.arguments[i].get();
            // An index with no descriptor still gets a row, numbered from the loop position.
            if (!argument) {
                out += "| " + std::to_string(i + 1) + " | " + Cell(name) + " | (not checked) | | | |\n";
                continue;
            }
            // Here the row number comes from the descriptor's own number, not the loop index.
            out += "| " + std::to_string(argument->number) + " | " + Cell(name) + " | " +
                   Cell(argument->description) + " | " + OBQSyntax_TypeName(argument->type) + " | " +
                   std::to_string(argument->minimumLength) + "–" + std::to_string(argument->maximumLength) +
                   " | " + Values(*argument) + " |\n";
        }
        out += "\n";
    }
    if (!function.usage.empty()) out += function.usage + "\n\n";
}

}  // namespace

std::string OBQDefinition_Reference(const OBQDefinition& context) {
    // Names are upper-cased so they compare equal to the registered names, which Name reads as
    // stored.
    std::set<std::string> general;
    for (const OBQDirectiveSpec& row : OBQDefinition_GeneralDirectives()) {
        std::string name = row.name;
        for (char& c : name) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        general.insert(name);
    }
    std::string out;
    out += "### Index\n\n| Directive | Arguments | Kind |\n|---|---|---|\n";
    for (const auto& function : context.functions) {
        const std::string name = Name(*function);
        // The link target is the lower-cased name, matching the "####" heading that Section
        // writes.
        out += "| [" + name + "](#" + Lower(name) + ") | " + Cell(function->synopsis) + " | " +
               (general.count(name) ? "general" : "import") + " |\n";
    }
    out += "\n### General directives\n\nEvery definition file knows these.\n\n";
    for (const auto& function : context.functions)
        if (general.count(Name(*function))) Section(out, *function);
    out += "### Import directives\n\nThe import engine's own: what to read, where each field lies, how its value is "
           "cleaned and translated.\n\n";
    for (const auto& function : context.functions)
        if (!general.count(Name(*function))) Section(out, *function);
    // One line end at the end, before the closing marker.
    while (out.size() >= 2 && out[out.size() - 1] == '\n' && out[out.size() - 2] == '\n') out.pop_back();
    return out;
}

std::string OBQDefinition_ReplaceReference(const std::string& page, const std::string& reference) {
    // Gives an empty string when either marker is missing. The end marker is searched only after
    // the begin marker, and both markers stay in the result; only the text between them is
    // replaced.
    const size_t begin = page.find(kOBQReferenceBegin);
    if (begin == std::string::npos) return std::string();
    const size_t from = begin + strlen(kOBQReferenceBegin);
    const size_t end = page.find(kOBQReferenceEnd, from);
    if (end == std::string::npos) return std::string();
    return page.substr(0, from) + reference + page.substr(end);
}
