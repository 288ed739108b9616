// The bash completion file of a program, made from the same reference as its manual page, so that
// the options a shell offers are the ones the program takes. It needs nothing but bash itself
// (no bash-completion helpers): after an option whose value names a file it offers file names,
// after one that names a directory directory names, after any other value option nothing (a
// logon string or a pattern is the operator's own), and for a word that begins with "-" the
// options. The programs read and write their files on standard input and output, so after a
// redirection it offers file names as well.
#include <cctype>
#include <string>

#include "runtime/manual.h"

namespace {

// A shell function name from the program's name ("spoolmark-sim" -> "_spoolmark_sim").
std::string FunctionName(const std::string& program) {
    std::string out = "_";
    for (char c : program) out += (isalnum(static_cast<unsigned char>(c)) || c == '_') ? c : '_';
    return out;
}

// "-d|-c" for a case pattern; empty when no option has such a value.
std::string Pattern(const OBQManual& manual, bool takesValue, OBQManualValue value) {
    std::string out;
    for (const OBQManualOption& option : manual.options) {
        if (option.argument.empty() == takesValue) continue;
        if (takesValue && option.value != value) continue;
        if (!out.empty()) out += '|';
        out += option.names;
    }
    return out;
}

}  // namespace

std::string OBQManual_BashCompletion(const OBQManual& manual) {
    const std::string function = FunctionName(manual.name);
    std::string words;
    for (const OBQManualOption& option : manual.options) words += option.names + " ";
    words += "--help --version";

    std::string out;
    out += "# bash completion of " + manual.name + ", made from its option table by `" + manual.name +
           " --bash-completion`.\n";
    out += function + "()\n{\n";
    out += "    local cur=${COMP_WORDS[COMP_CWORD]} prev=\n";
    out += "    (( COMP_CWORD > 0 )) && prev=${COMP_WORDS[COMP_CWORD-1]}\n";
    out += "    COMPREPLY=()\n";
    out += "    case $prev in\n";
    std::string files = Pattern(manual, true, OBQManualValue::File);
    files += std::string(files.empty() ? "" : "|") + "'<'|'>'|'>>'|'>|'";
    out += "    " + files + ")\n";
    out += "        local IFS=$'\\n'  # one candidate a line: names may hold spaces\n";
    out += "        compopt -o filenames 2>/dev/null || :\n";
    out += "        COMPREPLY=($(compgen -f -- \"$cur\"))\n";
    out += "        return 0 ;;\n";
    const std::string directories = Pattern(manual, true, OBQManualValue::Directory);
    if (!directories.empty()) {
        out += "    " + directories + ")\n";
        out += "        local IFS=$'\\n'  # one candidate a line: names may hold spaces\n";
        out += "        compopt -o filenames 2>/dev/null || :\n";
        out += "        COMPREPLY=($(compgen -d -- \"$cur\"))\n";
        out += "        return 0 ;;\n";
    }
    const std::string others = Pattern(manual, true, OBQManualValue::Other);
    if (!others.empty()) {
        out += "    " + others + ")\n";
        out += "        return 0 ;;\n";
    }
    out += "    esac\n";
    out += "    if [[ -z $cur || $cur == -* ]]; then\n";
    out += "        COMPREPLY=($(compgen -W '" + words + "' -- \"$cur\"))\n";
    out += "    fi\n";
    out += "    return 0\n";
    out += "}\n";
    out += "complete -F " + function + " " + manual.name + "\n";
    return out;
}
