/*
 * Keeps named variables in a libconfig store and expands $NAME and %NAME references in text. Init
 * chooses or creates the store and, when it owns it, loads it from the file named by ZEPHVARFILE.
 * Every later call reaches the variables through the root group "variable", which Init creates
 * when it is missing. Set and Value read and write each variable's "value" member, and Value first
 * rebuilds a date variable's text from its "date" and "format" members. Substitute calls Value for
 * each $NAME and getenv for each %NAME, writing into a fixed-size buffer.
 */
#include "definitions/variables.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "text/clock.h"
#include "text/date_parse.h"
#include "text/packed_date.h"

namespace {

// The longest name one reference consumes; name characters after the first 255 are copied as plain
// text.
constexpr size_t kMaxNameLength = 255;

// The cast keeps a byte above 127 a valid argument to isalnum.
bool IsNameCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
}

// Returns nullptr both when the member is missing and when it is not a string, so callers fall
// back to a default in either case.
const char* StringMember(config_setting_t* group, const char* name) {
    config_setting_t* setting = config_setting_get_member(group, name);
    if (!setting || config_setting_type(setting) != CONFIG_TYPE_STRING) return nullptr;
    return config_setting_get_string(setting);
}

// Sets (replacing) the string member `name` of group.
void PutString(config_setting_t* group, const char* name, const char* value) {
    // config_setting_set_string fails on a setting of another type, so such a member is removed
    // and added again as a string.
    config_setting_t* setting = config_setting_get_member(group, name);
    if (setting && config_setting_type(setting) != CONFIG_TYPE_STRING) {
        config_setting_remove(group, name);
        setting = nullptr;
    }
    if (!setting) setting = config_setting_add(group, name, CONFIG_TYPE_STRING);
    if (setting) config_setting_set_string(setting, value);
}

// A date variable's value is rebuilt from its date expression each time it is read.
void RefreshDate(config_setting_t* variable) {
    const char* expression = StringMember(variable, "date");
    const char* format = StringMember(variable, "format");
    // A missing date expression means now, and a missing format gives year-month-day; an
    // expression that does not parse also falls back to the current clock.
    if (!expression) expression = "*";
    if (!format) format = "%Y-%m-%d";
    uint32_t packed = 0;
    time_t when = OBQDate_Parse(expression, &packed, nullptr) ? OBQDate_FromPacked(packed) : OBQClock_Now();
    char text[128];
    struct tm local {};
    // A time of 0 is written as Not-Set, and a strftime result that does not fit in 128 bytes
    // leaves an empty value.
    if (when == 0) {
        snprintf(text, sizeof text, "Not-Set");
    } else if (!localtime_r(&when, &local)) {
        snprintf(text, sizeof text, "**ERROR**");
    } else if (strftime(text, sizeof text, format, &local) == 0) {
        text[0] = '\0';
    }
    // Removing and re-adding turns a "value" member of any type into a string.
    config_setting_remove(variable, "value");
    config_setting_t* value = config_setting_add(variable, "value", CONFIG_TYPE_STRING);
    if (value) config_setting_set_string(value, text);
}

}  // namespace

// Destroy runs first, so a store owned from an earlier Init is released before the new one is
// chosen.
void OBQVariables::Init(config_t* shared, bool share) {
    Destroy();
    if (shared && share) {
        store = shared;
        ownsStore = false;
    } else {
        // Without share, a given store is destroyed and initialised again, so whatever it held is
        // lost before the variable file is read into it.
        store = shared ? shared : &embedded;
        if (shared) config_destroy(shared);
        config_init(store);
        if (!shared) initialised_ = true;
        ownsStore = true;
        ReadVariableFile();
    }
    // Both paths end with a "variable" group present, which Group, and through it Set, Value and
    // Substitute, rely on.
    config_setting_t* root = config_root_setting(store);
    if (!config_setting_get_member(root, "variable")) config_setting_add(root, "variable", CONFIG_TYPE_GROUP);
}

void OBQVariables::ReadVariableFile() {
    readError = 0;
    const char* path = getenv("ZEPHVARFILE");
    if (!path) return;
    // The configuration reader takes a file it cannot read for an empty one: read it once first,
    // so that a read error is told rather than every variable of the file silently missing.
    if (FILE* file = fopen(path, "r")) {
        char piece[4096];
        errno = 0;
        // Reads to the end in 4096-byte pieces; a short piece ends the loop at end of file or on
        // an error, which ferror then tells apart.
        while (fread(piece, 1, sizeof piece, file) == sizeof piece) {
        }
        // EIO is recorded when the failing read left errno at 0, so any read error makes readError
        // nonzero.
        if (ferror(file)) readError = errno != 0 ? errno : EIO;
        fclose(file);
    }
    // A file that cannot be opened skips the check above and is left to config_read_file, which
    // then fails as a parse error does.
    if (readError != 0 || config_read_file(store, path) != CONFIG_TRUE) {
        // A file that cannot be read leaves the store empty.
        config_destroy(store);
        config_init(store);
    }
}

