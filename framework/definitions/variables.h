// OBQVariables: the variable store of definition files, a libconfig configuration whose group
// "variable" holds one group per variable ("value", and for date variables "type" = "date",
// "date" and "format"). Statements reach variables as $NAME, the environment as %NAME.
#pragma once
#include <libconfig.h>

#include <cstddef>
#include <string>
#include <vector>

#include "runtime/lock.h"

// One $NAME or %NAME reference that substitution replaced, and the text written in its place.
struct OBQSubstitution {
    char sign = '$';    // '$' a variable, '%' an environment variable
    std::string name;
    std::string value;  // for an unset environment variable, the ***BADENV:NAME*** text
    bool set = true;    // false for an unset environment variable
};

class OBQVariables {
public:
    OBQVariables() = default;
    ~OBQVariables() { Destroy(); }
    OBQVariables(const OBQVariables&) = delete;
    OBQVariables& operator=(const OBQVariables&) = delete;

    // Without a shared store: the embedded store, filled from ZEPHVARFILE when that is set.
    // With a store and share clear: that store is emptied, owned and filled from ZEPHVARFILE.
    // With a store and share set: that store is used as it is (it stays its owner's).
    void Init(config_t* shared = nullptr, bool share = false);
    // Creates the variable when missing and sets its value (verbatim). Returns 1; a name that
    // the store cannot hold is ignored.
    int Set(const char* name, const char* value);
    void Destroy();
    // Copies text into output (size bytes, always terminated) with $NAME and %NAME replaced.
    // With `made`, every replacement written to output is appended there, so a caller can tell
    // the text a value brought in from the text around it.
    int Substitute(const char* text, char* output, size_t size, bool noEnvironment,
                   std::vector<OBQSubstitution>* made = nullptr);
    // The current value of a variable (date variables refreshed), or nullptr.
    const char* Value(const char* name);

    config_t* store = nullptr;  // the store in use: the embedded one or a shared one
    config_t embedded{};
    bool ownsStore = false;
    // errno of a ZEPHVARFILE that could be opened but not read (a directory, an I/O error), else
    // 0; the store is then empty and a definition that is parsed with it fails.
    int readError = 0;
    OBQLock lock;               // initialised, not taken by these operations

private:
    config_setting_t* Group() const;
    void ReadVariableFile();
    bool initialised_ = false;  // the embedded store was initialised
};
