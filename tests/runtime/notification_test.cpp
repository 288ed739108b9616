// The end-of-run notification posted to a webhook, against a real HTTP receiver on loopback.
#include <arpa/inet.h>
#include <cJSON.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <thread>

#include "runtime/notification.h"
#include "runtime/program.h"
#include "support/support.h"

using namespace testsupport;

namespace {
// Accepts one HTTP request, answers 200 and keeps the request line, headers and body.
class HttpReceiver {
public:
    // The receiver binds to loopback on a port the system chooses. It starts serveOne on another
    // thread right away, so it is listening before the program under test posts.
    HttpReceiver() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(fd_, 4);
        socklen_t len = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        result_ = std::async(std::launch::async, [this] { return serveOne(); });
    }
    ~HttpReceiver() { close(fd_); }
    // The path ends in "secret" so the tests can search each log for that word and show that the
    // webhook address never appears.
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/services/T000/B000/secret"; }
    // The whole request, or "" when none arrived within the time.
    std::string request() { return result_.get(); }

private:
    // Waits up to 20 seconds for one connection. It reads until the headers end, then until
    // Content-Length more bytes have arrived. For example, with "\r\n\r\n" found at 180 and
    // Content-Length 300, reading stops at 184 + 300 = 484 bytes.
    std::string serveOne() {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 20000) != 1) return "";
        int c = accept(fd_, nullptr, nullptr);
        std::string data;
        char buffer[4096];
        size_t expected = std::string::npos;
        while (true) {
            size_t end = data.find("\r\n\r\n");
            if (end != std::string::npos && expected == std::string::npos) {
                size_t at = data.find("Content-Length: ");
                // 16 is the length of "Content-Length: ". Without that header, the request is
                // taken to end with its headers.
                expected = end + 4 + (at == std::string::npos ? 0 : std::stoul(data.substr(at + 16)));
            }
            if (expected != std::string::npos && data.size() >= expected) break;
            ssize_t n = recv(c, buffer, sizeof buffer, 0);
            // A closed or failed connection ends the reading with whatever has arrived so far.
            if (n <= 0) break;
            data.append(buffer, size_t(n));
        }
        // A fixed 200 reply with a two-byte body, so the sender sees success. sizeof reply - 1
        // leaves out the array's terminating zero.
        const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
        send(c, reply, sizeof reply - 1, 0);
        close(c);
        return data;
    }
    int fd_;
    int port_ = 0;
    std::future<std::string> result_;
};

struct Json {
    cJSON* root;
    // root stays null when the body is not valid JSON, which the tests check with ASSERT_NE before
    // reading members.
    explicit Json(const std::string& text) : root(cJSON_Parse(text.c_str())) {}
    ~Json() { cJSON_Delete(root); }
};

// Returns "" when the request has no header end, for example the empty request left by a timeout.
std::string body(const std::string& request) {
    size_t end = request.find("\r\n\r\n");
    return end == std::string::npos ? "" : request.substr(end + 4);
}

// The demo runs with an empty environment plus only the variables given, so webhook settings of
// the machine running the tests cannot leak in.
RunResult runDemo(const std::vector<std::string>& args, std::map<std::string, std::string> env) {
    RunOptions options;
    options.clearEnv = true;
    options.setEnv = std::move(env);
    std::vector<std::string> argv = {binPath("obq_runtime_demo")};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv, options);
}

// Names in document order, so comparing them checks both which members exist and their order. A
// null object gives an empty list.
std::vector<std::string> memberNames(cJSON* object) {
    std::vector<std::string> names;
    for (cJSON* item = object ? object->child : nullptr; item; item = item->next) names.push_back(item->string);
    return names;
}
}  // namespace

