// Helpers over the libconfig configuration held by the control record.
#pragma once
#include <libconfig.h>

// Facility value (code x 8) of a syslog facility name, compared without case; 128 when unknown.
unsigned OBQConfig_Facility(const char* name);
// Writes text to standard output with every "~" as a line break, then a line break.
void OBQConfig_WriteTildeText(const char* text);
