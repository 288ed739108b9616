/*
 * Renders a program's OBQManual in three forms: the --version line, the plain-text usage shown by
 * --help, and a roff manual page. The usage wraps the synopsis with Wrapped and each option with
 * Hanging at 79 columns. The roff page passes every piece of text through Roff so that
 * backslashes, minus signs and leading dots print literally. The version comes from
 * SPOOLMARK_VERSION, which is "0" when the build sets none.
 */
#include "runtime/manual.h"

#include <cctype>

#ifndef SPOOLMARK_VERSION
#define SPOOLMARK_VERSION "0"
#endif

namespace {

// Text as roff shows it literally: backslashes escaped, minus signs as minus signs, and a line
// that would begin with a control character protected.
std::string Roff(const std::string& text) {
    std::string out;
    bool lineStart = true;
    for (char c : text) {
        // A line starting with '.' or '\'' would be read as a roff request. The zero-width \& in
        // front prevents that, so ".5 inch" becomes "\&.5 inch".
        if (lineStart && (c == '.' || c == '\'')) out += "\\&";
        // \e is roff's printable backslash. A minus is written as \- so that it prints as a minus
        // sign rather than a hyphen.
        if (c == '\\') out += "\\e";
        else if (c == '-') out += "\\-";
        else out += c;
        lineStart = c == '\n';
    }
    return out;
}

std::string Upper(const std::string& text) {
    std::string out;
    // The cast to unsigned char keeps toupper defined for bytes above 127.
    for (char c : text) out += static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return out;
}

// "[-V volumefilter]" for the synopsis.
std::string SynopsisWord(const OBQManualOption& option) {
    // Names "-V" with argument "volumefilter" give "[-V volumefilter]"; without an argument the
    // result is "[-V]".
    return "[" + option.names + (option.argument.empty() ? "" : " " + option.argument) + "]";
}

// Words joined into lines of at most width columns, each line after the first indented.
std::string Wrapped(const std::vector<std::string>& words, size_t width, const std::string& indent) {
    std::string out, line;
    for (const std::string& word : words) {
        // A word joins the current line only if the line, a space and the word fit within width.
        // Otherwise the line is flushed and the next one starts at indent.
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            out += line + "\n";
            line = indent;
        }
        // No space is added after a bare indent, so a continuation line's first word starts right
        // at the indent column.
        if (!line.empty() && line != indent) line += ' ';
        line += word;
    }
    return out + line + "\n";
}

std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (char c : text) {
        // Only spaces and newlines split words; tabs stay inside words. Runs of separators produce
        // no empty words.
        if (c == ' ' || c == '\n') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(word);
    return words;
}

// "  -V volumefilter     text..." with the text wrapped at 79 columns and indented under itself.
std::string Hanging(const std::string& head, const std::string& text) {
    const size_t column = 23;
    std::string out, line;
    // A head of 23 characters or more gets a line of its own, and the text starts below it at
    // column 23. "  -V volumefilter" (17 characters) is instead padded with 6 spaces up to column
    // 23.
    if (head.size() + 1 > column) {
        out = head + "\n";
        line.assign(column, ' ');
    } else {
        line = head + std::string(column - head.size(), ' ');
    }
    // empty is true while the line holds only the head or padding, so the first word is added
    // without a leading space.
    bool empty = true;
    for (const std::string& word : Words(text)) {
        if (!empty && line.size() + 1 + word.size() > 79) {
            out += line + "\n";
            line.assign(column, ' ');
            empty = true;
        }
        if (!empty) line += ' ';
        line += word;
        empty = false;
    }
    return out + line + "\n";
}

}  // namespace

const char* OBQ_Version() { return SPOOLMARK_VERSION; }

// With no SPOOLMARK_VERSION, a program named x gives "x 0\n".
std::string OBQManual_VersionText(const OBQManual& manual) { return manual.name + " " + OBQ_Version() + "\n"; }

std::string OBQManual_Synopsis(const OBQManual& manual) {
    std::vector<std::string> synopsis = {"usage:", manual.name};
    for (const OBQManualOption& option : manual.options) synopsis.push_back(SynopsisWord(option));
    // What follows the options ("< inventory > report") is read as one piece.
    if (!manual.synopsis.empty()) synopsis.push_back(manual.synopsis);
    // Continuation lines are indented seven spaces, the width of "usage: ", so they start under
    // the program name.
    return Wrapped(synopsis, 79, "       ");
}

