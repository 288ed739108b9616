// The end-of-run notification posted to a Slack incoming webhook (ZEPHSLACKURL).
#pragma once
#include <string>

class OBQLog;

// What the notification tells of a run.
struct OBQNotificationRun {
    const char* programName = "";
    const char* buildDate = "";
    const char* logFile = nullptr;  // the message log file, when the log goes to one
    std::string summary;            // first error, or the program's summary
    std::string notes;
};

// The JSON body of the notification, in formatted form.
std::string OBQNotification_Body(const OBQNotificationRun& run, unsigned returnCode, const char* status,
                                 unsigned minutes, unsigned seconds);
// Posts the notification when ZEPHSLACKURL is set; failures are logged and otherwise ignored.
void OBQNotification_Send(OBQLog& log, const OBQNotificationRun& run, unsigned returnCode, const char* status,
                          unsigned minutes, unsigned seconds);