TEST(Notification, SuccessWithoutOptionalMembers) {
    HttpReceiver receiver;
    // Only the URL is set, so the body holds just "attachments", whose one entry has pretext, text
    // and footer but no colour and no fields.
    RunResult r = runDemo({}, {{"ZEPHSLACKURL", receiver.url()}});
    EXPECT_EQ(r.exitCode, 0);
    std::string request = receiver.request();
    // 31 is the length of "POST /services/T000/B000/secret", the request line up to the end of the
    // path.
    ASSERT_EQ(request.substr(0, 31), "POST /services/T000/B000/secret") << request;
    Json json(body(request));
    ASSERT_NE(json.root, nullptr) << request;
    EXPECT_EQ(memberNames(json.root), std::vector<std::string>{"attachments"});
    cJSON* attachment = cJSON_GetArrayItem(cJSON_GetObjectItem(json.root, "attachments"), 0);
    EXPECT_EQ(memberNames(attachment), (std::vector<std::string>{"pretext", "text", "footer"}));
    std::string pretext = cJSON_GetObjectItem(attachment, "pretext")->valuestring;
    // rfind with position 0 tests for a prefix, because the build part of the pretext varies.
    EXPECT_EQ(pretext.rfind("Spoolmark *OBQ_RuntimeDemo* (build ", 0), 0u) << pretext;
    EXPECT_STREQ(cJSON_GetObjectItem(attachment, "text")->valuestring, "Ended with RC=*0* (Success)");
    EXPECT_STREQ(cJSON_GetObjectItem(attachment, "footer")->valuestring, "Elapsed time 0 minutes and 0 seconds");
    // The body is cJSON's formatted form.
    EXPECT_NE(body(request).find("\n\t\"attachments\":\t["), std::string::npos) << body(request);
    EXPECT_NE(r.err.find("Sending program end message via Slack"), std::string::npos);
    // The webhook address is a secret: it never reaches the log.
    EXPECT_EQ(r.err.find("secret"), std::string::npos);
}

// A program's successful run ends through End as well: the notification tells of it.
TEST(Notification, ProgramsSuccessfulRunIsPosted) {
    HttpReceiver receiver;
    RunOptions options;
    options.clearEnv = true;
    options.setEnv["ZEPHSLACKURL"] = receiver.url();
    // The export reads its inventory from stdin and writes to /dev/null. Only the posted
    // notification is checked here.
    options.stdinText = readFile(sourcePath("examples/inventory.txt"));
    RunResult r = run({binPath("ZEPH10IRM_Export"), "-d", sourcePath("examples/default.qxidef"), "-f", "/dev/null"},
                      options);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    Json json(body(receiver.request()));
    ASSERT_NE(json.root, nullptr);
    cJSON* attachment = cJSON_GetArrayItem(cJSON_GetObjectItem(json.root, "attachments"), 0);
    ASSERT_NE(attachment, nullptr);
    std::string pretext = cJSON_GetObjectItem(attachment, "pretext")->valuestring;
    EXPECT_EQ(pretext.rfind("Spoolmark *ZEPH10IRM_Export* (build ", 0), 0u) << pretext;
    EXPECT_STREQ(cJSON_GetObjectItem(attachment, "text")->valuestring, "Ended with RC=*0* (Success)");
}

TEST(Notification, FailureWithEveryMember) {
    HttpReceiver receiver;
    TempDir logs;
    // Every optional setting is given. ZEPHSLACKONERROR is set, but RC 2 is a failure, so the post
    // still goes out, and the text names a log file inside ZEPHSTDERRDIR.
    RunResult r = runDemo({"-x", "2"}, {{"ZEPHSLACKURL", receiver.url()},
                                        {"ZEPHSLACKCHANNEL", "#tapes"},
                                        {"ZEPHSLACKUSER", "vaultbot"},
                                        {"ZEPHSLACKICON", "http://icons.invalid/tape.png"},
                                        {"ZEPHSLACKNOTES", "Night run"},
                                        {"ZEPHSLACKONERROR", "1"},
                                        {"ZEPHSTDERRDIR", logs.path()}});
    EXPECT_EQ(r.exitCode, 2);
    Json json(body(receiver.request()));
    ASSERT_NE(json.root, nullptr);
    // Channel, username and icon come before "attachments" as members of the top-level object.
    EXPECT_EQ(memberNames(json.root), (std::vector<std::string>{"channel", "username", "icon_url", "attachments"}));
    EXPECT_STREQ(cJSON_GetObjectItem(json.root, "channel")->valuestring, "#tapes");
    EXPECT_STREQ(cJSON_GetObjectItem(json.root, "username")->valuestring, "vaultbot");
    EXPECT_STREQ(cJSON_GetObjectItem(json.root, "icon_url")->valuestring, "http://icons.invalid/tape.png");
    cJSON* attachment = cJSON_GetArrayItem(cJSON_GetObjectItem(json.root, "attachments"), 0);
    EXPECT_EQ(memberNames(attachment), (std::vector<std::string>{"pretext", "text", "color", "footer", "fields"}));
    std::string text = cJSON_GetObjectItem(attachment, "text")->valuestring;
    // "Ended with RC=*2* (Failure) File(" is 33 characters. The first five characters of the log
    // directory's path bring the comparison to 38.
    EXPECT_EQ(text.substr(0, 38), "Ended with RC=*2* (Failure) File(" + logs.path().substr(0, 5));
    EXPECT_STREQ(cJSON_GetObjectItem(attachment, "color")->valuestring, "#D00000");
    // The summary set by the demo follows the elapsed time after ". ", between stars.
    EXPECT_STREQ(cJSON_GetObjectItem(attachment, "footer")->valuestring,
                 "Elapsed time 0 minutes and 0 seconds. *Ending with return code 2 as asked*");
    cJSON* field = cJSON_GetArrayItem(cJSON_GetObjectItem(attachment, "fields"), 0);
    EXPECT_STREQ(cJSON_GetObjectItem(field, "title")->valuestring, "Notes");
    EXPECT_STREQ(cJSON_GetObjectItem(field, "value")->valuestring, "Night run");
    // The one Notes field is marked as not short.
    EXPECT_TRUE(cJSON_IsFalse(cJSON_GetObjectItem(field, "short")));
    // The log file the text names does not hold the webhook address either.
    const size_t open = text.find("File("), close = text.rfind(')');
    ASSERT_NE(std::string::npos, open);
    const std::string logFile = readFile(text.substr(open + 5, close - open - 5));
    EXPECT_NE(logFile.find("Sending program end message via Slack"), std::string::npos) << logFile;
    EXPECT_EQ(logFile.find("secret"), std::string::npos) << logFile;
}

