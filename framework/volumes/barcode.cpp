/*
 * Turns one scanned barcode text into customer, media and volume through the server's
 * split-barcode call. Parse applies the first matching translation rule from the "barcodes"
 * configuration, then cuts and cleans the text and treats empty or '#' text as a comment. It
 * substitutes variables and takes a text starting with '.' as new default ids, kept in the barcode
 * for later texts. Otherwise the comma-separated parts, the arguments and the defaults choose the
 * ids sent with the code. After a successful call, a translated text may have its volume-id edited
 * by the rule's cleanup.
 */
#include "volumes/barcode.h"

#include <libconfig.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/program.h"
#include "server/code_tables.h"
#include "server/catalogue_client.h"
#include "text/format.h"
#include "text/pattern_match.h"

namespace {

// Longest barcode text the parser works on, and the longest result of a translation rule.
constexpr size_t kTextMax = 128;
// A translated text is cut to 21 characters before it is parsed further.
constexpr size_t kTranslatedMax = 21;

// Without a loaded configuration there are no translations and no configured defaults.
config_t* Configuration(const ZEPH10Barcode& barcode) {
    return barcode.log && barcode.log->configurationLoaded ? barcode.log->configuration : nullptr;
}

// A string member of a group, or nullptr when absent or not a string.
const char* StringMember(const config_setting_t* group, const char* name) {
    const char* value = nullptr;
    if (group && config_setting_lookup_string(group, name, &value) == CONFIG_TRUE) return value;
    return nullptr;
}

// Parts of text between separators; empty parts are skipped.
std::vector<std::string> SplitParts(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    // Lets a trailing separator end the loop cleanly: "A,,B," gives the parts A and B.
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string::npos) end = text.size();
        if (end > start) parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Copies at most 4 characters into a 5-byte default field.
void SetDefault(char (&field)[5], const std::string& value) {
    std::memset(field, 0, sizeof field);
    // A longer value is cut, so "ABCDE" gives "ABCD". The fifth byte stays 0, keeping the field
    // terminated.
    std::memcpy(field, value.data(), value.size() < 4 ? value.size() : 4);
}

// The text without unprintable characters and without leading and trailing characters up to space.
std::string Clean(const std::string& text) {
    std::string out;
    for (char c : text)
        if (std::isprint(static_cast<unsigned char>(c))) out += c;
    // Trimming follows the removal of unprintables, so " AB C " gives "AB C".
    size_t begin = 0, end = out.size();
    while (begin < end && static_cast<unsigned char>(out[begin]) <= ' ') ++begin;
    while (end > begin && static_cast<unsigned char>(out[end - 1]) <= ' ') --end;
    return out.substr(begin, end - begin);
}

}  // namespace

ZEPH10Barcode* ZEPH10Barcode_Init(ZEPH10Barcode* barcode, ZEPH10APIControl* api, OBQProgram* log) {
    if (!barcode) return nullptr;
    // Variables of an earlier Init are released first, so an Init on the same barcode again does
    // not keep them.
    barcode->variables.Destroy();
    barcode->api = api;
    // The program of the API, when there is one, is used instead of the log passed in.
    barcode->log = api && api->log ? api->log : log;
    std::memset(barcode->defaultCustomerId, 0, sizeof barcode->defaultCustomerId);
    std::memset(barcode->defaultMediaId, 0, sizeof barcode->defaultMediaId);
    barcode->flags = 0;
    barcode->payload = ZEPH10SplitBarcodeRequest();

    config_t* configuration = Configuration(*barcode);
    barcode->variables.Init(configuration, configuration != nullptr);
    OBQProgram* l = barcode->log;
    if (configuration && config_lookup(configuration, "barcodes")) {
        if (l) l->Message(OBQ_NORMAL, 0, "Config File contains 'barcode' section");
        const char* value = nullptr;
        if (config_lookup_string(configuration, "barcodes.defaults.customer-id", &value) == CONFIG_TRUE) {
            SetDefault(barcode->defaultCustomerId, value);
            if (l) l->Message(OBQ_NORMAL, 0, "Default Customer-ID set to: %.*s", 5, barcode->defaultCustomerId);
        }
        if (config_lookup_string(configuration, "barcodes.defaults.media-id", &value) == CONFIG_TRUE) {
            SetDefault(barcode->defaultMediaId, value);
            if (l) l->Message(OBQ_NORMAL, 0, "Default Media-ID set to: %.*s", 5, barcode->defaultMediaId);
        }
        if (config_lookup(configuration, "barcodes.translations") && l)
            l->Message(OBQ_NORMAL, 0, "Config File contains 'barcode/translations' section");
    }
    if (std::getenv("ZEPHBARCODEPARSESPACEOK")) {
        barcode->flags |= ZEPH10BARCODE_SPACES_OK;
        if (l)
            l->Message(OBQ_NORMAL, 0,
                       "Varialbe ZEPHBARCODEPARSESPACEOK was defined. Spaces will will be allowed within the barcode");
    }
    return barcode;
}

void ZEPH10Barcode_Destroy(ZEPH10Barcode& barcode) { barcode.variables.Destroy(); }

