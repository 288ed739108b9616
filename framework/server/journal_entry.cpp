/*
 * Writes and reads the journal, one JSON object per line for each volume update, volume add or
 * attribute write: the volume's key, its fields before and after, and the server's answer. The
 * field table from ZEPH10Journal_VolumeFields drives both directions. VolumeFields writes each
 * field under its name, and ReadFields requires the same names back into a ZEPH10VolumeBody, so a
 * field added to the table is written and demanded on read together. Lines are assembled as Head,
 * then the request's members, then Tail, and ZEPH10Journal_ParseLine reverses that into a
 * ZEPH10JournalEntry.
 */
#include "server/journal_entry.h"

#include <cJSON.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>

#include "runtime/flags.h"
#include "server/code_tables.h"
#include "text/clock.h"

namespace {

using L = ZEPH10VolumeBodyLayout;
using F = ZEPH10JournalField;

std::string Now() {
    const time_t now = OBQClock_Now();
    struct tm utc {};
    char text[32] = "";
    // An ISO 8601 UTC stamp ending in Z; if gmtime_r fails the time is the empty string.
    if (gmtime_r(&now, &utc)) strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// Each member begins with a comma, so members must follow the first one, which Head writes itself.
std::string Member(const char* name, const std::string& json) { return std::string(",\"") + name + "\":" + json; }

std::string VolumeFields(const ZEPH10VolumeBody& body) {
    std::string out = "{";
    bool first = true;
    for (const F& field : ZEPH10Journal_VolumeFields()) {
        if (!first) out += ',';
        first = false;
        const std::string value = ZEPH10Journal_FieldText(field, body);
        // Text fields are quoted, and numbers are written as bare digits, which ReadFields needs
        // because Number rejects strings.
        out += ZEPH10Journal_JsonString(field.name) + ":" +
               (field.kind == F::Text ? ZEPH10Journal_JsonString(value) : value);
        // flag_letters is an extra member after flags; ReadFields looks up only table names, so
        // the member is ignored on read.
        if (field.offset == L::kFlags)
            out += ",\"flag_letters\":" + ZEPH10Journal_JsonString(OBQFlags_Letters(body.flags()));
    }
    return out + "}";
}

// The common head of a line: time, program, request and the volume's key.
std::string Head(const std::string& program, const char* request, const std::string& customer,
                 const std::string& media, const std::string& volume) {
    // The object is left open here; Tail is the step that closes it.
    return "{\"time\":" + ZEPH10Journal_JsonString(Now()) + Member("program", ZEPH10Journal_JsonString(program)) +
           Member("request", ZEPH10Journal_JsonString(request)) + Member("customer", ZEPH10Journal_JsonString(customer)) +
           Member("media", ZEPH10Journal_JsonString(media)) + Member("volume", ZEPH10Journal_JsonString(volume));
}

// In a preview, rc is written as null and no result is added, so ParseLine leaves sent false for
// the line. before_error is written only when it is non-empty.
std::string Tail(const std::string& beforeError, const ZEPH10JournalAnswer& answer, bool preview) {
    std::string out;
    if (!beforeError.empty()) out += Member("before_error", ZEPH10Journal_JsonString(beforeError));
    if (preview) {
        out += Member("preview", "true") + Member("rc", "null");
    } else {
        char text[ZEPH10_CODE_TEXT_SIZE];
        out += Member("rc", std::to_string(answer.code)) +
               Member("result", ZEPH10Journal_JsonString(ZEPH10API_ReturnCodeText(answer.code, text)));
    }
    return out + "}";
}

// The bytes of a string cJSON decoded (UTF-8, of code points below 256 as the lines write them).
bool Bytes(const cJSON* item, std::string& out) {
    if (!cJSON_IsString(item)) return false;
    out.clear();
    const unsigned char* s = reinterpret_cast<const unsigned char*>(item->valuestring);
    while (*s) {
        if (*s < 0x80) {
            out += static_cast<char>(*s++);
        } else if ((s[0] & 0xE0) == 0xC0 && (s[1] & 0xC0) == 0x80) {
            const unsigned code = ((s[0] & 0x1Fu) << 6) | (s[1] & 0x3Fu);
            if (code > 0xFF) return false;
            out += static_cast<char>(code);
            s += 2;
        } else {
            return false;
        }
    }
    return true;
}

// Only whole numbers inside the range pass; 3.5, or -1 for a U16 field, fails.
bool Number(const cJSON* item, double minimum, double maximum, double& out) {
    if (!cJSON_IsNumber(item)) return false;
    out = item->valuedouble;
    return out >= minimum && out <= maximum && std::floor(out) == out;
}

// Every table field must be present and valid, or the whole line fails. Body bytes outside the
// table keep whatever the body already held.
bool ReadFields(const cJSON* object, ZEPH10VolumeBody& body, std::string& error) {
    if (!cJSON_IsObject(object)) {
        error = "a volume's fields are not an object";
        return false;
    }
    for (const F& field : ZEPH10Journal_VolumeFields()) {
        const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, field.name);
        double number = 0;
        std::string text;
        bool ok = true;
        switch (field.kind) {
            case F::Text:
                // A text wider than the field's width is refused rather than cut.
                ok = Bytes(item, text) && text.size() <= field.width;
                if (ok) body.SetText(field.offset, field.width, text);
                break;
            case F::U16:
                ok = Number(item, 0, 65535, number);
                if (ok) body.SetU16(field.offset, static_cast<uint16_t>(number));
                break;
            case F::U32:
                ok = Number(item, 0, 4294967295.0, number);
                if (ok) body.SetU32(field.offset, static_cast<uint32_t>(number));
                break;
            case F::I32:
                ok = Number(item, -2147483648.0, 2147483647.0, number);
                if (ok) body.SetI32(field.offset, static_cast<int32_t>(number));
                break;
        }
        if (!ok) {
            error = std::string("the field ") + field.name + " is missing or not what it should be";
            return false;
        }
    }
    return true;
}

struct JsonFree {
    void operator()(cJSON* json) const { cJSON_Delete(json); }
};

}  // namespace

