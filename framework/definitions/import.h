// OBQImport: the import engine. An import definition (definition-file language plus the
// engine's directives) says which input records are headers or skipped, where each named field
// lies (a fixed position, a CSV field or a query column), how its value is cleaned and
// translated. The engine reads the input record by record and hands every body record to the
// program's callback, which reads the fields by name.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "definitions/csv.h"
#include "definitions/definition.h"
#include "reports/report.h"

class OBQProgram;
struct OBQImportField;

// Item types, in the order of their directives in the definition.
enum : uint8_t {
    OBQITEM_EXCLUSION = 1,
    OBQITEM_INCLUSION = 2,
    OBQITEM_HEADER = 3,
    OBQITEM_START = 4,
    OBQITEM_TERMINATE = 5,
    OBQITEM_END = 6,
    OBQITEM_FIELD = 7,  // a field extract or a literal
};

// Item flags.
enum : uint32_t { OBQITEMF_LITERAL = 0x1, OBQITEMF_TRIM = 0x2 };

// Engine flags.
enum : uint32_t { OBQIMPF_FILE = 0x1, OBQIMPF_ODBC = 0x2, OBQIMPF_RAWINPUT = 0x4 };

// Results of Run.
enum : int { OBQIMP_OK = 0, OBQIMP_INPUT_FAILED = 1, OBQIMP_PRE_FAILED = 2, OBQIMP_POST_FAILED = 3 };

class OBQTimeCache;

// What is decided about a pattern once, before a run reads: most patterns are a literal text, or
// a literal start and one closing star, and are answered by comparing characters.
struct OBQPatternPlan {
    enum : uint8_t { kMatcher = 0, kExact = 1, kPrefix = 2, kAny = 3 };
    uint8_t form = kMatcher;
    size_t literal = 0;  // characters of the literal text or start
};

// Where an item's value keeps its characters.
enum : uint8_t {
    OBQVALUE_OWN = 0,    // the item's text, a constant or nothing
    OBQVALUE_INPUT = 1,  // the input being read (copied into the text before that input moves)
    OBQVALUE_CACHE = 2,  // the item's date cache (replaced whenever the cache takes a new date)
};

struct OBQImportItem {
    OBQImportItem();
    ~OBQImportItem();
    // Moving keeps a value that shows the item's own text or translation pointing at the moved copy.
    OBQImportItem(OBQImportItem&&) noexcept;
    OBQImportItem& operator=(OBQImportItem&&) noexcept;

    uint8_t type = 0;
    uint16_t offset = 0;          // strings: where the pattern is matched; extracts: position,
                                  // CSV field number or query column
    size_t length = 0;            // strings: pattern length; extracts: characters to take
    uint16_t headerIndex = 0;     // extracts: 0 body records, k the k-th record of the page
    std::string text;             // strings: the pattern; extracts: room for a value that is
                                  // copied; literals: the value
    std::string_view value = std::string_view("", 0);  // extracts and literals: the value (see
                                                       // valueHome); never without characters to point at
    uint8_t valueHome = OBQVALUE_OWN;
    std::string translated;       // room for the field's value after an edit
    std::string_view translatedValue = std::string_view("", 0);  // the field's value after a translation
                                                                 // (at most 1023)
    std::string truncation;       // SETTRUNCATIONCHARS, empty for none
    std::string removal;          // SETREMOVECHARS, empty for none
    std::string timeFormat;       // SETTIMEFORMAT, empty for none
    uint8_t caseMode = 0;         // 0 none, 1 lower, 2 upper, 3 capitalized, 4 inverted
    uint32_t flags = 0;
    std::unique_ptr<OBQTimeCache> timeCache;  // converted dates, so repeated dates cost nothing
    long long seconds = 0;        // a converted date: the seconds value shows, while secondsValid
    bool secondsValid = false;
    OBQPatternPlan plan;          // strings: the pattern's plan while a run reads
};

struct OBQImportTranslation {
    std::string pattern;
    std::string newValue;                  // an edit pattern: "*" stands for the old value
    OBQImportField* compare = nullptr;     // pass 2: match this field's value instead
    OBQPatternPlan plan;                   // the pattern's plan while a run reads
    bool constant = false;                 // while a run reads: newValue is the edit's result
};

