// Loading a scan list through a definition file: the import engine reads any input and hands
// each record's BARCODE (and optionally CUSTOMER and MEDIA) to this loader. AddAttributeResolution
// rules resolve barcodes that are attribute values (a label printed with a volume's description,
// for example) to the volume that carries the value.
#include <cstring>
#include <string>
#include <vector>

#include "definitions/import.h"
#include "reports/report.h"
#include "runtime/program.h"
#include "text/pattern_match.h"
#include "volumes/attribute_cache.h"
#include "volumes/barcode.h"
#include "volumes/scan_file.h"
#include "volumes/volume_cache.h"
#include "volumes/volume_identity.h"

namespace {

// At most 32 AddAttributeResolution rules are taken, attribute indexes above 199 are clamped to
// 199, and filters are cut to 63 characters.
constexpr unsigned kMaxRules = 32;
constexpr uint32_t kMaxAttribute = 199;
constexpr size_t kFilterWidth = 63;

// One AddAttributeResolution directive: barcodes matching barcodeFilter are looked up as the value
// of attribute, among volumes admitted by repositoryFilter when it is active.
struct AttributeRule {
    uint32_t attribute = 0;
    std::string barcodeFilter;
    std::string repositoryFilter;
    bool repositoryFilterActive = false;
};

// State of one definition load: the import callback calls Record for each input record, which
// resolves the barcode with these caches, adds its key to scanFile and reports the outcome.
struct ListLoad {
    ZEPH10ScanFile& scanFile;
    OBQProgram* log;
    OBQReport* report;
    ZEPH10Barcode barcode;
    ZEPH10AttributeCache attributes;
    ZEPH10VolumeCache volumes;
    std::vector<AttributeRule> rules;

    ListLoad(ZEPH10ScanFile& s, OBQProgram* l, OBQReport* r) : scanFile(s), log(l), report(r) {}

    void Row(const char* barcodeText, const char* key, const char* status, const char* note, uint32_t record) {
        if (!report) return;
        const char* identity = key ? ZEPH10Volume_Identity(key, key + 4, key + 8) : "";
        std::string shown = barcodeText;  // a "|" in the barcode must not start another column
        OBQReport::EscapeBars(&shown[0], shown.size());
        report->Row("%u|%u|%s |%s |%s |%s", scanFile.loaded, record, shown.c_str(), identity, status, note);
    }
    // Each refusal counts as rejected, goes to the test hook if one is set, and gets a NOT-OK row.
    void Refuse(uint32_t record, const char* barcodeText, const char* key, const char* note) {
        ++scanFile.rejected;
        if (scanFile.rejectionHook) scanFile.rejectionHook(scanFile, record, barcodeText, 0, note);
        Row(barcodeText, key, "NOT-OK", note, record);
    }

    int Record(OBQImport& engine);
};

int ListLoad::Record(OBQImport& engine) {
    const uint32_t record = static_cast<uint32_t>(engine.recordIndex);
    scanFile.progress.Add(1);
    // Each buffer is zero-filled and larger than the length asked of GetValue.
    char code[257] = {}, customer[6] = {}, media[6] = {};
    engine.GetValue("BARCODE", code, 256);
    engine.GetValue("CUSTOMER", customer, 5);
    engine.GetValue("MEDIA", media, 5);

    ZEPH10ParsedBarcode key;
    const AttributeRule* rule = nullptr;
    // Rules are tried in definition order; the first whose filter matches the barcode is used, and
    // with none the barcode is parsed or taken as it stands.
    for (const AttributeRule& r : rules) {
        if (ZEPH10Pattern_Match(r.barcodeFilter.c_str(), code, r.barcodeFilter.size(), std::strlen(code))) {
            rule = &r;
            break;
        }
    }
    if (rule) {
        const uint32_t attribute = rule->attribute > kMaxAttribute ? kMaxAttribute : rule->attribute;
        // The value map always reflects the repository filter of the rule in use: when another
        // filter (or none) takes over, the volumes are fetched again and the map is rebuilt.
        const std::string filter = rule->repositoryFilterActive ? rule->repositoryFilter : std::string();
        // A rebuild also happens when the callback disagrees with the filter, for example when an
        // earlier rule installed a callback and this rule has no filter.
        if (filter != volumes.targetFilter || (filter.empty() == static_cast<bool>(attributes.admission))) {
            volumes.targetFilter = filter;
            // A forced refresh is asked only when a filter is set and the volume cache already
            // holds a list.
            volumes.forceRefresh = !filter.empty() && !volumes.loadedKey.empty();
            attributes.valueMapBuilt = false;
            if (filter.empty()) attributes.admission = nullptr;
            else
                attributes.admission = [this](const char* c, const char* m, const char* v) {
                    // A volume is admitted only when the volume cache finds it under its current
                    // target filter.
                    return ZEPH10VolumeCache_Find(volumes, c, m, v) != nullptr ? 1 : 0;
                };
        }
        const ZEPH10AttributeRecord* found = ZEPH10AttributeCache_FindByValue(attributes, customer, media, code, attribute);
        if (!found) {
            const std::string name = ZEPH10AttributeCache_AttributeName(attributes, attribute);
            if (log)
                log->Message(OBQ_ERROR, 0, "failed to lookup barcode as attribute (%s) at line: %u (%s)", name.c_str(),
                             record, code);
            char note[400];
            std::snprintf(note, sizeof note, "Failed to resolve attribute (%s)", name.c_str());
            Refuse(record, code, nullptr, note);
            // Every path returns 1, so one bad record does not stop the run.
            return 1;
        }
        const char* v = found->volumeIdField();
        if (log)
            log->Message(OBQ_NORMAL, 0, "Resolved attribute on line %u (%s) to Volume-ID(%.*s)", record, code,
                         static_cast<int>(strnlen(v, ZEPH10_VOLUME_ID_WIDTH)), v);
        key.setCustomerId(customer);
        key.setMediaId(media);
        // The key takes the customer and media read from the record and the volume-id of the
        // matched attribute.
        std::memcpy(key.data() + ZEPH10ParsedBarcode::kVolumeId, v, ZEPH10_VOLUME_ID_WIDTH);
    } else if (scanFile.flags & ZEPH10SCAN_NO_PARSE) {
        if (!(scanFile.flags & ZEPH10SCAN_UNQUALIFIED)) {
            key.setCustomerId(customer);
            key.setMediaId(media);
        }
        // Without parsing, the first 10 characters of the barcode are the volume-id.
        key.setVolumeId(std::string(code).substr(0, 10));
    } else {
        if (ZEPH10Barcode_Parse(barcode, code, key, customer, media) != 0) {
            if (log) log->Message(OBQ_ERROR, 0, "Error parsing Scan-File file record at line: %u", record);
            Refuse(record, code, nullptr, "Failed barcode resolution");
            return 1;
        }
        // A barcode the parser finds is not a volume is dropped without being loaded, refused or
        // reported.
        if (key.notAVolume()) return 1;
    }

    const char* k = reinterpret_cast<const char*>(key.key());
    // 0 from AddByKey means a new key; otherwise the key's loads still rose, so Report shows it as
    // a duplicate, while this record is refused.
    if (ZEPH10ScanFile_AddByKey(scanFile, key.key(), 0) == 0) {
        ++scanFile.loaded;
        Row(code, k, "OK", "", record);
    } else {
        Refuse(record, code, k, "Duplicate");
    }
    return 1;
}

}  // namespace

