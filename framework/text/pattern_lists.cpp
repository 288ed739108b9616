#include "text/pattern_lists.h"

#include <libconfig.h>
#include <pwd.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <mutex>

namespace {

std::string HomeDirectory() {
    if (const char* home = getenv("HOME"); home && *home) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return std::string();
}

// The parsed store, kept while the file's size and modification time stay the same, so that a
// "*REG:" filter applied to every volume of a walk does not parse the file every time.
struct CachedStore {
    std::string path;
    off_t size = -1;
    struct timespec mtime {};
    bool readable = false;
    std::map<std::string, std::string> lists;  // upper-cased name -> value
};

std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

void Load(CachedStore& store) {
    store.lists.clear();
    store.readable = false;
    config_t cfg;
    config_init(&cfg);
    if (config_read_file(&cfg, store.path.c_str()) == CONFIG_TRUE) {
        store.readable = true;
        if (config_setting_t* group = config_lookup(&cfg, "lists"); group && config_setting_is_group(group)) {
            for (int i = 0, n = config_setting_length(group); i < n; ++i) {
                config_setting_t* item = config_setting_get_elem(group, static_cast<unsigned>(i));
                if (config_setting_type(item) != CONFIG_TYPE_STRING || !config_setting_name(item)) continue;
                store.lists.emplace(Upper(config_setting_name(item)), config_setting_get_string(item));
            }
        }
    }
    config_destroy(&cfg);
}

}  // namespace

std::string ZEPH10PatternLists_Path() {
    if (const char* file = getenv("ZEPHREGLISTFILE"); file && *file) return file;
    // The XDG base directory rules ignore a relative XDG_CONFIG_HOME.
    if (const char* xdg = getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') return std::string(xdg) + "/spoolmark/lists.cfg";
    std::string home = HomeDirectory();
    if (home.empty()) return std::string();
    return home + "/.config/spoolmark/lists.cfg";
}

int ZEPH10PatternLists_Lookup(const std::string& name, std::string* value) {
    // Lookups of several sessions' threads (Reconcile -j) share the one store.
    static std::mutex guard;
    std::lock_guard<std::mutex> hold(guard);
    static CachedStore store;
    const std::string path = ZEPH10PatternLists_Path();
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    if (path != store.path || st.st_size != store.size || st.st_mtim.tv_sec != store.mtime.tv_sec ||
        st.st_mtim.tv_nsec != store.mtime.tv_nsec) {
        store.path = path;
        store.size = st.st_size;
        store.mtime = st.st_mtim;
        Load(store);
    }
    if (!store.readable) return 0;
    auto it = store.lists.find(Upper(name));
    if (it == store.lists.end()) return 0;
    if (value) *value = it->second;
    return 1;
}
