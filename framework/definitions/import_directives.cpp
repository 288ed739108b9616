// The import engine's directives, as one table: what each takes (checked by the parser before
// the handler runs) and the handler that applies it to the engine.
#include <strings.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "definitions/import.h"
#include "runtime/file.h"
#include "runtime/program.h"

namespace {

// Offsets stay inside the 2047-character record; lengths inside the value buffer.
constexpr int32_t kMaxOffset = static_cast<int32_t>(OBQImport::kRecordLength) - 1;
// Offsets run from 0 to one less than the record length, while a length may cover the whole
// record: with the 2047-character record an EXTRACT at offset 2046 is the last one accepted, and a
// length of 2047 is the longest.
constexpr int32_t kMaxLength = static_cast<int32_t>(OBQImport::kRecordLength);

// Every handler reaches the engine through the definition's owner pointer, which must point at an
// OBQImport; it is cast and dereferenced with no check.
OBQImport& Engine(OBQDefinition& context) { return *static_cast<OBQImport*>(context.owner); }

// The field's current item, or nullptr when it has none yet.
OBQImportItem* ItemOf(OBQImport& engine, const OBQImportField& field) {
    // The field keeps an index into engine.items rather than a pointer, so later push_back calls
    // that grow the vector do not invalidate it; a negative index means no EXTRACT or SETLITERAL
    // has been seen for the field.
    return field.item >= 0 ? &engine.items[static_cast<size_t>(field.item)] : nullptr;
}

// The item a cleaning directive applies to. Before the field's EXTRACT there is none and the
// directive does nothing: say so, it is almost always a statement in the wrong place.
OBQImportItem* CleanedItem(OBQDefinition& context, OBQImport& engine, const OBQImportField& field,
                           const char* directive) {
    // A missing item is only a warning: the caller still returns OBQDEF_OK, so the definition goes
    // on and the cleaning option is dropped.
    OBQImportItem* item = ItemOf(engine, field);
    // The field name is printed with a fixed width because the name buffer need not end in a
    // terminator.
    if (!item)
        engine.Log(OBQ_WARNING, "%s has no effect on %.*s (Line %u): write it after the field's EXTRACT", directive,
                   int(OBQImportField::kNameWidth), field.name, context.line);
    return item;
}

// Room for one more item; refuses the 129th.
bool RoomForItem(OBQImport& engine, const char* directive) {
    // ADDSTRING, EXTRACT and SETLITERAL all append to the one items vector, so the limit counts
    // all three kinds together, including items replaced by a later EXTRACT or SETLITERAL for the
    // same field.
    if (engine.items.size() < OBQImport::kMaxItems) return true;
    engine.Log(OBQ_ERROR, "%s refused: a definition holds at most %u ADDSTRING, EXTRACT and SETLITERAL statements",
               directive, unsigned(OBQImport::kMaxItems));
    return false;
}

// argv[0] is the directive's own name and argv[1] onward are its arguments, already checked
// against the table's argument specs; a repeated SETFILE overwrites the path, so the last one
// wins.
int SetFile(OBQDefinition& context, unsigned, char** argv) {
    OBQImport& engine = Engine(context);
    if (engine.flags & OBQIMPF_ODBC) {
        engine.Log(OBQ_ERROR,
                   "You have already used the SetODBC directive. You can not read from a file and an ODBC connection");
        // Refused before anything is changed, so an earlier SETODBC stays in force.
        return OBQDEF_EXCLUSIVE;
    }
    engine.inputPath = argv[1];
    engine.flags |= OBQIMPF_FILE;
    return OBQDEF_OK;
}

int SetHeaderCount(OBQDefinition& context, unsigned, char** argv) {
    // The parser limits the count to 0..INT32_MAX, so the conversion to uint32_t cannot wrap.
    Engine(context).headerCount = static_cast<uint32_t>(strtoul(argv[1], nullptr, 10));
    return OBQDEF_OK;
}

int AddString(OBQDefinition& context, unsigned, char** argv) {
    OBQImport& engine = Engine(context);
    // The type names are compared exactly and with case, so a lower-case type only matches after
    // the parser has upper-cased it.
    static const struct {
        const char* name;
        uint8_t type;
    } kinds[] = {{"EXCLUSION", OBQITEM_EXCLUSION}, {"INCLUSION", OBQITEM_INCLUSION}, {"HEADER", OBQITEM_HEADER},
                 {"START", OBQITEM_START},         {"END", OBQITEM_END},             {"TERMINATE", OBQITEM_TERMINATE}};
    // Zero stands for "no match"; the loop does not stop early, but the names are distinct, so at
    // most one entry matches.
    uint8_t type = 0;
    for (const auto& kind : kinds)
        if (strcmp(argv[1], kind.name) == 0) type = kind.type;
    if (type == 0) {
        engine.Log(OBQ_ERROR, "AddString argument 1 can only be EXCLUSION|INCLUSION|HEADER|START|END|TERMINATE");
        return OBQDEF_BAD_KEYWORD;
    }
    // The keyword is checked first, so a bad type is reported as OBQDEF_BAD_KEYWORD even when the
    // item list is full.
    if (!RoomForItem(engine, "ADDSTRING")) return OBQDEF_BAD_ARGUMENT;
    OBQImportItem item;
    item.type = type;
    // The parser bounds the offset to 0..kMaxOffset, which fits uint16_t.
    item.offset = static_cast<uint16_t>(atoi(argv[2]));
    item.text = argv[3];
    // The item's length is the pattern's own length, for matching against the record text from the
    // offset.
    item.length = item.text.size();
    engine.items.push_back(std::move(item));
    // stringCounts is indexed by the item type, keeping one running count per kind of string.
    ++engine.stringCounts[type];
    // Any START string makes the engine wait for a START match before records are read.
    if (type == OBQITEM_START) engine.waitingForStart = 1;
    return OBQDEF_OK;
}

int Extract(OBQDefinition& context, unsigned, char** argv) {
    OBQImport& engine = Engine(context);
    OBQImportField* field = engine.FindField(argv[1]);
    // An unknown field name returns without a log line from this handler.
    if (!field) return OBQDEF_BAD_ARGUMENT;
    if (!RoomForItem(engine, "EXTRACT")) return OBQDEF_BAD_ARGUMENT;
    OBQImportItem item;
    item.type = OBQITEM_FIELD;
    item.offset = static_cast<uint16_t>(atoi(argv[2]));
    // The parser bounds the length to 0..kMaxLength; the same length later caps the cleaned value.
    item.length = static_cast<size_t>(atoi(argv[3]));
    item.headerIndex = static_cast<uint16_t>(atoi(argv[4]));
    // Room for the extracted value plus a terminator is reserved once, here, rather than on each
    // record.
    item.text.reserve(item.length + 1);
    engine.items.push_back(std::move(item));
    // Pointing the field at the new item replaces any earlier EXTRACT or SETLITERAL for it; the
    // old item stays in the vector.
    field->item = static_cast<int>(engine.items.size() - 1);
    // Bit 1 is set on the field exactly as SETLITERAL sets it, so both ways of giving a field a
    // value leave the same mark.
    field->flags |= 1;
    return OBQDEF_OK;
}

int SetLiteral(OBQDefinition& context, unsigned, char** argv) {
    OBQImport& engine = Engine(context);
    OBQImportField* field = engine.FindField(argv[1]);
    if (!field) return OBQDEF_BAD_ARGUMENT;
    if (!RoomForItem(engine, "SETLITERAL")) return OBQDEF_BAD_ARGUMENT;
    OBQImportItem item;
    item.type = OBQITEM_FIELD;
    // A literal has no offset or header index; the flag tells the record reader to take the value
    // as it is.
    item.flags = OBQITEMF_LITERAL;
    item.text = argv[2];
    item.length = item.text.size();
    engine.items.push_back(std::move(item));
    // The local item was moved into the vector, so the value must be set on the stored element,
    // not on the moved-from local.
    OBQImportItem& added = engine.items.back();
    // The value is filled from the literal's own text at definition time, ahead of any record.
    added.value = added.text;
    field->item = static_cast<int>(engine.items.size() - 1);
    field->flags |= 1;
    return OBQDEF_OK;
}

int RemoveSpaces(OBQDefinition& context, unsigned, char** argv) {
    OBQImport& engine = Engine(context);
    OBQImportField* field = engine.FindField(argv[1]);
    if (!field) return OBQDEF_BAD_ARGUMENT;
    // Only a flag is set here; the trimming itself happens when records are read.
    if (OBQImportItem* item = CleanedItem(context, engine, *field, "REMOVESPACES")) item->flags |= OBQITEMF_TRIM;
    return OBQDEF_OK;
}

int ChangeCase(OBQDefinition& context, unsigned, char** argv) {
    OBQImport& engine = Engine(context);
    OBQImportField* field = engine.FindField(argv[1]);
    if (!field) return OBQDEF_BAD_ARGUMENT;
    static const char* const modes[] = {"LOWER", "UPPER", "CAPITALIZED", "INVERTED"};
    int mode = 0;
    // A name gives its position plus one, so LOWER is 1 and INVERTED is 4, the same numbers the
    // single digits below accept.
    for (int i = 0; i < 4; ++i)
        if (strcmp(argv[2], modes[i]) == 0) mode = i + 1;
    // A lone digit from 1 to 4 is also accepted: "3" selects CAPITALIZED, while "5" or "12" leaves
    // mode 0 and is refused.
    if (argv[2][0] >= '1' && argv[2][0] <= '4' && argv[2][1] == '\0') mode = argv[2][0] - '0';
    // The field is looked up before the mode, so a bad field name is reported as
    // OBQDEF_BAD_ARGUMENT even when the mode is bad too.
    if (mode == 0) {
        engine.Log(OBQ_ERROR, "ChangeCase argument 2 can only be LOWER|UPPER|CAPITALIZED|INVERTED");
        return OBQDEF_BAD_KEYWORD;
    }
    if (OBQImportItem* item = CleanedItem(context, engine, *field, "CHANGECASE"))
        item->caseMode = static_cast<uint8_t>(mode);
    return OBQDEF_OK;
}

// SETTRUNCATIONCHARS, SETREMOVECHARS and SETTIMEFORMAT: one text option on the field's item.
int SetItemText(OBQDefinition& context, char** argv, std::string OBQImportItem::*member) {
    OBQImport& engine = Engine(context);
    OBQImportField* field = engine.FindField(argv[1]);
    if (!field) return OBQDEF_BAD_ARGUMENT;
    // argv[0], the directive's name, is passed on so the warning names the statement that had no
    // effect; a repeated directive replaces the earlier text.
    if (OBQImportItem* item = CleanedItem(context, engine, *field, argv[0])) item->*member = argv[2];
    return OBQDEF_OK;
}
int SetTruncationChars(OBQDefinition& c, unsigned, char** argv) { return SetItemText(c, argv, &OBQImportItem::truncation); }
int SetRemoveChars(OBQDefinition& c, unsigned, char** argv) { return SetItemText(c, argv, &OBQImportItem::removal); }
int SetTimeFormat(OBQDefinition& c, unsigned, char** argv) { return SetItemText(c, argv, &OBQImportItem::timeFormat); }

int AddTranslation(OBQDefinition& context, unsigned, char** argv) {
    OBQImport& engine = Engine(context);
    OBQImportField* field = engine.FindField(argv[1]);
    if (!field) return OBQDEF_BAD_ARGUMENT;
    // A null compare field marks a plain ADDTRANSLATION; translations are appended, so their order
    // is the order of the statements.
    field->translations.push_back({argv[2], argv[3], nullptr});
    return OBQDEF_OK;
}

int AddTranslation2(OBQDefinition& context, unsigned, char** argv) {
    OBQImport& engine = Engine(context);
    OBQImportField* field = engine.FindField(argv[1]);
    // The compare field is looked up only when the first name was found; either name missing gives
    // OBQDEF_BAD_ARGUMENT.
    OBQImportField* compare = field ? engine.FindField(argv[2]) : nullptr;
    if (!field || !compare) return OBQDEF_BAD_ARGUMENT;
    // The compare field is kept by pointer, so the field objects must outlive the translations
    // that refer to them.
    field->translations.push_back({argv[3], argv[4], compare});
    return OBQDEF_OK;
}

// Every line of the file (in pieces of at most 255 characters) becomes a pattern.
int TranslationsFromFile(OBQImport& engine, OBQImportField* field, OBQImportField* compare, const char* path,
                         const char* newValue, const char* description) {
    OBQFile file;
    // The file object logs through the engine's log, and the description passed to the open call
    // labels the file in its messages.
    file.owner = engine.log;
    FILE* stream = OBQFile_Open(&file, path, "r", description);
    if (!stream) {
        // strerror(errno) is read at once, before any other call can change errno.
        engine.Log(OBQ_ERROR, "\t Translation file %s cannot be read: %s", path, strerror(errno));
        return OBQDEF_BAD_ARGUMENT;
    }
    // fgets fills at most 255 characters plus the terminator, so a 300-character line yields two
    // patterns, of 255 and of 45 characters, each with the same new value.
    char piece[256];
    while (fgets(piece, sizeof piece, stream)) {
        size_t length = strlen(piece);
        while (length > 0 && (piece[length - 1] == '\n' || piece[length - 1] == '\r')) piece[--length] = '\0';
        // Trailing line feeds and carriage returns are stripped, so "ABC\r\n" becomes the pattern
        // "ABC", and a blank line becomes an empty pattern.
        field->translations.push_back({piece, newValue, compare});
    }
    // A file that fails part way would leave the field with some of its translations only.
    const int error = ferror(stream) ? (errno != 0 ? errno : EIO) : 0;
    // The error was captured before the close, which may itself change errno.
    OBQFile_Close(&file);
    if (error != 0) {
        engine.Log(OBQ_ERROR, "Error reading file: %s", strerror(error));
        return OBQDEF_BAD_ARGUMENT;
    }
    return OBQDEF_OK;
}

int AddTranslationFromFile(OBQDefinition& context, unsigned, char** argv) {
    OBQImport& engine = Engine(context);
    OBQImportField* field = engine.FindField(argv[1]);
    if (!field) return OBQDEF_BAD_ARGUMENT;
    // Passing no compare field makes every pattern of the file a plain ADDTRANSLATION.
    return TranslationsFromFile(engine, field, nullptr, argv[2], argv[3], "AddTranslationFromFile Input File");
}

int AddTranslation2FromFile(OBQDefinition& context, unsigned, char** argv) {
    OBQImport& engine = Engine(context);
    OBQImportField* field = engine.FindField(argv[1]);
    OBQImportField* compare = field ? engine.FindField(argv[2]) : nullptr;
    if (!field || !compare) return OBQDEF_BAD_ARGUMENT;
    return TranslationsFromFile(engine, field, compare, argv[3], argv[4], "AddTranslation2FromFile Input File");
}

int SetNoBodyRecords(OBQDefinition& context, unsigned, char**) {
    // Only a flag is set; the directive takes no arguments.
    Engine(context).noBodyRecords = 1;
    return OBQDEF_OK;
}

int SetPreScript(OBQDefinition& context, unsigned, char** argv) {
    Engine(context).preCommand = argv[1];
    // The command is stored together with the definition's substitutions, which go with it when it
    // is run.
    Engine(context).preCommandValues = context.substitutions;
    return OBQDEF_OK;
}

int SetPostScript(OBQDefinition& context, unsigned, char** argv) {
    Engine(context).postCommand = argv[1];
    // Same pairing as the pre-processing command, for the command run after the input.
    Engine(context).postCommandValues = context.substitutions;
    return OBQDEF_OK;
}

int AddExclusionOnValue(OBQDefinition& context, unsigned, char** argv) {
    OBQImport& engine = Engine(context);
    OBQImportField* field = engine.FindField(argv[1]);
    if (!field) return OBQDEF_BAD_ARGUMENT;
    // Over the limit the pattern is dropped and an error is logged, but OBQDEF_OK lets the rest of
    // the definition load.
    if (field->exclusions.size() >= OBQImportField::kMaxExclusions) {
        engine.Log(OBQ_ERROR, "AddExclusionOnValue has exceeded the maximum number of exceptions");
        return OBQDEF_OK;
    }
    field->exclusions.emplace_back(argv[2]);
    return OBQDEF_OK;
}

// One message is shared by SETODBC and SETSQL, since both are refused once SETFILE has been used.
const char* const kFileThenOdbc =
    "You have already used the SetFile directive. You can not read from a file and an ODBC connection";

int SetOdbc(OBQDefinition& context, unsigned, char** argv) {
    OBQImport& engine = Engine(context);
    if (engine.flags & OBQIMPF_FILE) {
        engine.Log(OBQ_ERROR, "%s", kFileThenOdbc);
        return OBQDEF_EXCLUSIVE;
    }
    engine.connection = argv[1];
    engine.flags |= OBQIMPF_ODBC;
    return OBQDEF_OK;
}

// Only an earlier SETFILE is refused here, so SETSQL may come before or after SETODBC.
int SetSql(OBQDefinition& context, unsigned, char** argv) {
    OBQImport& engine = Engine(context);
    if (engine.flags & OBQIMPF_FILE) {
        engine.Log(OBQ_ERROR, "%s", kFileThenOdbc);
        return OBQDEF_EXCLUSIVE;
    }
    engine.query = argv[1];
    return OBQDEF_OK;
}

int AddTranslationFromSql(OBQDefinition& context, unsigned, char** argv) {
    OBQImport& engine = Engine(context);
    // The translations are read through the connection, so SETODBC must come first in the
    // definition.
    if (!(engine.flags & OBQIMPF_ODBC)) {
        engine.Log(OBQ_ERROR, "You must first call SetODBC to set the ODBC driver details");
        return OBQDEF_EXCLUSIVE;
    }
    OBQImportField* field = engine.FindField(argv[1]);
    if (!field) return OBQDEF_BAD_ARGUMENT;
    // The loader's own status is returned as the directive's result.
    return OBQImport_OdbcLoadTranslations(engine, *field, argv[2]);
}

int SetCsvDelimiter(OBQDefinition& context, unsigned, char** argv) {
    OBQImport& engine = Engine(context);
    if (engine.flags & OBQIMPF_ODBC) {
        engine.Log(OBQ_ERROR, "You can not process a CSV record when processing an ODBC field");
        return OBQDEF_EXCLUSIVE;
    }
    // The spec admits exactly one character, and only that first character is kept as the
    // delimiter.
    engine.csvDelimiter = argv[1][0];
    return OBQDEF_OK;
}

int SetRecordNumberExclusions(OBQDefinition& context, unsigned, char** argv) {
    // The pattern is kept as text and matched against record numbers when records are read.
    Engine(context).recordNumberFilter = argv[1];
    return OBQDEF_OK;
}

}  // namespace

