/*
 * Keeps one fixed list of the environment variables the programs read, each with its name, a layer
 * label, one of the OBQENV_ constants, what it does and its default. The list is offered three
 * ways: whole, as a lookup by name, and as a Markdown table of name, layer, effect and default. It
 * is a namespace-scope constant built during static initialisation and never changed afterwards,
 * so references and pointers handed out stay valid for the rest of the process. The table passes
 * each entry's free text through Escaped so that Markdown shows it as written rather than as
 * formatting or as a column break.
 */
#include "runtime/environment.h"

#include <cstring>

namespace {

// Rows of the Markdown table come out in exactly this order. An empty last string means no default
// and leaves that cell empty. The OBQENV_ constant of an entry is not printed by the table.
const std::vector<OBQEnvironmentVariable> kVariables = {
    // Every program: the message log, the console, the notification, CGI mode.
    {"ZEPHSTDERRDIR", "runtime", OBQENV_RUNTIME,
     "Write the message log to a new file <program>-YYYYMMDDHHMMSS (mode 0600) in this directory instead of "
     "standard error; when that name is taken (a file or a symbolic link, which is never followed) the log "
     "stays on standard error with an error line.",
     "standard error"},
    {"ZEPHSTDERRTERMINAL", "runtime", OBQENV_RUNTIME, "With ZEPHSTDERRDIR, also echo the log lines to standard error.",
     ""},
    {"ZEPHSTDERRNOCOLOR", "runtime", OBQENV_RUNTIME, "Never colour the log lines on a terminal.", ""},
    {"ZEPHBEEP", "runtime", OBQENV_RUNTIME, "Sound the terminal bell for errors and warnings.", ""},
    {"ZEPHSYSLOGHOST", "runtime", OBQENV_RUNTIME,
     "The syslog receiver of the configuration file's syslog forwarding (the file may set it).",
     "sysloghost, then 127.0.0.1"},
    {"ZEPHSYSLOGPORT", "runtime", OBQENV_RUNTIME, "The UDP port of the syslog receiver (the file may set it).", "514"},
    {"ZEPHPWPATH", "runtime", OBQENV_SERVER,
     "Directory of password files named after the user, read when the logon string has no password part.",
     "C:/spoolmark/pw"},
    {"ZEPHPROGRESSDISABLE", "runtime", OBQENV_RUNTIME, "No progress-point lines.", ""},
    {"ZEPHINETD", "runtime", OBQENV_RUNTIME, "The program runs under a network super-server; its peer is logged.", ""},
    {"DOCBOOK", "runtime", OBQENV_RUNTIME,
     "Write DocBook reference files of the program's options into the current directory.", ""},
    {"ZEPHSLACKURL", "runtime", OBQENV_RUNTIME, "Post an end-of-run message to this Slack incoming webhook.", ""},
    {"ZEPHSLACKONERROR", "runtime", OBQENV_RUNTIME, "With ZEPHSLACKURL, post only for a non-zero return code.", ""},
    {"ZEPHSLACKCHANNEL", "runtime", OBQENV_RUNTIME, "The channel of the end-of-run message.", "the webhook's"},
    {"ZEPHSLACKUSER", "runtime", OBQENV_RUNTIME, "The user name the end-of-run message is posted as.", "the webhook's"},
    {"ZEPHSLACKICON", "runtime", OBQENV_RUNTIME, "The address of the icon of the end-of-run message.", "the webhook's"},
    {"ZEPHSLACKNOTES", "runtime", OBQENV_RUNTIME, "The notes of the end-of-run message.", "the run's own notes"},
    {"REQUEST_URI", "runtime", OBQENV_RUNTIME,
     "Run as a CGI program: after the command line, the options a form may set are taken from the form fields "
     "named by their letters (case ignored, unless the program has the letter in both cases). Options that name "
     "a server, a file or a directory come from the command line only: a form field for one of them ends the "
     "request with return code 1. A web request changes nothing: Send and Sync run as a preview, Export writes "
     "no export file, and a POST is refused where standard input is the program's data.",
     ""},
    {"REQUEST_METHOD", "runtime", OBQENV_RUNTIME, "In CGI mode, GET (fields from QUERY_STRING) or POST (from the body).",
     ""},
    {"QUERY_STRING", "runtime", OBQENV_RUNTIME, "In CGI mode, the form fields of a GET request.", ""},
    {"CONTENT_LENGTH", "runtime", OBQENV_RUNTIME, "In CGI mode, the length of a POST request's body.", ""},

    // The server session.
    {"ZEPHSERVERPROXY", "server", OBQENV_SERVER,
     "Reach the server through an HTTP proxy (host:port or user:password@host:port) with CONNECT.", "direct"},
    {"ZEPHSERVERTIMEOUT", "server", OBQENV_SERVER,
     "Seconds a connect, a send, a whole reply or a proxy's whole answer may take; 0 waits for ever.", "300"},
    {"ZEPHSERVERSESSIONS", "runtime", OBQENV_SERVER,
     "The default of -j: sessions to the server at once, 1 to 16, in the programs that take -j.", "1"},
    {"ZEPHAPIKEY", "server", OBQENV_SERVER, "The 64-hexadecimal-digit AES-256 key of the server's encrypted sessions.",
     "the built-in key"},
    {"ZEPHNOMD5", "server", OBQENV_SERVER, "Send the password itself instead of its MD5 digest.", ""},
    {"ZEPHKERBEROS", "server", OBQENV_SERVER,
     "Log on by Kerberos single sign-on; the value is the service name, . the default one.", ""},
    {"ZEPHUSERINHERIT", "server", OBQENV_SERVER, "Take over the access of this user-id after the logon, when the user may.",
     ""},
    {"ZEPHAPILOGDIR", "server", OBQENV_SERVER,
     "Write a trace of every request and reply into ZEPHAPILOG-<pid>.txt in this directory.", ""},
    {"ZEPHJOURNALDIR", "server", OBQENV_CHANGES,
     "Send and Sync write the journal of a run's changes (<program>-YYYYMMDDHHMMSS-journal.jsonl, mode 0600, "
     "one JSON line a change, read by --undo) into this directory; a directory where it cannot be created stops "
     "the run before its logon.",
     "ZEPHSTDERRDIR, else the working directory"},

    // Volumes: patterns, filters, the walk, caches and scan files.
    {"ZEPHUNQUALIFIEDVOLUME", "volumes", OBQENV_VOLUMES,
     "Show volumes by their volume-id alone, not as customer.media.volume.", ""},
    {"ZEPHREGLISTFILE", "text", OBQENV_VOLUMES, "The file of named pattern lists that *REG:name patterns use.",
     "$XDG_CONFIG_HOME/spoolmark/lists.cfg"},
    {"XDG_CONFIG_HOME", "text", OBQENV_VOLUMES,
     "Where the file of named pattern lists is looked for when ZEPHREGLISTFILE is not set (an absolute path).",
     "$HOME/.config"},
    {"HOME", "text", OBQENV_VOLUMES, "Where the file of named pattern lists is looked for without XDG_CONFIG_HOME.", ""},
    {"POSIXLY_CORRECT", "text", OBQENV_VOLUMES, "Patterns follow the POSIX rules of the pattern matcher.", ""},
    {"ZEPHATTRIBUTENOCASELOOKUP", "volumes", OBQENV_VOLUMES, "Attribute values are looked up without regard to case.",
     ""},
    {"ZEPHBARCODEPARSESPACEOK", "volumes", OBQENV_VOLUMES, "Barcodes may hold spaces.", ""},
    {"ZEPHSCANFILENOPARSE", "volumes", OBQENV_VOLUMES, "Scan file lines are not parsed: their first 10 characters are the volume-id.", ""},
    {"ZEPSCANFILEUNQUALIFIED", "volumes", OBQENV_VOLUMES, "Scan file entries are keyed by the volume-id alone, whatever their customer and media.", ""},
    {"OBQDATERANGEOFFSETFILE", "volumes", OBQENV_VOLUMES, "The date offset file of date ranges.", ""},

    // Reports.
    {"ZEPHREPORTFORMAT", "reports", OBQENV_REPORTS, "The form of reports: text, csv, html, json, pdf, excel or xlsx.",
     "text"},
    {"ZEPHREPORTTITLE", "reports", OBQENV_REPORTS,
     "The title of reports; also per report, the report's three-digit number appended.", "the report's own"},
    {"ZEPHREPORTCOLUMNDELETE", "reports", OBQENV_REPORTS,
     "Numbers of the columns to hide; also per report, the report's three-digit number appended.", ""},
    {"ZEPHDROPREPORT", "reports", OBQENV_REPORTS,
     "Per report only (the report's three-digit number appended): that report is not written.", ""},
    {"ZEPHCSVNOHEADER", "reports", OBQENV_REPORTS, "CSV reports without their heading line.", ""},
    {"ZEPHREPORTHTMLLOGO", "reports", OBQENV_REPORTS, "Path or address of an image for the heading of HTML reports.",
     ""},
    {"ZEPHPDFOUTPUTPATH", "reports", OBQENV_REPORTS, "The file PDF reports are written to.",
     "Report-<creation time>.pdf"},
    {"ZEPHPDFORIENTATION", "reports", OBQENV_REPORTS, "portrait or landscape, any case.", "portrait"},
    {"ZEPHPDFPAGESIZE", "reports", OBQENV_REPORTS, "letter, legal, A3, A4, A5, B4, B5 or executive, any case.",
     "letter"},
    {"ZEPHPDFENCODING", "reports", OBQENV_REPORTS, "The PDF library's encoder made current for the document.",
     "the library's"},
    {"ZEPHPDFLOGOPATH", "reports", OBQENV_REPORTS, "A PNG logo for the heading of PDF pages.", ""},
    {"ZEPHPDFCOLORHDR", "reports", OBQENV_REPORTS,
     "The heading colour of PDF reports as six hexadecimal digits (red, green, blue); also per report.", "000080"},
    {"ZEPHPDFFONTTITLE", "reports", OBQENV_REPORTS,
     "The title font of PDF reports: a standard font, or a Type 1 metrics file (a name with a dot) whose data "
     "file the variable of that name with .PFM appended names.",
     "Helvetica-Bold"},
    {"ZEPHPDFFONTBODY", "reports", OBQENV_REPORTS, "The body font of PDF reports, as ZEPHPDFFONTTITLE.", "Helvetica"},
    {"ZEPHPDFFONTTT", "reports", OBQENV_REPORTS, "The fixed-pitch font of PDF reports, as ZEPHPDFFONTTITLE.",
     "Courier"},
    {"ZEPHPDFBLANKPAGETEXT", "reports", OBQENV_REPORTS, "The text of a PDF page for a section without rows.",
     "no page"},
    {"ZEPHEXCELOUTPUTPATH", "reports", OBQENV_REPORTS, "The file spreadsheet reports are written to.",
     "Sheet-<creation time>.xls or .xlsx"},
    {"TMPDIR", "reports", OBQENV_REPORTS, "Where the rows of an xlsx report wait until the report closes.", "/tmp"},

    // Definition files and imports.
    {"ZEPHVARFILE", "definitions", OBQENV_IMPORTS, "The variables file of definition files.", ""},
    {"ZEPHPRINTRAWINPUT", "definitions", OBQENV_IMPORTS, "Log every input record as it is read.", ""},

    // The test suite.
    {"ZEPHTESTNOW", "server", OBQENV_TESTS, "Tests only: the day the programs take for today, in seconds since 1970.",
     "the clock"},
};

// Markdown would read these as emphasis, strike-through or a column break.
std::string Escaped(const char* text) {
    std::string out;
    for (const char* c = text; *c; ++c) {
        // The loop stops at the terminating NUL, so strchr, which would also match the NUL ending
        // its set, never sees it.
        if (std::strchr("|*_~\\`<>", *c)) out += '\\';
        out += *c;
    }
    return out;
}

}  // namespace

