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
constexpr int32_t kMaxLength = static_cast<int32_t>(OBQImport::kRecordLength);

OBQImport& Engine(OBQDefinition& context) { return *static_cast<OBQImport*>(context.owner); }

// The field's current item, or nullptr when it has none yet.
OBQImportItem* ItemOf(OBQImport& engine, const OBQImportField& field) {
    return field.item >= 0 ? &engine.items[static_cast<size_t>(field.item)] : nullptr;
}

// Room for one more item; refuses the 129th.
bool RoomForItem(OBQImport& engine, const char* directive) {
    if (engine.items.size() < OBQImport::kMaxItems) return true;
    engine.Log(OBQ_ERROR, "%s refused: a definition holds at most %u ADDSTRING, EXTRACT and SETLITERAL statements",
               directive, unsigned(OBQImport::kMaxItems));
    return false;
}

int SetFile(OBQDefinition& context, unsigned, char** argv) {
    OBQImport& engine = Engine(context);
    if (engine.flags & OBQIMPF_ODBC) {
        engine.Log(OBQ_ERROR,
                   "You have already used the SetODBC directive. You can not read from a file and an ODBC connection");
        return OBQDEF_EXCLUSIVE;
    }
    engine.inputPath = argv[1];
    engine.flags |= OBQIMPF_FILE;
    return OBQDEF_OK;
}

int SetHeaderCount(OBQDefinition& context, unsigned, char** argv) {
    Engine(context).headerCount = static_cast<uint32_t>(strtoul(argv[1], nullptr, 10));
    return OBQDEF_OK;
}

int AddString(OBQDefinition& context, unsigned, char** argv) {
    OBQImport& engine = Engine(context);
    static const struct {
        const char* name;
        uint8_t type;
    } kinds[] = {{"EXCLUSION", OBQITEM_EXCLUSION}, {"INCLUSION", OBQITEM_INCLUSION}, {"HEADER", OBQITEM_HEADER},
                 {"START", OBQITEM_START},         {"END", OBQITEM_END},             {"TERMINATE", OBQITEM_TERMINATE}};
    uint8_t type = 0;
    for (const auto& kind : kinds)
        if (strcmp(argv[1], kind.name) == 0) type = kind.type;
    if (type == 0) {
        engine.Log(OBQ_ERROR, "AddString argument 1 can only be EXCLUSION|INCLUSION|HEADER|START|END|TERMINATE");
        return OBQDEF_BAD_KEYWORD;
    }
    if (!RoomForItem(engine, "ADDSTRING")) return OBQDEF_BAD_ARGUMENT;
    OBQImportItem item;
    item.type = type;
    item.offset = static_cast<uint16_t>(atoi(argv[2]));
    item.text = argv[3];
    item.length = item.text.size();
    engine.items.push_back(std::move(item));
    ++engine.stringCounts[type];
    if (type == OBQITEM_START) engine.waitingForStart = 1;
    return OBQDEF_OK;
}

int Extract(OBQDefinition& context, unsigned, char** argv) {
    OBQImport& engine = Engine(context);
    OBQImportField* field = engine.FindField(argv[1]);
    if (!field) return OBQDEF_BAD_ARGUMENT;
    if (!RoomForItem(engine, "EXTRACT")) return OBQDEF_BAD_ARGUMENT;
    OBQImportItem item;
    item.type = OBQITEM_FIELD;
    item.offset = static_cast<uint16_t>(atoi(argv[2]));
    item.length = static_cast<size_t>(atoi(argv[3]));
    item.headerIndex = static_cast<uint16_t>(atoi(argv[4]));
    item.text.reserve(item.length + 1);
    engine.items.push_back(std::move(item));
    field->item = static_cast<int>(engine.items.size() - 1);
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
    item.flags = OBQITEMF_LITERAL;
    item.text = argv[2];
    item.length = item.text.size();
    engine.items.push_back(std::move(item));
    OBQImportItem& added = engine.items.back();
    added.value = added.text;
    field->item = static_cast<int>(engine.items.size() - 1);
    field->flags |= 1;
    return OBQDEF_OK;
}

