/*
 * Reads a libconfig file into a configuration made by OBQConfig_New and turns its "options" group
 * into the run's settings. These are syslog forwarding (host and port set as environment
 * variables, plus a facility value, before the forwarding is opened), a stdout prefix written at
 * once, and the list of message filters. OBQConfig_Filtered and OBQConfig_String then look into
 * the configuration that was read. The filters setting and every string they return belong to that
 * configuration and last only until it is read again or deleted.
 */
#include "runtime/config.h"

#include <libconfig.h>
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/log.h"
#include "runtime/syslog.h"
#include "text/pattern_match.h"

namespace {
struct Facility {
    const char* name;
    unsigned value;
};
const Facility kFacilities[] = {
    {"auth", 32},    {"authpriv", 80}, {"cron", 72},     {"daemon", 24},   {"ftp", 88},      {"kern", 0},
    {"lpr", 48},     {"mail", 16},     {"mark", 192},    {"news", 56},     {"security", 32}, {"syslog", 40},
    {"user", 8},     {"uucp", 64},     {"local0", 128},  {"local1", 136},  {"local2", 144},  {"local3", 152},
    {"local4", 160}, {"local5", 168},  {"local6", 176},  {"local7", 184},
};
}  // namespace

unsigned OBQConfig_Facility(const char* name) {
    for (const auto& f : kFacilities)
        if (name && strcasecmp(name, f.name) == 0) return f.value;
    // A null or unmatched name gives 128, the value the table gives local0.
    return 128;
}

void OBQConfig_WriteTildeText(const char* text) {
    std::string out(text ? text : "");
    // E.g. "a~b" is written as "a", line break, "b", line break; a null text writes a lone line
    // break.
    for (char& c : out)
        if (c == '~') c = '\n';
    out += '\n';
    fwrite(out.data(), 1, out.size(), stdout);
    fflush(stdout);
}

config_t* OBQConfig_New() {
    config_t* configuration = new config_t;
    config_init(configuration);
    return configuration;
}

void OBQConfig_Delete(config_t* configuration) {
    if (!configuration) return;
    config_destroy(configuration);
    delete configuration;
}

int OBQConfig_Read(config_t* configuration, const std::string& path, const char* programName, OBQLog& log,
                   OBQConfigOptions* options) {
    *options = OBQConfigOptions{};
    log.Message(OBQ_NORMAL, 0, "Reading Config File %s", path.c_str());
    // Emptying first lets the same configuration be read again, and any setting pointer from an
    // earlier read is gone after this. The options were reset above, so a failed read leaves
    // loaded 0 and no filters.
    config_destroy(configuration);
    config_init(configuration);
    options->loaded = config_read_file(configuration, path.c_str()) == CONFIG_TRUE;
    if (!options->loaded) {
        const char* error = config_error_text(configuration);
        log.Message(OBQ_ERROR, 0, "Load of config file failed: Line(%u) - Error(%s)",
                    unsigned(config_error_line(configuration)), error ? error : "file I/O error");
        return 0;
    }
    if (config_lookup(configuration, "options")) {
        config_setting_t* enable = config_lookup(configuration, "options.syslog.enable");
        // Only a boolean true switches forwarding on; a setting of any other type, or false,
        // leaves it off.
        if (enable && config_setting_type(enable) == CONFIG_TYPE_BOOL && config_setting_get_bool(enable)) {
            options->syslog = true;
            const char* host = nullptr;
            if (config_lookup_string(configuration, "options.syslog.host", &host)) {
                std::string value(host);
                // A longer host is cut to its first 240 characters.
                if (value.size() > 255 - 15) value.resize(255 - 15);
                setenv("ZEPHSYSLOGHOST", value.c_str(), 1);
            }
            config_setting_t* port = config_lookup(configuration, "options.syslog.port");
            if (port && (config_setting_type(port) == CONFIG_TYPE_INT || config_setting_type(port) == CONFIG_TYPE_INT64)) {
                char text[32];
                snprintf(text, sizeof text, "%u", unsigned(config_setting_get_int64(port)));
                setenv("ZEPHSYSLOGPORT", text, 1);
            }
            // 128 stands even when the file names no facility.
            options->syslogFacility = 128;
            const char* facility = nullptr;
            if (config_lookup_string(configuration, "options.syslog.facility", &facility))
                options->syslogFacility = OBQConfig_Facility(facility);
            OBQSyslog_Open(programName, options->syslogFacility);
        }
        const char* prefixText = nullptr;
        if (config_lookup_string(configuration, "options.stdout.prefix", &prefixText))
            OBQConfig_WriteTildeText(prefixText);
    }
    // This is looked up whether or not an options group exists; it is null when the file has no
    // filters.
    options->filters = config_lookup(configuration, "options.filters");
    return 1;
}

int OBQConfig_Filtered(const config_setting_t* filters, const char* text, size_t length) {
    int count = config_setting_length(filters);
    for (int i = 0; i < count; ++i) {
        config_setting_t* element = config_setting_get_elem(filters, unsigned(i));
        const char* pattern = nullptr;
        // Elements that are not groups, or that lack a string "filter", are skipped, and the first
        // matching pattern ends the search.
        if (!element || !config_setting_is_group(element) ||
            !config_setting_lookup_string(element, "filter", &pattern))
            continue;
        if (ZEPH10Pattern_Match(pattern, text, strlen(pattern), length)) return 1;
    }
    return 0;
}

const char* OBQConfig_String(const config_t* configuration, const char* path) {
    const char* value = nullptr;
    return config_lookup_string(configuration, path, &value) ? value : nullptr;
}