struct OBQImportField {
    static constexpr size_t kNameWidth = 20;
    static constexpr size_t kMaxExclusions = 255;

    char name[kNameWidth + 1] = {};
    const std::string_view* value = nullptr;  // the item's value or its translated value; none without item
    int item = -1;                         // index of the latest EXTRACT or SETLITERAL, -1 for none
    std::vector<OBQImportTranslation> translations;
    uint32_t matchedTranslation = 0;       // 1-based position applied to this record, 0 for none
    std::vector<std::string> exclusions;   // ADDEXCLUSIONONVALUE patterns
    uint32_t flags = 0;                    // 1: referenced (has an EXTRACT or SETLITERAL), 2: required
};

class OBQImport {
public:
    static constexpr size_t kMaxItems = 128;
    static constexpr size_t kMaxFields = 100;
    static constexpr size_t kRecordLength = 2047;
    static constexpr size_t kMaxTranslated = 1023;

    OBQImport() = default;
    ~OBQImport() { Destroy(); }
    OBQImport(const OBQImport&) = delete;
    OBQImport& operator=(const OBQImport&) = delete;

    // Clears the engine, registers its directives with the parser and sets the log.
    void Init(OBQProgram* log);

    // --- operations -------------------------------------------------------------------------
    void Destroy();
    void ListFields();
    // Parses the definition, then checks that translated fields are extracted. 1 or 0.
    int Load(const char* path);
    // 0 success, 1 input cannot be opened or queried, 2 pre-command failed or a command refused
    // (nothing was read), 3 post-command failed.
    int Run();
    // Runs with a callback that shows every record's fields instead of the program's callback.
    int DumpRun();
    // Declares a field; the new count, or 0 when 100 are declared.
    unsigned AddField(const char* name);
    // Declared fields that every record needs: Load refuses a definition that gives one of them
    // no value (no EXTRACT or SETLITERAL). With refuse false, as in dump mode, where a definition
    // is built up field by field, Load only warns.
    void RequireFields(std::initializer_list<const char*> names, bool refuse = true);
    // Copies the field's value into buffer (size bytes, cleared first; not terminated when the
    // value fills it).
    void GetValue(const char* name, char* buffer, size_t size);
    int HasValue(const char* name);
    int IsBypass(const char* name);
    // The declared field, or nullptr after listing the valid names.
    OBQImportField* FindField(const char* name);
    // The seconds of a field whose value is a date the engine converted (what its decimal text
    // says), so a program need not read the text back; false for any other value.
    bool SecondsOf(const OBQImportField* field, long long& seconds) const {
        if (!field || field->item < 0) return false;
        const OBQImportItem& item = items[static_cast<size_t>(field->item)];
        if (!item.secondsValid || field->value != &item.value) return false;
        seconds = item.seconds;
        return true;
    }

    // The field's current value ("" when it has none).
    static std::string_view ValueOf(const OBQImportField* field) {
        return field && field->value ? std::string_view(*field->value) : std::string_view();
    }

    // --- data -------------------------------------------------------------------------------
    OBQDefinition parser;
    OBQReport report;
    OBQCSVFields csvFields;
    FILE* input = stdin;
    void* programContext = nullptr;
    std::string inputPath;            // SETFILE
    std::string recordNumberFilter;   // SetRecordNumberExclusions
    std::string connection;           // SETODBC
    std::string query;                // SETSQL
    std::string preCommand;           // SETPRESCRIPT
    std::string postCommand;          // SETPOSTSCRIPT
    std::vector<OBQSubstitution> preCommandValues;   // what $NAME and %NAME put into preCommand
    std::vector<OBQSubstitution> postCommandValues;  // and into postCommand
    uint64_t pageIndex = 0;
    uint64_t recordIndex = 0;
    char csvDelimiter = 0;
    uint32_t flags = 0;
    uint32_t processedCount = 0;
    OBQProgram* log = nullptr;
    uint32_t headerCount = 0;
    int noBodyRecords = 0;
    int waitingForStart = 0;
    bool refuseMissingFields = true;  // RequireFields: refuse (or only warn of) a missing field
    std::vector<OBQImportItem> items;
    std::vector<std::unique_ptr<OBQImportField>> fields;  // sorted by name
    char record[kRecordLength + 1] = {};
    size_t recordLength = 0;          // characters read into record before padding
    std::function<int(OBQImport&)> recordCallback;

