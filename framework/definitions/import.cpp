/*
 * Sets up, tears down and queries the import engine, and keeps its items' string views valid when
 * items move. Init resets every member and registers the engine's directives with its parser, so
 * it comes before Load. Fields are kept sorted by name, which lets FindField use a binary search.
 * Each field's value pointer refers into an item, so Destroy clears those pointers before the
 * items are freed. Load parses the definition and then refuses translations or required fields
 * that no EXTRACT or SETLITERAL fills.
 */
#include "definitions/import.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "definitions/time_cache.h"
#include "runtime/program.h"

OBQImportItem::OBQImportItem() = default;
OBQImportItem::~OBQImportItem() = default;
// Members start with their default values, and the move assignment then takes everything over.
OBQImportItem::OBQImportItem(OBQImportItem&& other) noexcept { *this = std::move(other); }

namespace {

// The position of view inside owner's characters, or npos when it shows other characters.
size_t PositionIn(const std::string& owner, std::string_view view) {
    const char* begin = owner.data();
    // Returns npos when any part of the view lies outside the owner's buffer; an empty view at the
    // buffer's end counts as inside.
    if (view.data() < begin || view.data() + view.size() > begin + owner.size()) return std::string::npos;
    return static_cast<size_t>(view.data() - begin);
}

}  // namespace

OBQImportItem& OBQImportItem::operator=(OBQImportItem&& other) noexcept {
    if (this == &other) return *this;
    // A short string's characters move with it: views of them are set again afterwards.
    const size_t valueAt = other.valueHome == OBQVALUE_OWN ? PositionIn(other.text, other.value) : std::string::npos;
    const size_t translatedAt = PositionIn(other.translated, other.translatedValue);
    type = other.type;
    offset = other.offset;
    length = other.length;
    headerIndex = other.headerIndex;
    text = std::move(other.text);
    value = other.value;
    valueHome = other.valueHome;
    translated = std::move(other.translated);
    translatedValue = other.translatedValue;
    truncation = std::move(other.truncation);
    removal = std::move(other.removal);
    timeFormat = std::move(other.timeFormat);
    caseMode = other.caseMode;
    flags = other.flags;
    timeCache = std::move(other.timeCache);
    seconds = other.seconds;
    secondsValid = other.secondsValid;
    plan = other.plan;
    if (valueAt != std::string::npos) value = std::string_view(text.data() + valueAt, value.size());
    if (translatedAt != std::string::npos)
        translatedValue = std::string_view(translated.data() + translatedAt, translatedValue.size());
    // The source is left with empty views of a constant and an own home, so its views still have
    // characters to point at.
    other.value = std::string_view("", 0);
    other.valueHome = OBQVALUE_OWN;
    other.translatedValue = std::string_view("", 0);
    return *this;
}

void OBQImport::Init(OBQProgram* logTarget) {
    // Calling Destroy first lets a second Init release the old fields, report and parser.
    Destroy();
    csvFields.Clear();
    input = stdin;
    programContext = nullptr;
    inputPath.clear();
    recordNumberFilter.clear();
    connection.clear();
    query.clear();
    preCommand.clear();
    postCommand.clear();
    preCommandValues.clear();
    postCommandValues.clear();
    pageIndex = recordIndex = 0;
    csvDelimiter = 0;
    flags = 0;
    processedCount = 0;
    log = logTarget;
    headerCount = 0;
    noBodyRecords = 0;
    waitingForStart = 0;
    refuseMissingFields = true;
    items.clear();
    items.reserve(kMaxItems);  // fields point into the items: they must never move
    fields.clear();
    // The record is padded with spaces up to kRecordLength and terminated; recordLength counts the
    // characters actually read.
    memset(record, ' ', kRecordLength);
    record[kRecordLength] = '\0';
    recordLength = 0;
    recordCallback = nullptr;
    std::fill(std::begin(stringCounts), std::end(stringCounts), 0u);
    OBQReport_Init(&report);
    parser.Init(logTarget);
    // owner is set before Register, so the directive handlers can reach this engine through the
    // parser.
    parser.owner = this;
    parser.Register(OBQImport_Directives());
    // Only the variable's presence matters, not its value.
    if (getenv("ZEPHPRINTRAWINPUT")) flags |= OBQIMPF_RAWINPUT;
}

void OBQImport::Destroy() {
    // Value pointers are cleared first, so no field is left pointing at an item that is about to
    // be destroyed.
    for (auto& field : fields) field->value = nullptr;
    fields.clear();
    items.clear();
    std::fill(std::begin(stringCounts), std::end(stringCounts), 0u);
    csvFields.Clear();
    report.Close();
    parser.Destroy();
}

