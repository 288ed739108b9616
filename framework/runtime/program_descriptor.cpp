/*
 * Turns a program descriptor into a manual, a Markdown option table and answers to command-line
 * questions about the program. The manual's option entries and the Markdown table both take their
 * text from Meaning and ShownDefault, so the help, the manual page and the README stay the same.
 * Answer builds the manual once, walks the words up to "--", and writes the answer to the first
 * word that asks for one. It skips the values of options so that a value is never taken for a
 * question.
 */
#include "runtime/program_descriptor.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The manual's item of a variable: its meaning and, when it has one, its default.
OBQManualItem EnvironmentItem(const OBQEnvironmentVariable& v) {
    std::string meaning = v.meaning;
    // The default is added only when it is not empty; a default "60" gives "... Default: 60.".
    if (*v.defaultValue) meaning += std::string(" Default: ") + v.defaultValue + ".";
    return {v.name, meaning};
}

void Append(std::vector<OBQManualItem>& to, const std::vector<OBQManualItem>& items) {
    to.insert(to.end(), items.begin(), items.end());
}

// The default as the help shows it: nothing for switches and empty texts.
std::string ShownDefault(const OBQOption& row) { return row.TakesValue() ? row.defaultValue : std::string(); }

std::string Meaning(const OBQOption& row) {
    // An empty meaning falls back to the row's description.
    std::string meaning = *row.meaning ? row.meaning : row.description;
    // Only rows that take a value get this note; switches never do.
    if (!row.formMaySet && row.TakesValue()) meaning += "; never taken from a web form";
    if (row.kind == OBQOptionKind::WholeNumber)
        meaning += "; " + std::to_string(row.minimum) + " to " + std::to_string(row.maximum);
    if (row.flags & OBQOPT_REQUIRED) meaning += "; must not be blank";
    return meaning;
}

OBQManualValue Names(const OBQOption& row) {
    if (row.kind == OBQOptionKind::File) return OBQManualValue::File;
    if (row.kind == OBQOptionKind::Directory) return OBQManualValue::Directory;
    return OBQManualValue::Other;
}

// Used only to decide whether "-h" belongs to the program or asks for help.
bool HasLetter(const OBQProgramDescriptor& descriptor, char letter) {
    for (const OBQOption& row : descriptor.options)
        if (row.letter == letter) return true;
    return false;
}

}  // namespace

OBQManual OBQProgramDescriptor_Manual(const OBQProgramDescriptor& d) {
    OBQManual manual;
    manual.name = d.name;
    manual.summary = d.description;
    manual.synopsis = d.synopsis;
    for (const char* paragraph : d.about) manual.description.push_back(paragraph);
    for (const OBQOption& row : d.options)
        manual.options.push_back({row.Name(), row.TakesValue() ? row.argument : "",
                                  ShownDefault(row), Meaning(row), Names(row)});
    // needsServer adds the server group even when environmentGroups leaves it out.
    const uint32_t groups = d.environmentGroups | (d.needsServer ? uint32_t(OBQENV_SERVER) : 0u);
    for (const OBQEnvironmentVariable& v : OBQEnvironment_Variables())
        if (v.group == OBQENV_RUNTIME || (v.group & groups & ~OBQENV_TESTS)) manual.environment.push_back(EnvironmentItem(v));
    // The program's own variables follow the shared ones.
    Append(manual.environment, d.environment);
    manual.exitStatus = d.exitStatus;
    manual.exitStatus.push_back({"130, 143", "The run was interrupted by Ctrl-C or a termination request."});
    manual.examples = d.examples;
    return manual;
}

std::string OBQProgramDescriptor_OptionTable(const OBQProgramDescriptor& d) {
    std::string out = "| Option | Default | Meaning |\n|---|---|---|\n";
    for (const OBQOption& row : d.options) {
        std::string option = "`" + row.Name() + (row.TakesValue() ? std::string(" ") + row.argument : "") + "`";
        std::string shown = ShownDefault(row);
        // Markdown would read these as emphasis, strike-through or a column break.
        std::string meaning;
        for (char c : Meaning(row)) {
            // The backslash itself is escaped too; "a|b" becomes "a\|b".
            if (strchr("|*_~\\`", c)) meaning += '\\';
            meaning += c;
        }
        // An empty default leaves the cell blank instead of showing two backticks.
        out += "| " + option + " | " + (shown.empty() ? "" : "`" + shown + "`") + " | " + meaning + " |\n";
    }
    return out;
}

int OBQProgramDescriptor_Answer(const OBQProgramDescriptor& d, int argc, char** argv) {
    // Under a web server (REQUEST_URI set) no word is taken as a question.
    if (getenv("REQUEST_URI")) return -1;
    const OBQManual manual = OBQProgramDescriptor_Manual(d);
    // Stops at argc or at a null entry, whichever comes first.
    for (int i = 1; i < argc && argv[i]; ++i) {
        const std::string word = argv[i];
        std::string answer;
        if (word == "--") break;
        if (word == "--help" || (word == "-h" && !HasLetter(d, 'h'))) answer = OBQManual_Usage(manual);
        else if (word == "--version") answer = OBQManual_VersionText(manual);
        else if (word == "--manpage") answer = OBQManual_Roff(manual);
        else if (word == "--bash-completion") answer = OBQManual_BashCompletion(manual);
        else if (word == "--readme-options") answer = OBQProgramDescriptor_OptionTable(d);
        else if (word == "--readme-environment") answer = OBQEnvironment_Table();
        // The first word that asks something ends the scan. The exit code is 1 only when standard
        // output cannot be flushed.
        if (!answer.empty()) {
            fwrite(answer.data(), 1, answer.size(), stdout);
            return fflush(stdout) == 0 ? 0 : 1;
        }
        // The value of an option that takes one is not a question, whatever it reads.
        if (word.size() > 1 && word[0] == '-' && word[1] != '-') {
            // Letters are read left to right, and letters with no row are passed over. The first
            // letter whose row takes a value ends the cluster. If that letter is the last one, the
            // next word is its value and is skipped; for example, with o taking a value, "-vo x"
            // skips "x". Otherwise the rest of the word is the value.
            for (size_t k = 1; k < word.size(); ++k) {
                const OBQOption* row = nullptr;
                for (const OBQOption& r : d.options)
                    if (r.letter == word[k]) row = &r;
                if (row && row->TakesValue()) {
                    if (k + 1 == word.size()) ++i;  // the value is the next word
                    break;
                }
            }
        }
    }
    // -1 tells the caller to run the program normally.
    return -1;
}