int ZEPH10ScanFile_LoadDefinition(ZEPH10ScanFile& scanFile, ZEPH10APIControl* api, const char* path,
                                  OBQReport* loadReport, OBQProgram* log) {
    if (log) log->Message(OBQ_NORMAL, 0, "Loading Scan List from definition file");
    ListLoad load(scanFile, log, loadReport);
    // Every return goes through finish, so the load report is closed on failure as well.
    auto finish = [&](int result) {
        if (loadReport) loadReport->Close();
        return result;
    };

    OBQImport engine;
    engine.Init(log);
    for (const char* name : {"BARCODE", "CUSTOMER", "MEDIA", "USER1", "USER2", "USER3", "USER4", "USER5"})
        engine.AddField(name);
    OBQSyntaxFunction* directive = engine.parser.AddFunction(
        "AddAttributeResolution", "Resolve a volume from an attribute", 3,
        [&load, log](OBQDefinition&, unsigned count, char** vector) -> int {
            if (load.rules.size() >= kMaxRules) {
                if (log) log->Message(OBQ_ERROR, 0, "Exceeded maximum of %u", kMaxRules);
                return OBQDEF_BAD_ARGUMENT;
            }
            AttributeRule rule;
            // A missing or non-numeric attribute index reads as 0, and missing filters read as
            // empty.
            rule.attribute = static_cast<uint32_t>(std::strtoul(count > 1 ? vector[1] : "0", nullptr, 10));
            rule.barcodeFilter = std::string(count > 2 ? vector[2] : "").substr(0, kFilterWidth);
            rule.repositoryFilter = std::string(count > 3 ? vector[3] : "").substr(0, kFilterWidth);
            // An empty or "*" repository filter means no filtering.
            rule.repositoryFilterActive = !rule.repositoryFilter.empty() && rule.repositoryFilter != "*";
            load.rules.push_back(rule);
            return OBQDEF_OK;
        });
    if (directive) {
        OBQDefinition::AddArgument(directive, 0, "Attribute index", OBQARG_INTEGER, 1, 3);
        OBQDefinition::AddArgument(directive, 1, "Barcode filter", OBQARG_STRING, 1, 256);
        OBQDefinition::AddArgument(directive, 2, "Current Repository filter", OBQARG_STRING, 1, 16);
    }

    if (!engine.Load(path)) return finish(0);
    const OBQImportField* field = engine.FindField("BARCODE");
    // A BARCODE field whose lowest flag bit is clear after the definition is loaded is reported as
    // not referenced, and the load fails.
    if (!field || !(field->flags & 1)) {
        if (log) log->Message(OBQ_ERROR, 0, "Field 'BARCODE' has not been referenced");
        return finish(0);
    }

    // The caches are set up only after the definition checks pass, so the early failures have
    // nothing to tear down.
    ZEPH10Barcode_Init(&load.barcode, api, log);
    ZEPH10AttributeCache_Init(load.attributes, api);
    ZEPH10VolumeCache_Init(load.volumes, api);
    engine.recordCallback = [&load](OBQImport& e) { return load.Record(e); };
    const int run = engine.Run();
    // The callback captures this load and its volume cache, so it is cleared before either cache
    // is destroyed.
    load.attributes.admission = nullptr;
    ZEPH10AttributeCache_Destroy(load.attributes);
    ZEPH10VolumeCache_Destroy(load.volumes);
    ZEPH10Barcode_Destroy(load.barcode);
    engine.Destroy();
    if (run != OBQIMP_OK) return finish(0);
    if (log)
        log->Message(OBQ_NORMAL, 0, "Scan-File load is now complete. %u records loaded",
                     static_cast<unsigned>(scanFile.entries.size()));
    return finish(1);
}