const std::vector<OBQDirectiveSpec>& OBQImport_Directives() {
    // The argument spec shared by SETTRUNCATIONCHARS, SETLITERAL and ADDEXCLUSIONONVALUE;
    // SETREMOVECHARS and SETTIMEFORMAT write their own spec with a 10-character limit instead.
    const OBQArgumentSpec field = {"Name of field", OBQARG_STRING, 1, 128};
    // The table is a function-local static, built once on the first call; each entry holds the
    // name, a short text, the handler, the argument specs, the argument names and the help text.
    static const std::vector<OBQDirectiveSpec> table = {
        {"SETFILE", "Set the file name to be imported", SetFile, {{"Path to file for import", OBQARG_STRING, 1, 256}},
         "path",
         "Reads the input from this file instead of standard input (`stdin` names standard input); the last "
         "SETFILE wins. Not with SETODBC. A file that cannot be opened fails the run, and the message names it."},
        {"SETHEADERCOUNT", "Set the number of header records", SetHeaderCount,
         {{"Set the number of records per page to be considered headers", OBQARG_INTEGER, 1, 10, 0, INT32_MAX}},
         "count",
         "The first `count` records of every page are headers: they feed the fields extracted with a header "
         "index (EXTRACT's fourth argument) and are not handed to the program. A page begins at an ADDSTRING "
         "HEADER match; without HEADER strings the whole input is one page, so `SETHEADERCOUNT(1);` skips a "
         "title line."},
        {"ADDSTRING", "Add a header, exclusion, start or end string to the list", AddString,
         {{"Type of string (HEADER, EXCLUSION, START, END or TERMINATE)", OBQARG_STRING, 1, 10},
          {"Offset of string", OBQARG_INTEGER, 1, 10, 0, kMaxOffset},
          {"Pattern of string", OBQARG_STRING, 1, 256}},
         "type, offset, pattern",
         "Classifies records by their text from the 0-based character `offset` on (in CSV input too): "
         "HEADER starts a page; EXCLUSION skips the record unless an INCLUSION string matches it too; "
         "START and END read only the records from a START match up to, not including, an END match; "
         "TERMINATE ends the input there (that record is not read). The record is padded with spaces, so a "
         "pattern that tests how the text begins ends in `*`: `ADDSTRING(TERMINATE,0,\"TOTAL*\");`. Quote a "
         "pattern with small letters: unquoted, `Page*` becomes `PAGE*`."},
        {"EXTRACT", "Extract a field field from the header or body", Extract,
         {{"Name of field to extract", OBQARG_STRING, 1, 128},
          {"Offset of string to extract", OBQARG_INTEGER, 1, 10, 0, kMaxOffset},
          {"Length of string to extract", OBQARG_INTEGER, 1, 10, 0, kMaxLength},
          {"Header record index or 0=body", OBQARG_INTEGER, 1, 256, 0, UINT16_MAX}},
         "field, offset, length, header",
         "Says where the field's value lies: for fixed columns the 0-based character offset, for CSV input "
         "(SETCSVDELIMITER) the 1-based field number (0: the start of the line), for ODBC (SETODBC) the "
         "1-based column of the query (see \"What EXTRACT counts\"). The value keeps at most `length` "
         "characters, also after the cleaning directives. With `header` 0 the value comes from every body "
         "record; with k it comes from the k-th record of each page and stays for the page's body records. "
         "The directives that clean a field (REMOVESPACES, CHANGECASE, SETTRUNCATIONCHARS, SETREMOVECHARS, "
         "SETTIMEFORMAT) must follow its EXTRACT."},
        {"REMOVESPACES", "Remove leading and trailing spaces", RemoveSpaces,
         {{"Name of field to have leading/training spaces removed", OBQARG_STRING, 1, 128}},
         "field",
         "Removes the spaces (and control characters) around the value; fixed columns almost always need it. "
         "Write it after the field's EXTRACT: before it, it has no effect."},
        {"ADDTRANSLATION", "Add a translation pair", AddTranslation,
         {{"Name of field to translate", OBQARG_STRING, 1, 128},
          {"Matching pattern for translation", OBQARG_STRING, 1, 256},
          {"New pattern for translation", OBQARG_STRING, 1, 256}},
         "field, pattern, new",
         "Replaces a value that matches the pattern. The new value is an edit pattern: `*` stands for the old "
         "value, `^` drops the next character of it and `~` copies the next one, other characters are written "
         "as they are, and `#` alone gives `X-` and the value's CRC-32 in hexadecimal: "
         "`ADDTRANSLATION(CUSTOMER,\"104711\",\"ACME\");`, `ADDTRANSLATION(VOLUME,\"A*\",\"X*\");`. The "
         "translations of a field are tried in their order and the first that matches applies. The field "
         "must be given a value (EXTRACT or SETLITERAL) or the definition is refused."},
        {"ADDTRANSLATIONFROMFILE", "Add a translation pair from a file", AddTranslationFromFile,
         {{"Name of field to translate", OBQARG_STRING, 1, 128},
          {"File containing matching patterns for translation", OBQARG_STRING, 1, 256},
          {"New pattern for translation", OBQARG_STRING, 1, 256}},
         "field, file, new",
         "ADDTRANSLATION with each line of the file as a pattern, all with the same new value (an empty line "
         "matches only an empty value)."},
        {"ADDTRANSLATION2", "Add a translation pair but compare to alternative field", AddTranslation2,
         {{"Name of field", OBQARG_STRING, 1, 128},
          {"Name of field for compare", OBQARG_STRING, 1, 128},
          {"Matching pattern for translation", OBQARG_STRING, 1, 256},
          {"New pattern for translation", OBQARG_STRING, 1, 256}},
         "field, compare, pattern, new",
         "Like ADDTRANSLATION, but the pattern is matched against the value of the `compare` field (after its "
         "own ADDTRANSLATIONs), and the edit applies to `field`. These run after every ADDTRANSLATION: "
         "`ADDTRANSLATION2(CUSTOMER,VOLUME,\"A00009*\",\"ACMD\");` files those volumes under ACMD whatever the "
         "account said."},
        {"ADDTRANSLATION2FROMFILE", "Add a translation pair from a file, but compare to alternative field",
         AddTranslation2FromFile,
         {{"Name of field", OBQARG_STRING, 1, 128},
          {"Name of field for compare", OBQARG_STRING, 1, 128},
          {"File containing matchings pattern for translation", OBQARG_STRING, 1, 256},
          {"New pattern for translation", OBQARG_STRING, 1, 256}},
         "field, compare, file, new",
         "ADDTRANSLATION2 with each line of the file as a pattern, all with the same new value."},
        {"CHANGECASE", "Change Case (LOWER, UPPER, CAPITALIZED or INVERTED)", ChangeCase,
         {{"Name of field for case change", OBQARG_STRING, 1, 128}, {"Type of change", OBQARG_STRING, 1, 10}},
         "field, type",
         "Changes the case of the value: LOWER, UPPER, CAPITALIZED (first character upper, the rest lower) or "
         "INVERTED, or 1 to 4 for these. After the field's EXTRACT."},
        {"SETTRUNCATIONCHARS", "Set a string of characters that indicate the point of string truncation",
         SetTruncationChars, {field, {"Characters to truncate at", OBQARG_STRING, 1, 10}},
         "field, characters",
         "Cuts the value before the first occurrence of the first of the characters (in their order) that "
         "occurs in it: with `\"/-\"` the value `12-34/5` becomes `12-34`. After the field's EXTRACT."},
        {"SETLITERAL", "Set to a literal value", SetLiteral, {field, {"Literal value", OBQARG_STRING, 1, 100}},
         "field, value",
         "Gives the field the same value in every record, for input that does not carry it: "
         "`SETLITERAL(MEDIA,\"LTO7\");`. Translations still apply to it."},
        {"SETNOBODYRECORDS", "There are no body records so force processing on the last header record",
         SetNoBodyRecords, {},
         "",
         "For input whose pages hold header records only: the last header record of every page is handed to "
         "the program as a record."},
        {"SETREMOVECHARS", "Remove specified characters from a value", SetRemoveChars,
         {{"Name of field", OBQARG_STRING, 1, 10}, {"Characters to be removed", OBQARG_STRING, 1, 10}},
         "field, characters",
         "Deletes every one of the characters from the value: `SETREMOVECHARS(VOLUME,\"-.\");`. The field "
         "name may have at most 10 characters, so DESCRIPTION cannot be named. After the field's EXTRACT."},
        {"SETTIMEFORMAT", "Set the time format for translating a time/date value", SetTimeFormat,
         {{"Name of field", OBQARG_STRING, 1, 10}, {"Time format", OBQARG_STRING, 1, 30}},
         "field, format",
         "Reads the value as a local date and time with a strptime format and replaces it by the seconds "
         "since 1970, the form INDATE, OUTDATE and MOVEDATE take; an empty or unreadable value becomes 0 (no "
         "date). Write `%%` for each `%`: `SETTIMEFORMAT(INDATE,\"%%d%%m%%Y\");`. The seconds have 10 digits "
         "and the value keeps the EXTRACT length, so extract a date with a length of at least 10. After the "
         "field's EXTRACT."},
        {"SETPRESCRIPT", "Set Pre-Processing Script", SetPreScript,
         {{"Path to script to run before import", OBQARG_STRING, 1, 256}},
         "command",
         "A command line run through `/bin/sh` before the input is read; when it does not exit with 0 the "
         "input is not read and the run fails."},
        {"SETPOSTSCRIPT", "Set Post-Processing Script", SetPostScript,
         {{"Path to script to run after import", OBQARG_STRING, 1, 256}},
         "command",
         "A command line run through `/bin/sh` after the whole input was read; when it does not exit with 0 "
         "the run fails."},
        {"ADDEXCLUSIONONVALUE", "Skip processing on field value", AddExclusionOnValue,
         {field, {"Matching pattern for exclusion", OBQARG_STRING, 1, 256}},
         "field, pattern",
         "Skips every record whose value of the field, after cleaning and translation, matches the pattern "
         "(a field without value is matched as an empty text); up to 255 patterns a field: "
         "`ADDEXCLUSIONONVALUE(MEDIA,\"DLT*\");`."},
        {"SETODBC", "Set ODBC connection details", SetOdbc, {{"ODBC string", OBQARG_STRING, 1, 512}},
         "connection",
         "Reads the rows of SETSQL's query through ODBC instead of text lines; the connection string is the "
         "driver's (`\"DRIVER=SQLite3;Database=/srv/irm/vault.db\"`). Not with SETFILE or SETCSVDELIMITER. "
         "ADDSTRING strings do not apply to rows."},
        {"SETSQL", "Set SQL query string", SetSql, {{"SQL string", OBQARG_STRING, 1, 512}},
         "query",
         "The query whose rows SETODBC reads, in the driver's SQL; EXTRACT's offset is a column of its result."},
        {"ADDTRANSLATIONFROMSQL", "Add a set of translation pairs from a database table", AddTranslationFromSql,
         {{"Name of field to translate", OBQARG_STRING, 1, 128},
          {"SQL statement to extract translation pairs", OBQARG_STRING, 1, 256}},
         "field, query",
         "Loads translations of the field from a query through SETODBC's connection (so after SETODBC): "
         "column 1 is the pattern, column 2 the new value; a row with an empty column is skipped."},
        {"SETCSVDELIMITER", "Enable CSV processing of input string and set delimiter", SetCsvDelimiter,
         {{"Delimiter (usually a comma)", OBQARG_STRING, 1, 1}},
         "delimiter",
         "Reads every line as CSV fields separated by the delimiter; EXTRACT's offset is then a field number. "
         "Quote the delimiter: `SETCSVDELIMITER(\",\");` (unquoted, a comma separates the statement's "
         "arguments). A field in double quotes may hold the delimiter; `\"\"` in it is one double quote, and "
         "`=\"007\"` reads as 007."},
        {"SetRecordNumberExclusions", "Set a record number filter for record indexes that should be excluded",
         SetRecordNumberExclusions, {{"Exclusion Filter", OBQARG_STRING, 1, 256}},
         "pattern",
         "Skips the records whose line number matches the pattern; the first line of the input is 0 and every "
         "line read counts: `SETRECORDNUMBEREXCLUSIONS(\"[0-2]\");` skips the first three."},
    };
    // A reference to the static table is returned, so callers share the one table and never copy
    // it.
    return table;
}