// Only a store this object owns is destroyed; a shared store is just let go.
void OBQVariables::Destroy() {
    if (store && ownsStore) config_destroy(store);
    store = nullptr;
    ownsStore = false;
    initialised_ = false;
}

// nullptr before Init or after Destroy, in which case Set returns 1 and Value returns nullptr.
config_setting_t* OBQVariables::Group() const {
    if (!store) return nullptr;
    return config_setting_get_member(config_root_setting(store), "variable");
}

// Every path returns 1; a name already held by a setting that is not a group is left unchanged.
int OBQVariables::Set(const char* name, const char* value) {
    config_setting_t* group = Group();
    if (!group || !name || !value) return 1;
    config_setting_t* variable = config_setting_get_member(group, name);
    if (variable && config_setting_type(variable) != CONFIG_TYPE_GROUP) return 1;
    if (!variable) variable = config_setting_add(group, name, CONFIG_TYPE_GROUP);
    if (!variable) return 1;  // not a name the store can hold
    PutString(variable, "value", value);
    return 1;
}

// The returned text belongs to the store; a date variable's old value is removed on each read, so
// each call's result must be used before the next.
const char* OBQVariables::Value(const char* name) {
    config_setting_t* group = Group();
    if (!group) return nullptr;
    config_setting_t* variable = config_setting_get_member(group, name);
    if (!variable || config_setting_type(variable) != CONFIG_TYPE_GROUP) return nullptr;
    const char* type = StringMember(variable, "type");
    if (type && strcmp(type, "date") == 0) RefreshDate(variable);
    return StringMember(variable, "value");
}

int OBQVariables::Substitute(const char* text, char* output, size_t size, bool noEnvironment,
                             std::vector<OBQSubstitution>* made) {
    // With no room there is nothing to terminate. Otherwise output is zeroed first, so it stays
    // terminated wherever writing stops.
    if (!output || size == 0) return 1;
    memset(output, 0, size);
    if (!text) return 1;
    const size_t room = size - 1;  // the last byte stays the terminator
    size_t used = 0;
    auto emit = [&](const char* piece, size_t length) {
        if (used + length > room) return false;  // a piece that does not fit is dropped whole
        memcpy(output + used, piece, length);
        used += length;
        return true;
    };
    // A replacement is recorded in made only when its whole text was written, so made never lists
    // text that output lacks.
    auto replace = [&](char sign, const std::string& name, const char* value, bool set) {
        if (emit(value, strlen(value)) && made) made->push_back({sign, name, value, set});
    };

    // Starting from a blank means a sign at the very start of the text is never taken as escaped.
    char previous = ' ';
    size_t i = 0;
    while (text[i] != '\0') {
        const char c = text[i];
        if (c != '$' && c != '%') {
            emit(&c, 1);
            previous = c;
            ++i;
            continue;
        }
        size_t length = 0;
        while (length < kMaxNameLength && IsNameCharacter(text[i + 1 + length])) ++length;
        const std::string name(text + i + 1, length);
        i += 1 + length;
        // A sign with no name after it is copied as is and becomes previous. For example, "$$HOME"
        // copies the first '$', and then the second one sees it and writes "HOME", giving "$HOME".
        if (length == 0) {
            emit(&c, 1);
            previous = c;
            continue;
        }
        const char before = previous;
        // The name's last character becomes previous, so in "$A$B" the second reference is still
        // expanded.
        previous = name.back();  // the last character consumed
        bool substituted = false;
        if (before == c) {
            // $$NAME and %%NAME: the second sign escapes, the name itself is written.
            emit(name.data(), name.size());
        } else if (c == '$') {
            const char* value = Value(name.c_str());
            if (value) {
                replace(c, name, value, true);
                substituted = true;
            } else {
                // An unset variable is written back as $NAME and is not recorded in made.
                emit("$", 1);
                emit(name.data(), name.size());
            }
        } else {
            const char* value = noEnvironment ? nullptr : getenv(name.c_str());
            if (value) {
                replace(c, name, value, true);
                substituted = true;
            } else {
                // With noEnvironment set, every %NAME takes this form. It is recorded with set
                // false.
                const std::string bad = "***BADENV:" + name + "***";
                replace(c, name, bad.c_str(), false);
            }
        }
        // A full stop right after a substituted name ends the name and is dropped.
        if (substituted && text[i] == '.') {
            // For example, with A set to "x", "$A.txt" becomes "xtxt".
            previous = '.';
            ++i;
        }
    }
    return 1;
}