// This is a reference to the one static list, valid for the life of the process; callers cannot
// change it through it.
const std::vector<OBQEnvironmentVariable>& OBQEnvironment_Variables() { return kVariables; }

// Linear search with an exact, case-sensitive comparison, where the first entry with the name
// wins. It returns a pointer into the static list, or nullptr for a name not in it, such as
// "zephbeep" or an empty name.
const OBQEnvironmentVariable* OBQEnvironment_Find(const std::string& name) {
    for (const OBQEnvironmentVariable& v : kVariables)
        if (name == v.name) return &v;
    return nullptr;
}

std::string OBQEnvironment_Table() {
    // A header row and an alignment row; every following row has the same four cells.
    std::string out = "| Variable | Layer | Effect | Default |\n|---|---|---|---|\n";
    for (const OBQEnvironmentVariable& v : kVariables) {
        // Only the effect and the default pass through Escaped: the name sits in a code span,
        // where Markdown takes characters literally, and the layer labels are plain words. An
        // empty default gives an empty cell, e.g. the ZEPHBEEP row ends "| runtime | Sound the
        // terminal bell for errors and warnings. |  |".
        out += std::string("| `") + v.name + "` | " + v.layer + " | " + Escaped(v.meaning) + " | " +
               (*v.defaultValue ? Escaped(v.defaultValue) : "") + " |\n";
    }
    // The text ends with a line break after the last row; nothing is written to any stream here.
    return out;
}