void OBQImport::Log(int severity, const char* format, ...) const {
    // With no log target, messages are dropped.
    if (!log) return;
    va_list args;
    va_start(args, format);
    log->VMessage(severity, 0, format, args);
    va_end(args);
}

unsigned OBQImport::AddField(const char* name) {
    // At 100 fields, the call adds nothing and returns 0.
    if (fields.size() >= kMaxFields) return 0;
    auto field = std::make_unique<OBQImportField>();
    // At most 20 characters are copied into the zeroed 21-byte name, so longer names are cut and
    // every name stays terminated.
    strncpy(field->name, name ? name : "", OBQImportField::kNameWidth);
    fields.push_back(std::move(field));
    // The list is sorted again after every addition, stably so duplicate names keep their
    // declaration order; FindField's lower_bound depends on this order.
    std::stable_sort(fields.begin(), fields.end(), [](const auto& a, const auto& b) {
        return strncmp(a->name, b->name, OBQImportField::kNameWidth) < 0;
    });
    return static_cast<unsigned>(fields.size());
}

void OBQImport::RequireFields(std::initializer_list<const char*> names, bool refuse) {
    for (const char* name : names)
        if (OBQImportField* field = FindField(name)) field->flags |= 2;
    refuseMissingFields = refuse;
}

OBQImportField* OBQImport::FindField(const char* name) {
    const char* key = name ? name : "";
    auto found = std::lower_bound(fields.begin(), fields.end(), key, [](const auto& field, const char* k) {
        return strncmp(field->name, k, OBQImportField::kNameWidth) < 0;
    });
    // Only the first 20 characters are compared, so names that agree in those match the first such
    // field.
    if (found != fields.end() && strncmp((*found)->name, key, OBQImportField::kNameWidth) == 0) return found->get();
    Log(OBQ_ERROR, "Illegal Field Value(%.*s). Valid Fields follow...", int(OBQImportField::kNameWidth), key);
    for (const auto& field : fields) Log(OBQ_ERROR, "\t---Field(%.*s)", int(OBQImportField::kNameWidth), field->name);
    return nullptr;
}

void OBQImport::GetValue(const char* name, char* buffer, size_t size) {
    if (!buffer || size == 0) return;
    memset(buffer, 0, size);
    const OBQImportField* field = FindField(name);
    if (!field || !field->value) return;
    // The buffer was zeroed first. A value at least size bytes long fills it completely and leaves
    // it without a terminator.
    memcpy(buffer, field->value->data(), std::min(size, field->value->size()));
}

int OBQImport::HasValue(const char* name) {
    const OBQImportField* field = FindField(name);
    return field && field->value ? 1 : 0;
}

int OBQImport::IsBypass(const char* name) {
    const OBQImportField* field = FindField(name);
    // Only the exact text "!Bypass!" counts, with its case.
    if (!field || !field->value || *field->value != "!Bypass!") return 0;
    Log(OBQ_NORMAL, "Skipping update of field %s because value is '!Bypass!", name);
    return 1;
}

int OBQImport::Load(const char* path) {
    // A parse failure returns 0 before any field is checked.
    if (!parser.ParseFile(path)) return 0;
    int result = 1;
    for (const auto& field : fields) {
        if (field->translations.empty()) continue;
        // Flag 1 means referenced. Every problem is logged before the result is returned, so one
        // load reports them all.
        if (!(field->flags & 1)) {
            Log(OBQ_ERROR, "Field %.*s is unreferenced, but has %u translations (use Extract or SetLiteral)",
                int(OBQImportField::kNameWidth), field->name, unsigned(field->translations.size()));
            result = 0;
        }
        for (const OBQImportTranslation& translation : field->translations) {
            if (!translation.compare || (translation.compare->flags & 1)) continue;
            Log(OBQ_ERROR, "Field %.*s uses translation against unreferenced field %.*s (use Extract or SetLiteral)",
                int(OBQImportField::kNameWidth), field->name, int(OBQImportField::kNameWidth),
                translation.compare->name);
            result = 0;
        }
    }
    // A field every record needs and the definition never fills would be blank in every record.
    for (const auto& field : fields) {
        // Only fields that are required and unreferenced reach this point. refuseMissingFields
        // decides between an error that fails the load and a warning.
        if (!(field->flags & 2) || (field->flags & 1)) continue;
        Log(refuseMissingFields ? OBQ_ERROR : OBQ_WARNING,
            "Field %.*s is unreferenced, but every record needs it (use Extract or SetLiteral)",
            int(OBQImportField::kNameWidth), field->name);
        if (refuseMissingFields) result = 0;
    }
    return result;
}
