/*
 * Builds the end-of-run Slack message as JSON with cJSON and posts it to a webhook with libcurl.
 * OBQNotification_Body takes channel, username and icon from the environment, then fills one
 * attachment with the program and build, the return code and status, the elapsed time and optional
 * notes. OBQNotification_Send returns early when ZEPHSLACKURL is unset; otherwise it builds that
 * body, POSTs it, discards the reply and logs a failed transfer. The cJSON and CURL handles are
 * owned by unique_ptrs, so every return path frees them.
 */
#include "runtime/notification.h"

#include <cJSON.h>
#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "runtime/log.h"

namespace {
std::string format1024(const char* format, ...) __attribute__((format(printf, 1, 2)));
// vsnprintf stops at 1023 characters plus the NUL, so a longer result is cut short rather than
// overrunning the buffer.
std::string format1024(const char* format, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// Returning size * count tells libcurl the whole reply was taken; without a write function libcurl
// would print the reply to standard output.
size_t discardReply(char*, size_t size, size_t count, void*) { return size * count; }

struct JsonDeleter {
    void operator()(cJSON* json) const { cJSON_Delete(json); }
};
struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
}  // namespace

std::string OBQNotification_Body(const OBQNotificationRun& run, unsigned returnCode, const char* status,
                                 unsigned minutes, unsigned seconds) {
    // The root owns every item added beneath it, so this one deleter frees the whole tree.
    std::unique_ptr<cJSON, JsonDeleter> root(cJSON_CreateObject());
    // Every text member is formatted into 1024 bytes, so none is longer than 1023 characters.
    if (const char* channel = getenv("ZEPHSLACKCHANNEL"))
        cJSON_AddStringToObject(root.get(), "channel", format1024("%s", channel).c_str());
    if (const char* user = getenv("ZEPHSLACKUSER"))
        cJSON_AddStringToObject(root.get(), "username", format1024("%s", user).c_str());
    if (const char* icon = getenv("ZEPHSLACKICON"))
        cJSON_AddStringToObject(root.get(), "icon_url", format1024("%s", icon).c_str());
    cJSON* attachments = cJSON_AddArrayToObject(root.get(), "attachments");
    cJSON* attachment = cJSON_CreateObject();
    // Once added, the attachment belongs to the array, and through it to root.
    cJSON_AddItemToArray(attachments, attachment);
    cJSON_AddStringToObject(attachment, "pretext",
                            format1024("Spoolmark *%s* (build %s)", run.programName, run.buildDate).c_str());
    std::string text = run.logFile
                           ? format1024("Ended with RC=*%u* (%s) File(%s)", returnCode, status, run.logFile)
                           : format1024("Ended with RC=*%u* (%s)", returnCode, status);
    cJSON_AddStringToObject(attachment, "text", text.c_str());
    // A zero return code adds no "color" member.
    if (returnCode != 0) cJSON_AddStringToObject(attachment, "color", "#D00000");
    std::string footer =
        run.summary.empty()
            ? format1024("Elapsed time %u minutes and %u seconds", minutes, seconds)
            : format1024("Elapsed time %u minutes and %u seconds. *%s*", minutes, seconds, run.summary.c_str());
    cJSON_AddStringToObject(attachment, "footer", footer.c_str());
    const char* notes = getenv("ZEPHSLACKNOTES");
    // ZEPHSLACKNOTES, when set, replaces run.notes. Even a set but empty variable adds a Notes
    // field, with an empty value.
    std::string notesText = format1024("%s", notes ? notes : run.notes.c_str());
    if (notes || !run.notes.empty()) {
        cJSON* fields = cJSON_AddArrayToObject(attachment, "fields");
        cJSON* field = cJSON_CreateObject();
        cJSON_AddItemToArray(fields, field);
        cJSON_AddStringToObject(field, "title", "Notes");
        cJSON_AddStringToObject(field, "value", notesText.c_str());
        cJSON_AddFalseToObject(field, "short");
    }
    // A null result from cJSON_Print becomes an empty body.
    std::unique_ptr<char, decltype(&free)> printed(cJSON_Print(root.get()), free);
    return printed ? std::string(printed.get()) : std::string();
}

void OBQNotification_Send(OBQLog& log, const OBQNotificationRun& run, unsigned returnCode, const char* status,
                          unsigned minutes, unsigned seconds) {
    const char* url = getenv("ZEPHSLACKURL");
    if (!url) return;
    log.Message(OBQ_NORMAL, 0, "Sending program end message via Slack");
    curl_global_init(CURL_GLOBAL_ALL);
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) return;
    std::string body = OBQNotification_Body(run, returnCode, status, minutes, seconds);
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl.get(), CURLOPT_POST, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_URL, url);
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body.c_str());
    // CURLOPT_POSTFIELDS does not copy the text, so body must live until curl_easy_perform
    // returns. The explicit size spares libcurl a strlen.
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE, long(body.size()));
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, discardReply);
    curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, error);
    // The 60 seconds bound the whole transfer. NOSIGNAL keeps libcurl from using signals for that
    // timeout.
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 60L);
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    CURLcode rc = curl_easy_perform(curl.get());
    if (rc != CURLE_OK) {
        // The webhook address is a secret: report libcurl's text for the code, never the error
        // buffer, which may quote the address.
        log.Message(OBQ_ERROR, 0, "Slack send failed: %s", curl_easy_strerror(rc));
    }
}