TEST(Notification, OnlyOnErrorSendsNothingForReturnCodeZero) {
    // A listening socket that must see no connection.
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a));
    ASSERT_EQ(0, listen(listener, 4));
    socklen_t len = sizeof a;
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/hook/secret";
    // ZEPHSLACKONERROR with RC 0 must make no connection at all. A poll with zero timeout on the
    // listener reports any connection already waiting.
    RunResult r = runDemo({}, {{"ZEPHSLACKURL", url}, {"ZEPHSLACKONERROR", "1"}});
    EXPECT_EQ(r.exitCode, 0);
    pollfd p{listener, POLLIN, 0};
    EXPECT_EQ(0, poll(&p, 1, 0)) << "a notification was posted for return code 0";
    close(listener);
    EXPECT_EQ(r.err.find("Sending program end message via Slack"), std::string::npos) << r.err;
    // Instead of posting, the run logs why nothing was sent.
    EXPECT_NE(r.err.find("No Slack message because RC=0"), std::string::npos) << r.err;
}

namespace {
// A control record of this process, its lines kept in a temporary file.
struct QuietProgram {
    // Console and colour flags are off so that plain lines go to the temporary file. Name and
    // build date are fixed so the pretext can be compared exactly.
    QuietProgram() {
        program.output = tmpfile();
        program.flags |= OBQPROG_NOTCONSOLE | OBQPROG_NOCOLOR;
        program.prefix = "ZBT";
        program.programName = "ZEPH10IRM_Sync";
        program.buildDate = "Jan  2 2026";
    }
    std::string log() {
        // The flush comes before the rewind, so log() sees every line written so far.
        fflush(program.output);
        rewind(program.output);
        std::string text;
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, program.output)) > 0) text.append(buffer, n);
        return text;
    }
    OBQProgram program;
};
}  // namespace

