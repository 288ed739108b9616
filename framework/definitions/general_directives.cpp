// The six directives every definition file may use, whatever engine reads it.
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "definitions/definition.h"
#include "definitions/find_file.h"
#include "definitions/secret_mask.h"
#include "runtime/program.h"
#include "text/date_parse.h"
#include "text/packed_date.h"
#include "text/pattern_match.h"

namespace {

// A variable is secret when its name says so, or when its value was made from a secret.
bool IsSecretVariable(const OBQDefinition& context, const char* name) {
    // A name that OBQSecret_IsSecretName accepts is secret. Otherwise the result is true when any
    // value in the context's substitution list is a held secret.
    if (OBQSecret_IsSecretName(name)) return true;
    for (const OBQSubstitution& made : context.substitutions)
        if (context.secrets.Holds(made.value)) return true;
    return false;
}

// Sets a variable; the value of a secret one is kept from the log from now on.
void SetVariable(OBQDefinition& context, const char* name, const char* value) {
    // The value joins the secrets before it is stored, so a log line written right after storing
    // already hides it.
    if (IsSecretVariable(context, name)) context.secrets.Add(value);
    context.variables.Set(name, value);
}

// The value as the log may show it.
const char* Listed(const OBQDefinition& context, const char* value) {
    return context.secrets.Holds(value) ? kOBQHiddenValue : value;
}

// Arguments are read by position, as the table entry declares them, and the count is not used.
int SetVar(OBQDefinition& context, unsigned, char** argv) {
    SetVariable(context, argv[1], argv[2]);
    context.Log(OBQ_NORMAL, "Setting Variable(%s) to Value(%s)", argv[1], Listed(context, argv[2]));
    return OBQDEF_OK;
}

int SetVar2Date(OBQDefinition& context, unsigned, char** argv) {
    uint32_t packed = 0;
    // A date text that does not parse fails the statement before any variable is touched.
    if (!OBQDate_Parse(argv[2], &packed, nullptr)) {
        context.Log(OBQ_ERROR, "Unable to parse date value");
        return OBQDEF_BAD_ARGUMENT;
    }
    const time_t when = OBQDate_FromPacked(packed);
    struct tm local {};
    char text[128];
    // When localtime_r fails, the variable receives an explanatory message instead of a date. When
    // strftime's output is empty or does not fit in 128 bytes, the variable is set to an empty
    // string. Either way the statement succeeds, and nothing is logged.
    if (!localtime_r(&when, &local)) {
        snprintf(text, sizeof text, "Unable to form a propper date");
    } else if (strftime(text, sizeof text, argv[3], &local) == 0) {
        text[0] = '\0';
    }
    SetVariable(context, argv[1], text);
    return OBQDEF_OK;
}

int Embed(OBQDefinition& context, unsigned, char** argv) {
    context.Log(OBQ_EVENT, "Embedding INI file: %s", argv[1]);
    // The embedded file is parsed into this same context, so it sees and changes the same
    // variables.
    if (!context.ParseFile(argv[1])) {
        context.Log(OBQ_ERROR, "Unable to embed file");
        return OBQDEF_BAD_ARGUMENT;
    }
    return OBQDEF_OK;
}

int ConditionalEmbed(OBQDefinition& context, unsigned count, char** argv) {
    context.Log(OBQ_EVENT, "Checking to see if we should embedding INI file: %s", argv[1]);
    // argv[2] is the pattern and argv[3] the text it is tested against. On a match, the whole argv
    // goes to Embed, which reads only argv[1], the file.
    if (ZEPH10Pattern_Match(argv[2], argv[3], strlen(argv[2]), strlen(argv[3]))) {
        context.Log(OBQ_NORMAL, "Filter matches so loading conditional INI file");
        return Embed(context, count, argv);
    }
    context.Log(OBQ_NORMAL, "Filter(%s) does not match value(%s) so skipping conditional include", argv[2], argv[3]);
    return OBQDEF_OK;
}

int SetVar2File(OBQDefinition& context, unsigned, char** argv) {
    // A name's position here equals its OBQFIND_ value. Matching ignores case, so "lastwrite"
    // gives 3; a name not in the list leaves order at -1.
    static const char* const orders[] = {"NAME", "CREATION", "LASTACCESS", "LASTWRITE", "SIZE"};
    int order = -1;
    for (int i = 0; i < 5 && order < 0; ++i)
        if (strcasecmp(argv[3], orders[i]) == 0) order = i;
    if (order < 0) {
        context.Log(OBQ_ERROR, "Bad file order(%s): NAME, CREATION, LASTACCESS, LASTWRITE or SIZE", argv[3]);
        return OBQDEF_BAD_ARGUMENT;
    }
    OBQFindFile finder;
    // The finder shares the context's variable store, so the pattern is substituted once more with
    // the current variables.
    OBQFindFile_Init(&finder, context.variables.store);
    // Fails when the directory cannot be listed or nothing matches. A match that is only a
    // sub-directory passes here but leaves no entries, and At then fails.
    if (!OBQFindFile_Search(&finder, argv[2])) {
        context.Log(OBQ_ERROR, "Unable to find file matching: %s", argv[2]);
        return OBQDEF_BAD_ARGUMENT;
    }
    context.Log(OBQ_NORMAL, "SetVar2File returned %u matches", unsigned(finder.entries.size()));
    OBQFindFile_Sort(&finder, order);
    // atoi gives 0 for text that is not a number, and At rejects 0.
    const int offset = atoi(argv[4]);
    const char* path = OBQFindFile_At(&finder, offset);
    if (!path) {
        context.Log(OBQ_ERROR, "Unable to find a file at offset: %d", offset);
        return OBQDEF_BAD_ARGUMENT;
    }
    SetVariable(context, argv[1], path);
    context.Log(OBQ_NORMAL, "SetVar2File set variable(%s) to (%s)", argv[1], Listed(context, path));
    return OBQDEF_OK;
}

int WriteMsg(OBQDefinition& context, unsigned, char** argv) {
    // The text goes in as the argument of "%s", so a '%' in it is printed as written.
    context.Log(OBQ_EVENT, "%s", argv[1]);
    return OBQDEF_OK;
}

}  // namespace

