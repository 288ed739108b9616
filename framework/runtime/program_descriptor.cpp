#include "runtime/program_descriptor.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const std::vector<OBQManualItem> kRuntimeEnvironment = {
    {"ZEPHSTDERRDIR", "Write the message log to a new file <program>-YYYYMMDDHHMMSS (mode 0600) in this directory "
                      "instead of standard error."},
    {"ZEPHSTDERRTERMINAL", "With ZEPHSTDERRDIR, also echo the log lines to standard error."},
    {"ZEPHSTDERRNOCOLOR", "Never colour the log lines on a terminal."},
    {"ZEPHBEEP", "Sound the terminal bell for errors and warnings."},
    {"ZEPHSYSLOGHOST, ZEPHSYSLOGPORT", "The syslog receiver of the configuration file's syslog forwarding "
                                       "(default host sysloghost, then 127.0.0.1; port 514)."},
    {"ZEPHPROGRESSDISABLE", "No progress-point lines."},
    {"ZEPHINETD", "The program runs under a network super-server; its peer is logged."},
    {"DOCBOOK", "Write DocBook reference files of the program's options into the current directory."},
    {"ZEPHSLACKURL", "Post an end-of-run message to this Slack incoming webhook; ZEPHSLACKONERROR (only for a "
                     "non-zero return code), ZEPHSLACKCHANNEL, ZEPHSLACKUSER, ZEPHSLACKICON and ZEPHSLACKNOTES "
                     "shape it."},
    {"REQUEST_URI", "Run as a CGI program: after the command line, the options a form may set are taken from "
                    "the form fields named by their letters (REQUEST_METHOD, QUERY_STRING, CONTENT_LENGTH). "
                    "Options that name a server, a file or a directory come from the command line only. "
                    "A web request changes nothing: Send and Sync run as a preview, Export writes no export "
                    "file, and a POST is refused where standard input is the program's data."},
};

const std::vector<OBQManualItem> kServerEnvironment = {
    {"ZEPHPWPATH", "Directory of password files named after the user, read when the logon string has no "
                   "password part (default C:/spoolmark/pw)."},
    {"ZEPHSERVERPROXY", "Reach the server through an HTTP proxy (host:port or user:password@host:port) with "
                        "CONNECT."},
    {"ZEPHSERVERTIMEOUT", "Seconds a connect, a send, a whole reply or a proxy's whole answer may take "
                          "(default 300; 0 waits for ever)."},
    {"ZEPHAPIKEY", "The 64-hexadecimal-digit AES-256 key of the server's encrypted sessions."},
    {"ZEPHNOMD5", "Send the password itself instead of its MD5 digest."},
    {"ZEPHKERBEROS", "Log on by Kerberos single sign-on; the value is the service name, . the default one."},
    {"ZEPHUSERINHERIT", "Take over the access of this user-id after the logon, when the user may."},
    {"ZEPHAPILOGDIR", "Write a trace of every request and reply into ZEPHAPILOG-<pid>.txt in this directory."},
};

const std::vector<OBQManualItem> kVolumesEnvironment = {
    {"ZEPHUNQUALIFIEDVOLUME", "Show volumes by their volume-id alone, not as customer.media.volume."},
    {"ZEPHREGLISTFILE", "The file of named pattern lists that *REG:name patterns use."},
    {"POSIXLY_CORRECT", "Patterns follow the POSIX rules of the pattern matcher."},
    {"ZEPHATTRIBUTENOCASELOOKUP", "Attribute values are looked up without regard to case."},
    {"ZEPHBARCODEPARSESPACEOK", "Barcodes may hold spaces."},
    {"ZEPHSCANFILENOPARSE, ZEPSCANFILEUNQUALIFIED", "How the scan file of the traversal rules is read."},
    {"OBQDATERANGEOFFSETFILE", "The date offset file of date ranges."},
};