TEST(Notification, RunNotesAndSummaryOfASuccessfulRun) {
    HttpReceiver receiver;
    ScopedEnv url("ZEPHSLACKURL", receiver.url());
    // ScopedEnv with nullopt unsets each optional variable, so only the notes and summary set on
    // the record shape the post.
    ScopedEnv notes("ZEPHSLACKNOTES", std::nullopt), channel("ZEPHSLACKCHANNEL", std::nullopt),
        user("ZEPHSLACKUSER", std::nullopt), icon("ZEPHSLACKICON", std::nullopt);
    QuietProgram quiet;
    quiet.program.SetNotes("Loaded %u volumes", 42u);
    quiet.program.SetSummary("%s", "Phase 2 skipped");
    // Return code 0 with "Success", then 3 and 7, which the footer shows as minutes and seconds.
    OBQNotification_Send(quiet.program, 0, "Success", 3, 7);
    Json json(body(receiver.request()));
    ASSERT_NE(json.root, nullptr);
    EXPECT_EQ(memberNames(json.root), std::vector<std::string>{"attachments"});
    cJSON* attachment = cJSON_GetArrayItem(cJSON_GetObjectItem(json.root, "attachments"), 0);
    EXPECT_EQ(memberNames(attachment), (std::vector<std::string>{"pretext", "text", "footer", "fields"}));
    EXPECT_STREQ(cJSON_GetObjectItem(attachment, "pretext")->valuestring, "Spoolmark *ZEPH10IRM_Sync* (build Jan  2 2026)");
    EXPECT_STREQ(cJSON_GetObjectItem(attachment, "text")->valuestring, "Ended with RC=*0* (Success)");
    EXPECT_STREQ(cJSON_GetObjectItem(attachment, "footer")->valuestring,
                 "Elapsed time 3 minutes and 7 seconds. *Phase 2 skipped*");
    cJSON* field = cJSON_GetArrayItem(cJSON_GetObjectItem(attachment, "fields"), 0);
    EXPECT_EQ(memberNames(field), (std::vector<std::string>{"title", "value", "short"}));
    EXPECT_STREQ(cJSON_GetObjectItem(field, "value")->valuestring, "Loaded 42 volumes");
}

TEST(Notification, EnvironmentNotesWinAndTextsStopAt1023Characters) {
    HttpReceiver receiver;
    const std::string longText(2000, 'n');
    ScopedEnv url("ZEPHSLACKURL", receiver.url());
    // Notes come from both the environment and the record, and the environment's text wins. The
    // 1500-character channel and the 2000-character notes are each cut to 1023.
    ScopedEnv notes("ZEPHSLACKNOTES", longText), channel("ZEPHSLACKCHANNEL", std::string(1500, 'c')),
        user("ZEPHSLACKUSER", std::nullopt), icon("ZEPHSLACKICON", std::nullopt);
    QuietProgram quiet;
    quiet.program.SetNotes("%s", "run notes");
    // RC 1 with "Failure" gets colour #D00000 even without ZEPHSLACKONERROR. With no summary set,
    // the footer has no suffix.
    OBQNotification_Send(quiet.program, 1, "Failure", 0, 1);
    Json json(body(receiver.request()));
    ASSERT_NE(json.root, nullptr);
    EXPECT_EQ(std::string(1023, 'c'), cJSON_GetObjectItem(json.root, "channel")->valuestring);
    cJSON* attachment = cJSON_GetArrayItem(cJSON_GetObjectItem(json.root, "attachments"), 0);
    EXPECT_STREQ(cJSON_GetObjectItem(attachment, "color")->valuestring, "#D00000");
    EXPECT_STREQ(cJSON_GetObjectItem(attachment, "footer")->valuestring, "Elapsed time 0 minutes and 1 seconds");
    cJSON* field = cJSON_GetArrayItem(cJSON_GetObjectItem(attachment, "fields"), 0);
    EXPECT_EQ(std::string(1023, 'n'), cJSON_GetObjectItem(field, "value")->valuestring);
    // The in-process record's log must not hold the webhook address either.
    EXPECT_EQ(quiet.log().find("secret"), std::string::npos);
}

TEST(Notification, UnreachableWebhookIsReportedAndTheRunEnds) {
    // A port with nothing listening on loopback.
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(probe, reinterpret_cast<sockaddr*>(&a), &len);
    // Closing the socket after reading its port leaves a loopback port with nothing listening, so
    // the post's connect fails.
    close(probe);
    std::string url = "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/hook/secret-token";
    RunResult r = runDemo({"-x", "4"}, {{"ZEPHSLACKURL", url}});
    // The demo's exit code stays 4: a failed post does not change the return code.
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_NE(r.err.find("E-"), std::string::npos);
    EXPECT_NE(r.err.find("Slack send failed: Couldn't connect to server"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("secret-token"), std::string::npos);
    // End goes on after the failure: its remaining lines follow.
    EXPECT_GT(r.err.find("Program ended with RC=4 (Failure)"), r.err.find("Slack send failed: ")) << r.err;
    // The EXPECT_GT above would also pass if the end line were missing, since npos is the largest
    // value, so this checks that the line is present.
    EXPECT_NE(r.err.find("Program ended with RC=4 (Failure)"), std::string::npos);
}