int ZEPH10Barcode_Parse(ZEPH10Barcode& barcode, const char* text, ZEPH10ParsedBarcode& output, const char* customerId,
                        const char* mediaId) {
    output = ZEPH10ParsedBarcode();
    // At most 512 bytes are taken. The translation filter sees all of them; the 128-byte cut comes
    // later.
    std::string working = text ? std::string(text, strnlen(text, 4 * kTextMax)) : std::string();

    // Local translation: the first rule with a filter that matches the whole text.
    const config_setting_t* rule = nullptr;
    config_t* configuration = Configuration(barcode);
    if (config_setting_t* rules = configuration ? config_lookup(configuration, "barcodes.translations") : nullptr) {
        // Rules are tried in order. The first matching filter ends the search even without a
        // value; the text then stays untranslated and no cleanup applies.
        for (int i = 0; i < config_setting_length(rules); ++i) {
            const config_setting_t* candidate = config_setting_get_elem(rules, i);
            const char* filter = StringMember(candidate, "filter");
            if (!filter || !ZEPH10Pattern_Match(filter, working.c_str(), std::strlen(filter), working.size())) continue;
            if (const char* value = StringMember(candidate, "value")) {
                working = OBQFormat_Edit(working, value).substr(0, kTranslatedMax);
                rule = candidate;
            }
            break;
        }
    }

    // The text is cut to 128 characters, then cleaned. Without the spaces flag it ends at its
    // first space, so "VOL1 extra" becomes "VOL1".
    working = Clean(working.substr(0, kTextMax));
    if (!(barcode.flags & ZEPH10BARCODE_SPACES_OK)) working = working.substr(0, working.find(' '));
    // A text left empty by cleaning also counts as a comment; no server call is made.
    if (working.empty() || working[0] == '#') {
        output.setFlags(ZEPH10BARCODE_COMMENT);
        return 0;
    }

    char substituted[kTextMax] = {};
    barcode.variables.Substitute(working.c_str(), substituted, sizeof substituted, false);
    working = substituted;

    // ".C001.M01" sets customer C001 and media M01 for later texts, and "@CUSTOMER-ID" as the
    // first part keeps the customer default. Empty parts are skipped, so "..M01" sets the
    // customer, not the media.
    if (!working.empty() && working[0] == '.') {
        std::vector<std::string> parts = SplitParts(working, '.');
        if (parts.size() > 0 && parts[0] != "@CUSTOMER-ID") SetDefault(barcode.defaultCustomerId, parts[0]);
        if (parts.size() > 1) SetDefault(barcode.defaultMediaId, parts[1]);
        output.setFlags(ZEPH10BARCODE_DEFAULTS);
        return 0;
    }

    std::vector<std::string> parts = SplitParts(working, ',');
    std::string customer = customerId ? std::string(customerId, strnlen(customerId, 4)) : std::string();
    std::string media = mediaId ? std::string(mediaId, strnlen(mediaId, 4)) : std::string();
    std::string code;
    // Three or more parts are customer, media and code, with any further parts ignored. Two parts
    // are customer and code, so "C1,V123" keeps the mediaId argument. One part is the code alone.
    if (parts.size() >= 3) {
        customer = parts[0];
        media = parts[1];
        code = parts[2];
    } else if (parts.size() == 2) {
        customer = parts[0];
        code = parts[1];
    } else if (parts.size() == 1) {
        code = parts[0];
    }
    // Defaults, once set, override both the parsed parts and the arguments.
    if (barcode.defaultCustomerId[0]) customer = barcode.defaultCustomerId;
    if (barcode.defaultMediaId[0]) media = barcode.defaultMediaId;
    // Each text is sent with its own ids only: nothing of an earlier text goes out with it.
    barcode.payload = ZEPH10SplitBarcodeRequest(code, customer, media);
    // On failure the barcode field is logged to its width, since it need not be terminated, and
    // the server's code is returned.
    const int rc = ZEPH10Catalogue_SplitBarcode(barcode.api, barcode.payload, output).code;
    if (rc != 0) {
        if (barcode.log) {
            char textBuffer[ZEPH10_CODE_TEXT_SIZE];
            const char* b = barcode.payload.Field(ZEPH10SplitBarcodeRequest::kBarcode);
            barcode.log->Message(OBQ_NORMAL, 0, "Failed to Parse barcode(%.*s): %s",
                                 static_cast<int>(strnlen(b, ZEPH10SplitBarcodeRequest::kBarcodeWidth)), b,
                                 ZEPH10API_ReturnCodeText(rc, textBuffer));
        }
        return rc;
    }

    // Only a text changed by a translation rule gets the TRANSLATED flag. The rule's
    // cleanup.volume edit applies to the volume-id the server returned.
    if (rule) {
        output.setFlags(output.flags() | ZEPH10BARCODE_TRANSLATED);
        const char* cleanup = nullptr;
        if (const config_setting_t* group = config_setting_get_member(rule, "cleanup"))
            cleanup = StringMember(group, "volume");
        if (cleanup) {
            output.setVolumeId(OBQFormat_Edit(output.volumeId(), cleanup));
            output.setFlags(output.flags() | ZEPH10BARCODE_CLEANED);
        }
    }
    return 0;
}