int RemoveSpaces(OBQDefinition& context, unsigned, char** argv) {
    OBQImport& engine = Engine(context);
    OBQImportField* field = engine.FindField(argv[1]);
    if (!field) return OBQDEF_BAD_ARGUMENT;
    if (OBQImportItem* item = ItemOf(engine, *field)) item->flags |= OBQITEMF_TRIM;
    return OBQDEF_OK;
}

int ChangeCase(OBQDefinition& context, unsigned, char** argv) {
    OBQImport& engine = Engine(context);
    OBQImportField* field = engine.FindField(argv[1]);
    if (!field) return OBQDEF_BAD_ARGUMENT;
    static const char* const modes[] = {"LOWER", "UPPER", "CAPITALIZED", "INVERTED"};
    int mode = 0;
    for (int i = 0; i < 4; ++i)
        if (strcmp(argv[2], modes[i]) == 0) mode = i + 1;
    if (argv[2][0] >= '1' && argv[2][0] <= '4' && argv[2][1] == '\0') mode = argv[2][0] - '0';
    if (mode == 0) {
        engine.Log(OBQ_ERROR, "ChangeCase argument 2 can only be LOWER|UPPER|CAPITALIZED|INVERTED");
        return OBQDEF_BAD_KEYWORD;
    }
    if (OBQImportItem* item = ItemOf(engine, *field)) item->caseMode = static_cast<uint8_t>(mode);
    return OBQDEF_OK;
}

// SETTRUNCATIONCHARS, SETREMOVECHARS and SETTIMEFORMAT: one text option on the field's item.
int SetItemText(OBQDefinition& context, char** argv, std::string OBQImportItem::*member) {
    OBQImport& engine = Engine(context);
    OBQImportField* field = engine.FindField(argv[1]);
    if (!field) return OBQDEF_BAD_ARGUMENT;
    if (OBQImportItem* item = ItemOf(engine, *field)) item->*member = argv[2];
    return OBQDEF_OK;
}
int SetTruncationChars(OBQDefinition& c, unsigned, char** argv) { return SetItemText(c, argv, &OBQImportItem::truncation); }
int SetRemoveChars(OBQDefinition& c, unsigned, char** argv) { return SetItemText(c, argv, &OBQImportItem::removal); }
int SetTimeFormat(OBQDefinition& c, unsigned, char** argv) { return SetItemText(c, argv, &OBQImportItem::timeFormat); }

int AddTranslation(OBQDefinition& context, unsigned, char** argv) {
    OBQImport& engine = Engine(context);
    OBQImportField* field = engine.FindField(argv[1]);
    if (!field) return OBQDEF_BAD_ARGUMENT;
    field->translations.push_back({argv[2], argv[3], nullptr});
    return OBQDEF_OK;
}

int AddTranslation2(OBQDefinition& context, unsigned, char** argv) {
    OBQImport& engine = Engine(context);
    OBQImportField* field = engine.FindField(argv[1]);
    OBQImportField* compare = field ? engine.FindField(argv[2]) : nullptr;
    if (!field || !compare) return OBQDEF_BAD_ARGUMENT;
    field->translations.push_back({argv[3], argv[4], compare});
    return OBQDEF_OK;
}

// Every line of the file (in pieces of at most 255 characters) becomes a pattern.
int TranslationsFromFile(OBQImport& engine, OBQImportField* field, OBQImportField* compare, const char* path,
                         const char* newValue, const char* description) {
    OBQFile file;
    file.owner = engine.log;
    FILE* stream = OBQFile_Open(&file, path, "r", description);
    if (!stream) {
        engine.Log(OBQ_ERROR, "\t Translation file %s cannot be read: %s", path, strerror(errno));
        return OBQDEF_BAD_ARGUMENT;
    }
    char piece[256];
    while (fgets(piece, sizeof piece, stream)) {
        size_t length = strlen(piece);
        while (length > 0 && (piece[length - 1] == '\n' || piece[length - 1] == '\r')) piece[--length] = '\0';
        field->translations.push_back({piece, newValue, compare});
    }
    // A file that fails part way would leave the field with some of its translations only.
    const int error = ferror(stream) ? (errno != 0 ? errno : EIO) : 0;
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
    Engine(context).noBodyRecords = 1;
    return OBQDEF_OK;
}