    // --- the parts of a run (public so the ODBC source and the tests can use them) ----------
    void Log(int severity, const char* format, ...) const __attribute__((format(printf, 3, 4)));
    // Cuts every extract that applies to the current record (text input).
    void ExtractFields();
    // Cleans a value the way the item says: spaces, case, truncation, removal, time format, length.
    void CleanValue(OBQImportItem& item, std::string& value);
    // Sets the item's value to raw (a field cut from the record) cleaned as CleanValue does.
    void SetCleanValue(OBQImportItem& item, std::string_view raw);
    // Copies into the items' own text every value that shows the input being read, before
    // that input is overwritten or freed.
    void KeepInputValues();
    // The seconds of a date text read with the item's time format, as decimal text ("0" for an
    // empty text or one that does not read); value may be the text itself.
    void ConvertTime(OBQImportItem& item, std::string_view text, std::string& value);
    void Translate();
    // 1 when a value exclusion or the record-number filter excludes the record.
    int Excluded(uint64_t lineCounter);
    // 1 when a string of that type matches the current record.
    int StringMatch(uint8_t type) const;
    // The input loop over text records; the ODBC row loop replaces it when SETODBC was used.
    int ReadText();
    // Runs a pre- or post-command through /bin/sh; its exit status (nonzero on failure). The
    // secrets among `values` reach it through its environment.
    int RunCommand(const std::string& command, const std::vector<OBQSubstitution>& values) const;

    uint32_t stringCounts[8] = {};    // items per string type, so absent types cost nothing

private:
    // While Run reads, the fields that have translations or exclusions, so the loops per record
    // skip the rest (the other fields' values are set once when the run starts).
    void PlanFields();
    // Sets the value of a date item from the date text (trimmed and cut from the record).
    void SetTimeValue(OBQImportItem& item, std::string_view raw);
    // Sets the value of an item that is only trimmed (when asked) and cut to its length.
    void SetPlainValue(OBQImportItem& item, std::string_view raw);
    // While Run reads: the extracts in item order, each with how its value is made, and the
    // string items of each type.
    struct PlannedExtract {
        enum : uint8_t { kPlain, kDate, kCleaned };  // trimmed and cut; and a time format; the rest
        OBQImportItem* item;
        uint8_t kind;
    };
    std::vector<PlannedExtract> extracts_;
    std::vector<const OBQImportItem*> strings_[8];
    std::vector<OBQImportField*> translatingFields_;
    std::vector<OBQImportField*> comparingFields_;  // translating fields with a compare field
    // While ReadText reads: the input line whose first recordLength characters the record
    // holds as they are (values may show them there instead of being copied), or none.
    const char* inputLine_ = nullptr;
    std::string editInput_;  // a value that is not a string of its own, as the edit reads it
    std::vector<const OBQImportField*> excludingFields_;
    bool planned_ = false;
};

// The system's pattern matcher (ZEPH10Pattern_Match) with the answers that a pattern's literal
// start decides given at once; what the engine matches strings, translations and exclusions with.
int OBQImport_Match(const std::string& pattern, const char* subject, size_t length);
// The same answers with what was decided about the pattern beforehand.
OBQPatternPlan OBQImport_PlanPattern(const std::string& pattern);
int OBQImport_Match(const std::string& pattern, const OBQPatternPlan& plan, const char* subject, size_t length);

// Handlers of the engine's directives, as a table.
const std::vector<OBQDirectiveSpec>& OBQImport_Directives();

// The ODBC source of the engine. Without ODBC support built in, these report that and fail.
int OBQImport_OdbcRun(OBQImport& engine);
int OBQImport_OdbcLoadTranslations(OBQImport& engine, OBQImportField& field, const char* query);
void OBQImport_OdbcListSources(OBQImport& engine);
