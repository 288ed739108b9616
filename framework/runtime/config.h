// The configuration file (libconfig). Only the configuration code includes libconfig; the control
// record and everyone else hold the configuration as an opaque record.
#pragma once
#include <cstddef>
#include <string>

class OBQLog;
struct config_t;
struct config_setting_t;

// Facility value (code x 8) of a syslog facility name, compared without case; 128 when unknown.
unsigned OBQConfig_Facility(const char* name);
// Writes text to standard output with every "~" as a line break, then a line break.
void OBQConfig_WriteTildeText(const char* text);

// A new, empty configuration, and its release.
config_t* OBQConfig_New();
void OBQConfig_Delete(config_t* configuration);

// What a configuration file's "options" group asks of the program.
struct OBQConfigOptions {
    int loaded = 0;                       // the file was read
    bool syslog = false;                  // syslog forwarding switched on
    unsigned syslogFacility = 0;          // its facility (code x 8)
    config_setting_t* filters = nullptr;  // "options.filters"
};
// Reads the file at path into configuration (emptied first), telling the reading and any failure
// through log. When the file switches syslog forwarding on, sets ZEPHSYSLOGHOST and ZEPHSYSLOGPORT
// from it and opens the forwarding under programName; writes the stdout prefix. Returns 1 read,
// 0 on failure.
int OBQConfig_Read(config_t* configuration, const std::string& path, const char* programName, OBQLog& log,
                   OBQConfigOptions* options);
// 1 when the message text matches the "filter" pattern of one of the groups in filters.
int OBQConfig_Filtered(const config_setting_t* filters, const char* text, size_t length);
// The string setting at path, or nullptr.
const char* OBQConfig_String(const config_t* configuration, const char* path);