const std::vector<OBQManualItem> kReportsEnvironment = {
    {"ZEPHREPORTFORMAT", "The form of reports: text (default), csv, html, json, pdf, excel or xlsx."},
    {"ZEPHREPORTTITLE, ZEPHREPORTCOLUMNDELETE, ZEPHDROPREPORT, ZEPHCSVNOHEADER, ZEPHREPORTHTMLLOGO",
     "Per-report settings (the report's three-digit number appended)."},
    {"ZEPHPDFOUTPUTPATH", "Where PDF reports are written; the other ZEPHPDF variables shape them."},
    {"ZEPHEXCELOUTPUTPATH", "Where spreadsheet reports are written."},
    {"TMPDIR", "Where the rows of an xlsx report wait until the report closes (default /tmp)."},
};

const std::vector<OBQManualItem> kImportsEnvironment = {
    {"ZEPHVARFILE", "The variables file of definition files."},
    {"ZEPHPRINTRAWINPUT", "Log every input record as it is read."},
};

void Append(std::vector<OBQManualItem>& to, const std::vector<OBQManualItem>& items) {
    to.insert(to.end(), items.begin(), items.end());
}

// The default as the help shows it: nothing for switches and empty texts.
std::string ShownDefault(const OBQOption& row) { return row.TakesValue() ? row.defaultValue : std::string(); }

std::string Meaning(const OBQOption& row) {
    std::string meaning = *row.meaning ? row.meaning : row.description;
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
        manual.options.push_back({std::string("-") + row.letter, row.TakesValue() ? row.argument : "",
                                  ShownDefault(row), Meaning(row), Names(row)});
    Append(manual.environment, kRuntimeEnvironment);
    if (d.needsServer || (d.environmentGroups & OBQENV_SERVER)) Append(manual.environment, kServerEnvironment);
    if (d.environmentGroups & OBQENV_VOLUMES) Append(manual.environment, kVolumesEnvironment);
    if (d.environmentGroups & OBQENV_REPORTS) Append(manual.environment, kReportsEnvironment);
    if (d.environmentGroups & OBQENV_IMPORTS) Append(manual.environment, kImportsEnvironment);
    Append(manual.environment, d.environment);
    manual.exitStatus = d.exitStatus;
    manual.exitStatus.push_back({"130, 143", "The run was interrupted by Ctrl-C or a termination request."});
    manual.examples = d.examples;
    return manual;
}

std::string OBQProgramDescriptor_OptionTable(const OBQProgramDescriptor& d) {
    std::string out = "| Option | Default | Meaning |\n|---|---|---|\n";
    for (const OBQOption& row : d.options) {
        std::string option = std::string("`-") + row.letter + (row.TakesValue() ? std::string(" ") + row.argument : "") + "`";
        std::string shown = ShownDefault(row);
        // Markdown would read these as emphasis, strike-through or a column break.
        std::string meaning;
        for (char c : Meaning(row)) {
            if (strchr("|*_~\\`", c)) meaning += '\\';
            meaning += c;
        }
        out += "| " + option + " | " + (shown.empty() ? "" : "`" + shown + "`") + " | " + meaning + " |\n";
    }
    return out;
}

int OBQProgramDescriptor_Answer(const OBQProgramDescriptor& d, int argc, char** argv) {
    if (getenv("REQUEST_URI")) return -1;
    const OBQManual manual = OBQProgramDescriptor_Manual(d);
    for (int i = 1; i < argc && argv[i]; ++i) {
        const std::string word = argv[i];
        std::string answer;
        if (word == "--") break;
        if (word == "--help" || (word == "-h" && !HasLetter(d, 'h'))) answer = OBQManual_Usage(manual);
        else if (word == "--version") answer = OBQManual_VersionText(manual);
        else if (word == "--manpage") answer = OBQManual_Roff(manual);
        else if (word == "--bash-completion") answer = OBQManual_BashCompletion(manual);
        else if (word == "--readme-options") answer = OBQProgramDescriptor_OptionTable(d);
        if (!answer.empty()) {
            fwrite(answer.data(), 1, answer.size(), stdout);
            return fflush(stdout) == 0 ? 0 : 1;
        }
        // The value of an option that takes one is not a question, whatever it reads.
        if (word.size() > 1 && word[0] == '-' && word[1] != '-') {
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
    return -1;
}
