#include "runtime/config.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/program.h"
#include "runtime/syslog.h"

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
    return 128;
}

void OBQConfig_WriteTildeText(const char* text) {
    std::string out(text ? text : "");
    for (char& c : out)
        if (c == '~') c = '\n';
    out += '\n';
    fwrite(out.data(), 1, out.size(), stdout);
    fflush(stdout);
}

int OBQProgram::ReadConfiguration(const std::string& path) {
    if (path.empty()) return 1;
    Message(OBQ_NORMAL, 0, "Reading Config File %s", path.c_str());
    config_destroy(&configuration);
    config_init(&configuration);
    configurationLoaded = config_read_file(&configuration, path.c_str()) == CONFIG_TRUE;
    if (!configurationLoaded) {
        const char* error = config_error_text(&configuration);
        Message(OBQ_ERROR, 0, "Load of config file failed: Line(%u) - Error(%s)",
                unsigned(config_error_line(&configuration)), error ? error : "file I/O error");
        filters = nullptr;
        return 0;
    }
    if (config_lookup(&configuration, "options")) {
        config_setting_t* enable = config_lookup(&configuration, "options.syslog.enable");
        if (enable && config_setting_type(enable) == CONFIG_TYPE_BOOL && config_setting_get_bool(enable)) {
            flags |= OBQPROG_SYSLOG;
            const char* host = nullptr;
            if (config_lookup_string(&configuration, "options.syslog.host", &host)) {
                std::string value(host);
                if (value.size() > 255 - 15) value.resize(255 - 15);
                setenv("ZEPHSYSLOGHOST", value.c_str(), 1);
            }
            config_setting_t* port = config_lookup(&configuration, "options.syslog.port");
            if (port && (config_setting_type(port) == CONFIG_TYPE_INT || config_setting_type(port) == CONFIG_TYPE_INT64)) {
                char text[32];
                snprintf(text, sizeof text, "%u", unsigned(config_setting_get_int64(port)));
                setenv("ZEPHSYSLOGPORT", text, 1);
            }
            syslogFacility = 128;
            const char* facility = nullptr;
            if (config_lookup_string(&configuration, "options.syslog.facility", &facility))
                syslogFacility = OBQConfig_Facility(facility);
            OBQSyslog_Open(programName, syslogFacility);
        }
        const char* prefixText = nullptr;
        if (config_lookup_string(&configuration, "options.stdout.prefix", &prefixText))
            OBQConfig_WriteTildeText(prefixText);
    }
    filters = config_lookup(&configuration, "options.filters");
    return 1;
}