const std::vector<ZEPH10JournalField>& ZEPH10Journal_VolumeFields() {
    // Built once on first use; its order is the order of the JSON members and of every comparison.
    static const std::vector<ZEPH10JournalField> fields = {
        {"flags", L::kFlags, F::U32, 0},
        {"move_program", L::kMoveProgram, F::U16, 0},
        {"move_user", L::kMoveUser, F::Text, L::kMoveUserWidth},
        {"target_repository", L::kTargetRepository, F::Text, ZEPH10_REPOSITORY_ID_WIDTH},
        {"target_slot", L::kTargetSlot, F::I32, 0},
        {"current_repository", L::kCurrentRepository, F::Text, ZEPH10_REPOSITORY_ID_WIDTH},
        {"current_slot", L::kCurrentSlot, F::I32, 0},
        {"third_repository", L::kThirdRepository, F::Text, ZEPH10_REPOSITORY_ID_WIDTH},
        {"third_slot", L::kThirdSlot, F::I32, 0},
        {"last_read_time", L::kLastReadTime, F::U32, 0},
        {"move_start_time", L::kMoveStartTime, F::U32, 0},
        {"next_move_date", L::kNextMoveDate, F::U32, 0},
        {"requested_time", L::kRequestedTime, F::U32, 0},
        {"expiry_date", L::kExpiryDate, F::U32, 0},
        {"data_cluster", L::kDataCluster, F::U32, 0},
        {"last_write_time", L::kLastWriteTime, F::U32, 0},
        {"last_mount_time", L::kLastMountTime, F::U32, 0},
        {"container", L::kContainer, F::U32, 0},
        {"content_count", L::kContentCount, F::U32, 0},
    };
    return fields;
}

std::string ZEPH10Journal_FieldText(const ZEPH10JournalField& field, const ZEPH10VolumeBody& body) {
    switch (field.kind) {
        // Text fields come out as the body's text, and numeric fields as decimal digits.
        case F::Text: return body.Text(field.offset, field.width);
        case F::U16: return std::to_string(body.U16(field.offset));
        case F::U32: return std::to_string(body.U32(field.offset));
        case F::I32: return std::to_string(body.I32(field.offset));
    }
    return std::string();
}

bool ZEPH10Journal_FieldEqual(const ZEPH10JournalField& field, const ZEPH10VolumeBody& a, const ZEPH10VolumeBody& b) {
    // Comparing the text forms means two bodies are equal here when every field reads the same,
    // whatever bytes lie beyond the table.
    return ZEPH10Journal_FieldText(field, a) == ZEPH10Journal_FieldText(field, b);
}

void ZEPH10Journal_CopyField(const ZEPH10JournalField& field, const ZEPH10VolumeBody& from, ZEPH10VolumeBody& into) {
    switch (field.kind) {
        case F::Text: into.SetText(field.offset, field.width, from.Text(field.offset, field.width)); break;
        case F::U16: into.SetU16(field.offset, from.U16(field.offset)); break;
        case F::U32: into.SetU32(field.offset, from.U32(field.offset)); break;
        case F::I32: into.SetI32(field.offset, from.I32(field.offset)); break;
    }
}

