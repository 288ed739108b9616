// The end-of-run notification posted to a Slack incoming webhook (ZEPHSLACKURL).
#pragma once
#include <string>

class OBQProgram;

// The JSON body of the notification, in formatted form.
std::string OBQNotification_Body(const OBQProgram& program, unsigned returnCode, const char* status,
                                 unsigned minutes, unsigned seconds);
// Posts the notification when ZEPHSLACKURL is set; failures are logged and otherwise ignored.
void OBQNotification_Send(OBQProgram& program, unsigned returnCode, const char* status, unsigned minutes,
                          unsigned seconds);