// Built on the first call and returned by reference afterwards. Each entry gives the keyword, a
// title, the handler, the argument specs (description, kind and two bounds), the argument summary
// and the Markdown text describing the directive.
const std::vector<OBQDirectiveSpec>& OBQDefinition_GeneralDirectives() {
    static const std::vector<OBQDirectiveSpec> table = {
        {"SETVAR", "Set Variable", SetVar,
         {{"Name of variable to set", OBQARG_STRING, 1, 16}, {"Value of variable to set", OBQARG_STRING, 1, 64}},
         "name, value",
         "Sets a variable that later statements read as `$NAME`. An unquoted name is upper-cased "
         "(`SETVAR(Site,\"North\");` sets `SITE`), and `$` references are matched exactly as written, so write "
         "them in capitals. Quote a value that holds small letters, spaces, commas or `;`."},
        {"SETVAR2DATE", "Set Variable to a date value", SetVar2Date,
         {{"Name of variable to set", OBQARG_STRING, 1, 16},
          {"Date value (YYYY-MM-DD or *+n)", OBQARG_STRING, 1, 64},
          {"Date format (see strfdate(3))", OBQARG_STRING, 1, 64}},
         "name, date, format",
         "Sets a variable to a date written with a strftime format. The date is `YYYY-MM-DD`, `*` (today) or "
         "`*+n` / `*-n` days from today. Write `%%` for each `%` of the format (a single `%` names an "
         "environment variable): `SETVAR2DATE(YESTERDAY,\"*-1\",\"%%Y%%m%%d\");`."},
        {"EMBED", "Embed another INI File", Embed, {{"Name of file to embed", OBQARG_STRING, 1, 256}},
         "file",
         "Reads another definition file at this point, with the same variables and settings, as if its "
         "statements stood here; files embed at most 10 deep. Line numbers in messages go on counting over "
         "the embedded file's lines. A file that cannot be read, or a failing statement in it, fails this "
         "statement too."},
        {"CONDITIONALEMBED", "Conditionally embed another INI File", ConditionalEmbed,
         {{"Name of file to embed", OBQARG_STRING, 1, 256},
          {"Test Pattern", OBQARG_STRING, 1, 1024},
          {"Test string", OBQARG_STRING, 1, 256}},
         "file, pattern, text",
         "Embeds the file (as EMBED does) only when the text matches the pattern; otherwise does nothing. "
         "The text is usually a variable: `CONDITIONALEMBED(\"north.qxidef\",\"NORTH*\",\"$SITE\");`."},
        {"SETVAR2FILE", "Set Variable to a file value", SetVar2File,
         {{"Name of variable to set", OBQARG_STRING, 1, 16},
          {"Pattern of file to search", OBQARG_STRING, 1, 256},
          {"Sort field (NAME, CREATION, LASTACCESS, LASTWRITE or SIZE)", OBQARG_STRING, 1, 16},
          {"Offset of file to be returned (+from top or -from bottom)", OBQARG_INTEGER, 1, 11}},
         "name, pattern, order, offset",
         "Sets a variable to the path of one of the files that match the pattern (`*` and `?` in its last "
         "part, any case). The files are sorted by NAME, CREATION, LASTACCESS, LASTWRITE or SIZE, and the "
         "offset picks one: 1 the first, -1 the last. `SETVAR2FILE(INV,\"/srv/irm/inv-*.txt\",LASTWRITE,-1);` "
         "then `SETFILE(\"$INV\");` reads the newest inventory. No matching file fails the statement."},
        {"WRITEMSG", "Write a message to the stderror", WriteMsg,
         {{"String to be written out while parsing INI file", OBQARG_STRING, 1, 256}},
         "text",
         "Writes the text to the message log (severity I) while the definition is read; quote it to keep "
         "its case."},
    };
    return table;
}