int SetPreScript(OBQDefinition& context, unsigned, char** argv) {
    Engine(context).preCommand = argv[1];
    Engine(context).preCommandValues = context.substitutions;
    return OBQDEF_OK;
}

int SetPostScript(OBQDefinition& context, unsigned, char** argv) {
    Engine(context).postCommand = argv[1];
    Engine(context).postCommandValues = context.substitutions;
    return OBQDEF_OK;
}

int AddExclusionOnValue(OBQDefinition& context, unsigned, char** argv) {
    OBQImport& engine = Engine(context);
    OBQImportField* field = engine.FindField(argv[1]);
    if (!field) return OBQDEF_BAD_ARGUMENT;
    if (field->exclusions.size() >= OBQImportField::kMaxExclusions) {
        engine.Log(OBQ_ERROR, "AddExclusionOnValue has exceeded the maximum number of exceptions");
        return OBQDEF_OK;
    }
    field->exclusions.emplace_back(argv[2]);
    return OBQDEF_OK;
}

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
    if (!(engine.flags & OBQIMPF_ODBC)) {
        engine.Log(OBQ_ERROR, "You must first call SetODBC to set the ODBC driver details");
        return OBQDEF_EXCLUSIVE;
    }
    OBQImportField* field = engine.FindField(argv[1]);
    if (!field) return OBQDEF_BAD_ARGUMENT;
    return OBQImport_OdbcLoadTranslations(engine, *field, argv[2]);
}

int SetCsvDelimiter(OBQDefinition& context, unsigned, char** argv) {
    OBQImport& engine = Engine(context);
    if (engine.flags & OBQIMPF_ODBC) {
        engine.Log(OBQ_ERROR, "You can not process a CSV record when processing an ODBC field");
        return OBQDEF_EXCLUSIVE;
    }
    engine.csvDelimiter = argv[1][0];
    return OBQDEF_OK;
}

int SetRecordNumberExclusions(OBQDefinition& context, unsigned, char** argv) {
    Engine(context).recordNumberFilter = argv[1];
    return OBQDEF_OK;
}

}  // namespace