std::string OBQManual_Usage(const OBQManual& manual) {
    std::string out = OBQManual_Synopsis(manual);
    out += "\n" + Wrapped(Words(manual.summary), 79, "") + "\noptions:\n";
    for (const OBQManualOption& option : manual.options) {
        std::string text = option.meaning;
        // For example, a default of 5000 appends " (default: 5000)" to the meaning.
        if (!option.defaultValue.empty()) text += " (default: " + option.defaultValue + ")";
        out += Hanging("  " + option.names + (option.argument.empty() ? "" : " " + option.argument), text);
    }
    // --help and --version are listed after the manual's own options, without coming from
    // manual.options.
    out += Hanging("  --help", "this text");
    out += Hanging("  --version", "the program's name and version");
    out += "\nThe manual page " + manual.name + "(1) tells more.\n";
    return out;
}

std::string OBQManual_Roff(const OBQManual& manual) {
    std::string out;
    out += ".TH " + Upper(manual.name) + " 1 \"\" \"spoolmark " + OBQ_Version() + "\" \"User Commands\"\n";
    out += ".SH NAME\n" + Roff(manual.name) + " \\- " + Roff(manual.summary) + "\n";
    out += ".SH SYNOPSIS\n.B " + Roff(manual.name) + "\n";
    for (const OBQManualOption& option : manual.options) {
        out += "[\\fB" + Roff(option.names) + "\\fR";
        if (!option.argument.empty()) out += " \\fI" + Roff(option.argument) + "\\fR";
        out += "]\n";
    }
    if (!manual.synopsis.empty()) out += Roff(manual.synopsis) + "\n";
    out += ".br\n.B " + Roff(manual.name) + "\n\\fB\\-\\-help\\fR | \\fB\\-\\-version\\fR\n";
    out += ".SH DESCRIPTION\n";
    bool first = true;
    for (const std::string& paragraph : manual.description) {
        // .PP goes between paragraphs only, because .SH already starts the first one.
        if (!first) out += ".PP\n";
        out += Roff(paragraph) + "\n";
        first = false;
    }
    out += ".SH OPTIONS\n";
    for (const OBQManualOption& option : manual.options) {
        out += ".TP\n\\fB" + Roff(option.names) + "\\fR";
        if (!option.argument.empty()) out += " \\fI" + Roff(option.argument) + "\\fR";
        out += "\n" + Roff(option.meaning);
        // A full stop is added to a meaning that lacks one, so that "Default:" reads as a new
        // sentence. An empty meaning gets no full stop.
        if (!option.meaning.empty() && option.meaning.back() != '.') out += ".";
        if (!option.defaultValue.empty()) out += " Default: \\fB" + Roff(option.defaultValue) + "\\fR.";
        out += "\n";
    }
    out += ".TP\n\\fB\\-\\-help\\fR\nShow the usage with every option, its default and meaning, and exit with 0.\n";
    out += ".TP\n\\fB\\-\\-version\\fR\nShow the program's name and version and exit with 0.\n";
    // Each of these trailing sections is written only when it has items.
    if (!manual.environment.empty()) {
        out += ".SH ENVIRONMENT\n";
        for (const OBQManualItem& item : manual.environment)
            out += ".TP\n.B " + Roff(item.name) + "\n" + Roff(item.meaning) + "\n";
    }
    if (!manual.exitStatus.empty()) {
        out += ".SH EXIT STATUS\n";
        for (const OBQManualItem& item : manual.exitStatus)
            out += ".TP\n.B " + Roff(item.name) + "\n" + Roff(item.meaning) + "\n";
    }
    if (!manual.examples.empty()) {
        out += ".SH EXAMPLES\n";
        for (const OBQManualItem& item : manual.examples) {
            // The explanation comes first, then the command in no-fill mode (.nf), indented by .RS
            // so its line breaks survive.
            out += ".PP\n" + Roff(item.meaning) + "\n";
            out += ".PP\n.RS\n.nf\n" + Roff(item.name) + "\n.fi\n.RE\n";
        }
    }
    return out;
}