bool ZEPH10Journal_VolumeFieldsDiffer(const ZEPH10VolumeBody& a, const ZEPH10VolumeBody& b) {
    for (const F& field : ZEPH10Journal_VolumeFields())
        if (!ZEPH10Journal_FieldEqual(field, a, b)) return true;
    return false;
}

std::string ZEPH10Journal_JsonString(const std::string& bytes) {
    std::string out = "\"";
    for (unsigned char c : bytes) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char escaped[8];
            snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string ZEPH10Journal_VolumeLine(const std::string& program, const char* request,
                                     const ZEPH10VolumeUpdateBuffer& after, const ZEPH10VolumeBody* before,
                                     const std::string& beforeError, const ZEPH10JournalAnswer& answer, bool preview) {
    // before is written as null when the caller passes none.
    return Head(program, request, after.customerId(), after.mediaId(), after.volumeId()) +
           Member("before", before ? VolumeFields(*before) : "null") + Member("after", VolumeFields(after.body())) +
           Tail(beforeError, answer, preview);
}

std::string ZEPH10Journal_AttributeLine(const std::string& program, const ZEPH10AttributeWriteBuffer& after,
                                        const std::string* before, const std::string& beforeError,
                                        const ZEPH10JournalAnswer& answer, bool preview) {
    // Each value is wrapped as {"value": ...}, so before and after take the same shape as in a
    // volume line and ParseLine reads them with the same key.
    const auto value = [](const std::string& text) { return "{\"value\":" + ZEPH10Journal_JsonString(text) + "}"; };
    return Head(program, "Put-Attribute", after.customerId(), after.mediaId(), after.volumeId()) +
           Member("attribute", std::to_string(after.number())) + Member("before", before ? value(*before) : "null") +
           Member("after", value(after.value())) + Tail(beforeError, answer, preview);
}

bool ZEPH10Journal_ParseLine(const std::string& line, ZEPH10JournalEntry& entry, std::string& error) {
    // The entry is reset first, so nothing from an earlier parse remains after an early return.
    entry = ZEPH10JournalEntry();
    // The unique_ptr frees the parsed tree on every return path.
    std::unique_ptr<cJSON, JsonFree> root(cJSON_ParseWithLength(line.data(), line.size()));
    if (!cJSON_IsObject(root.get())) {
        error = "not a JSON object";
        return false;
    }
    const cJSON* r = root.get();
    const auto text = [&](const char* name, std::string& out) {
        return Bytes(cJSON_GetObjectItemCaseSensitive(r, name), out);
    };
    if (!text("program", entry.program) || !text("request", entry.request) || !text("customer", entry.customer) ||
        !text("media", entry.media) || !text("volume", entry.volume)) {
        error = "program, request, customer, media or volume is missing";
        return false;
    }
    // time and before_error are optional, and a missing one leaves the field empty.
    text("time", entry.time);
    text("before_error", entry.beforeError);
    entry.preview = cJSON_IsTrue(cJSON_GetObjectItemCaseSensitive(r, "preview"));
    double code = 0;
    // rc counts only as a whole number from 0 to 255; a null (preview) or other value leaves sent
    // false.
    if (Number(cJSON_GetObjectItemCaseSensitive(r, "rc"), 0, 255, code)) {
        entry.sent = true;
        entry.code = static_cast<int>(code);
    }
    const cJSON* before = cJSON_GetObjectItemCaseSensitive(r, "before");
    const cJSON* after = cJSON_GetObjectItemCaseSensitive(r, "after");
    if (entry.request == "Put-Attribute") {
        entry.isAttribute = true;
        double number = 0;
        if (!Number(cJSON_GetObjectItemCaseSensitive(r, "attribute"), 0, 4294967295.0, number) ||
            !Bytes(cJSON_GetObjectItemCaseSensitive(after, "value"), entry.afterValue)) {
            error = "the attribute or its value is missing";
            return false;
        }
        entry.attribute = static_cast<uint32_t>(number);
        entry.hasAfter = true;
        // A before that is not an object, such as null, leaves hasBefore false; an object without
        // a text value fails the line.
        if (cJSON_IsObject(before)) {
            if (!Bytes(cJSON_GetObjectItemCaseSensitive(before, "value"), entry.beforeValue)) {
                error = "the attribute's value before is not a text";
                return false;
            }
            entry.hasBefore = true;
        }
        return true;
    }
    // Apart from Put-Attribute, only these two requests appear in a journal line.
    if (entry.request != "Update-Volume" && entry.request != "Add-Volume") {
        error = "a request that no journal holds: " + entry.request;
        return false;
    }
    if (!ReadFields(after, entry.after, error)) return false;
    entry.hasAfter = true;
    if (cJSON_IsObject(before)) {
        if (!ReadFields(before, entry.before, error)) return false;
        entry.hasBefore = true;
    }
    return true;
}