const std::vector<OBQDirectiveSpec>& OBQImport_Directives() {
    const OBQArgumentSpec field = {"Name of field", OBQARG_STRING, 1, 128};
    static const std::vector<OBQDirectiveSpec> table = {
        {"SETFILE", "Set the file name to be imported", SetFile, {{"Path to file for import", OBQARG_STRING, 1, 256}}},
        {"SETHEADERCOUNT", "Set the number of header records", SetHeaderCount,
         {{"Set the number of records per page to be considered headers", OBQARG_INTEGER, 1, 10, 0, INT32_MAX}}},
        {"ADDSTRING", "Add a header, exclusion, start or end string to the list", AddString,
         {{"Type of string (HEADER, EXCLUSION, START, END or TERMINATE)", OBQARG_STRING, 1, 10},
          {"Offset of string", OBQARG_INTEGER, 1, 10, 0, kMaxOffset},
          {"Pattern of string", OBQARG_STRING, 1, 256}}},
        {"EXTRACT", "Extract a field field from the header or body", Extract,
         {{"Name of field to extract", OBQARG_STRING, 1, 128},
          {"Offset of string to extract", OBQARG_INTEGER, 1, 10, 0, kMaxOffset},
          {"Length of string to extract", OBQARG_INTEGER, 1, 10, 0, kMaxLength},
          {"Header record index or 0=body", OBQARG_INTEGER, 1, 256, 0, UINT16_MAX}}},
        {"REMOVESPACES", "Remove leading and trailing spaces", RemoveSpaces,
         {{"Name of field to have leading/training spaces removed", OBQARG_STRING, 1, 128}}},
        {"ADDTRANSLATION", "Add a translation pair", AddTranslation,
         {{"Name of field to translate", OBQARG_STRING, 1, 128},
          {"Matching pattern for translation", OBQARG_STRING, 1, 256},
          {"New pattern for translation", OBQARG_STRING, 1, 256}}},
        {"ADDTRANSLATIONFROMFILE", "Add a translation pair from a file", AddTranslationFromFile,
         {{"Name of field to translate", OBQARG_STRING, 1, 128},
          {"File containing matching patterns for translation", OBQARG_STRING, 1, 256},
          {"New pattern for translation", OBQARG_STRING, 1, 256}}},
        {"ADDTRANSLATION2", "Add a translation pair but compare to alternative field", AddTranslation2,
         {field,
          {"Name of field for compare", OBQARG_STRING, 1, 128},
          {"Matching pattern for translation", OBQARG_STRING, 1, 256},
          {"New pattern for translation", OBQARG_STRING, 1, 256}}},
        {"ADDTRANSLATION2FROMFILE", "Add a translation pair from a file, but compare to alternative field",
         AddTranslation2FromFile,
         {field,
          {"Name of field for compare", OBQARG_STRING, 1, 128},
          {"File containing matchings pattern for translation", OBQARG_STRING, 1, 256},
          {"New pattern for translation", OBQARG_STRING, 1, 256}}},
        {"CHANGECASE", "Change Case (LOWER, UPPER, CAPITALIZED or INVERTED)", ChangeCase,
         {{"Name of field for case change", OBQARG_STRING, 1, 128}, {"Type of change", OBQARG_STRING, 1, 10}}},
        {"SETTRUNCATIONCHARS", "Set a string of characters that indicate the point of string truncation",
         SetTruncationChars, {field, {"Characters to truncate at", OBQARG_STRING, 1, 10}}},
        {"SETLITERAL", "Set to a literal value", SetLiteral, {field, {"Literal value", OBQARG_STRING, 1, 100}}},
        {"SETNOBODYRECORDS", "There are no body records so force processing on the last header record",
         SetNoBodyRecords, {}},
        {"SETREMOVECHARS", "Remove specified characters from a value", SetRemoveChars,
         {{"Name of field", OBQARG_STRING, 1, 10}, {"Characters to be removed", OBQARG_STRING, 1, 10}}},
        {"SETTIMEFORMAT", "Set the time format for translating a time/date value", SetTimeFormat,
         {{"Name of field", OBQARG_STRING, 1, 10}, {"Time format", OBQARG_STRING, 1, 30}}},
        {"SETPRESCRIPT", "Set Pre-Processing Script", SetPreScript,
         {{"Path to script to run before import", OBQARG_STRING, 1, 256}}},
        {"SETPOSTSCRIPT", "Set Post-Processing Script", SetPostScript,
         {{"Path to script to run after import", OBQARG_STRING, 1, 256}}},
        {"ADDEXCLUSIONONVALUE", "Skip processing on field value", AddExclusionOnValue,
         {field, {"Matching pattern for exclusion", OBQARG_STRING, 1, 256}}},
        {"SETODBC", "Set ODBC connection details", SetOdbc, {{"ODBC string", OBQARG_STRING, 1, 512}}},
        {"SETSQL", "Set SQL query string", SetSql, {{"SQL string", OBQARG_STRING, 1, 512}}},
        {"ADDTRANSLATIONFROMSQL", "Add a set of translation pairs from a database table", AddTranslationFromSql,
         {{"Name of field to translate", OBQARG_STRING, 1, 128},
          {"SQL statement to extract translation pairs", OBQARG_STRING, 1, 256}}},
        {"SETCSVDELIMITER", "Enable CSV processing of input string and set delimiter", SetCsvDelimiter,
         {{"Delimiter (usually a comma)", OBQARG_STRING, 1, 1}}},
        {"SetRecordNumberExclusions", "Set a record number filter for record indexes that should be excluded",
         SetRecordNumberExclusions, {{"Exclusion Filter", OBQARG_STRING, 1, 256}}},
    };
    return table;
}
