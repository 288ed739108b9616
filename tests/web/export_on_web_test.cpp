// ZEPH10IRM_Export served as a CGI program by a real web server (lighttpd, on a free loopback
// port, with a configuration of its own), asked for its report in every form as a browser or a
// download would ask, and every answer read by a real reader: python's json and csv, pdfinfo,
// xlrd, openpyxl, and headless Chromium for the HTML page.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/e2e.h"
#include "support/required_tool.h"
#include "support/support.h"

using testsupport::run;
using testsupport::RunResult;
using testsupport::sourcePath;

namespace {

using testsupport::findTool;

struct HttpAnswer {
    int status = 0;
    std::map<std::string, std::string> headers;  // names in small letters
    std::string body;
    std::string raw;

    std::string Header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

// One request over HTTP/1.0 to 127.0.0.1:port (a GET, or a POST of `form`), read to the end of
// the connection; the whole exchange is bounded by `seconds`.
HttpAnswer Ask(int port, const std::string& target, const std::string* form, int seconds = 30) {
    HttpAnswer answer;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return answer;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return answer;
    }
    const std::string request =
        form ? "POST " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                   "Content-Length: " + std::to_string(form->size()) + "\r\nConnection: close\r\n\r\n" + *form
             : "GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size())) {
        close(fd);
        return answer;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    char buffer[65536];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, int(left.count())) <= 0) break;
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        answer.raw.append(buffer, size_t(n));
    }
    close(fd);
    const size_t end = answer.raw.find("\r\n\r\n");
    if (end == std::string::npos) return answer;
    std::stringstream head(answer.raw.substr(0, end));
    std::string line;
    std::getline(head, line);
    if (line.rfind("HTTP/1.", 0) == 0 && line.size() >= 12) answer.status = std::stoi(line.substr(9, 3));
    while (std::getline(head, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon);
        for (char& c : name) c = char(tolower(static_cast<unsigned char>(c)));
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        answer.headers[name] = value;
    }
    answer.body = answer.raw.substr(end + 4);
    return answer;
}

HttpAnswer Get(int port, const std::string& target) { return Ask(port, target, nullptr); }

// Lines of the inventory that are volumes: neither its title line nor its closing total.
size_t InventoryVolumes() {
    size_t count = 0, index = 0;
    for (const std::string& line : testsupport::lines(testsupport::readFile(sourcePath("examples/inventory.txt")))) {
        if (index++ == 0 || line.empty() || line.rfind("TOTAL VOLUMES", 0) == 0) continue;
        ++count;
    }
    return count;
}

// The rows a reader finds in a body saved to `path`: "<seq>|<barcode>|<description>" each.
std::vector<std::string> ReadRows(const std::string& form, const std::string& path, std::string* problem) {
    // The system's interpreter, which the readers' packages install into.
    RunResult r = run({"/usr/bin/python3", sourcePath("tests/web/read_answer.py"), form, path}, {});
    if (r.exitCode != 0) *problem = r.err + r.out;
    return testsupport::lines(r.out);
}

// Value `index` of a row "<seq>|<barcode>|<description>".
std::string Field(const std::string& row, size_t index) {
    std::stringstream values(row);
    std::string value;
    for (size_t i = 0; i <= index; ++i)
        if (!std::getline(values, value, '|')) return {};
    return value;
}

// The lighttpd of all the tests: mod_cgi, two wrappers (the Export on the example inventory, and
// the same with a definition file that does not exist), its own temporary directory.
class Web {
public:
    bool Start(std::string* problem) {
        lighttpd_ = findTool("lighttpd");
        chromium_ = findTool("chromium");
        if (lighttpd_.empty() || chromium_.empty()) {
            *problem = "lighttpd or chromium is not installed (scripts/install-deps.sh installs both)";
            missing_ = true;
            return false;
        }
        const std::string root = dir_.file("htdocs");
        mkdir(root.c_str(), 0755);
        mkdir((root + "/cgi-bin").c_str(), 0755);
        // The wrapper and the configuration of examples/web, with the paths of this test.
        const std::string wrapper = testsupport::readFile(sourcePath("examples/web/export.cgi"));
        const std::map<std::string, std::string> paths = {
            {"/usr/bin/ZEPH10IRM_Export", testsupport::binPath("ZEPH10IRM_Export")},
            {"/srv/irm/default.qxidef", sourcePath("examples/default.qxidef")},
            {"/srv/irm/out.qxexport", dir_.file("out.qxexport")},
            {"/srv/irm/inventory.txt", sourcePath("examples/inventory.txt")},
        };
        Install(root + "/cgi-bin/export.cgi", Replaced(wrapper, paths));
        auto broken = paths;
        broken["/srv/irm/default.qxidef"] = dir_.file("missing.qxidef");
        broken["/srv/irm/out.qxexport"] = dir_.file("broken.qxexport");
        Install(root + "/cgi-bin/broken.cgi", Replaced(wrapper, broken));
        if (wrapper.find("/usr/bin/ZEPH10IRM_Export") == std::string::npos) {
            *problem = "examples/web does not hold the paths this test replaces";
            return false;
        }
        // The port may be taken between choosing it and lighttpd binding it: a few tries with
        // fresh ports, as long as lighttpd exits without ever listening.
        for (int attempt = 0; attempt < 3; ++attempt) {
            const Launched launched = Launch(problem);
            if (launched != Launched::Exited) return launched == Launched::Listening;
        }
        return false;
    }

    // Whether Start found lighttpd or chromium missing (rather than failing to start them).
    bool missing() const { return missing_; }

private:
    enum class Launched { Listening, Exited, Silent, Broken };

    // lighttpd on a fresh port with the configuration of examples/web, ready once it accepts a
    // connection (a bounded wait).
    Launched Launch(std::string* problem) {
        const std::string root = dir_.file("htdocs");
        port_ = testsupport::unusedLoopbackPort();
        const std::string config = Replaced(testsupport::readFile(sourcePath("examples/web/lighttpd.conf")),
                                            {{"/srv/irm/htdocs", root},
                                             {"= 8080", "= " + std::to_string(port_)},
                                             {"/srv/irm/lighttpd-error.log", dir_.file("error.log")},
                                             {"/srv/irm/lighttpd-cgi.log", dir_.file("cgi.log")}});
        if (config.find("/srv/") != std::string::npos) {
            *problem = "examples/web does not hold the paths this test replaces";
            return Launched::Broken;
        }
        // lighttpd refuses control characters in a URL by default; other web servers pass them
        // on, and the programs must refuse them themselves: the tests see that they do.
        testsupport::writeFile(dir_.file("lighttpd.conf"),
                               config + "server.http-parseopts = ( \"url-ctrls-reject\" => \"disable\" )\n");
        pid_ = fork();
        if (pid_ == 0) {
            const std::string log = dir_.file("lighttpd.out");
            freopen(log.c_str(), "w", stdout);
            freopen(log.c_str(), "a", stderr);
            execl(lighttpd_.c_str(), lighttpd_.c_str(), "-D", "-f", dir_.file("lighttpd.conf").c_str(), nullptr);
            _exit(127);
        }
        // Ready once it accepts a connection; a bounded wait.
        for (int attempt = 0; attempt < 100; ++attempt) {
            const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(uint16_t(port_));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            const bool up = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            close(fd);
            if (up) return Launched::Listening;
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                *problem = "lighttpd exited without listening on port " + std::to_string(port_) + ": " +
                           testsupport::readFile(dir_.file("lighttpd.out")) + testsupport::readFile(dir_.file("error.log"));
                return Launched::Exited;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        *problem = "lighttpd did not listen on port " + std::to_string(port_) + ": " +
                   testsupport::readFile(dir_.file("lighttpd.out")) + testsupport::readFile(dir_.file("error.log"));
        return Launched::Silent;
    }

public:

    ~Web() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        for (int attempt = 0; attempt < 50; ++attempt) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }

    int port() const { return port_; }
    // Puts a wrapper script of a test into cgi-bin/ (mode 755).
    void AddWrapper(const std::string& name, const std::string& script) const {
        Install(dir_.file("htdocs") + "/cgi-bin/" + name, script);
    }
    const std::string& chromium() const { return chromium_; }
    std::string File(const std::string& name) const { return dir_.file(name); }
    std::string ErrorLog() const { return testsupport::readFile(dir_.file("error.log")); }
    // The programs' standard error: the server's log of CGI output.
    std::string CgiLog() const { return testsupport::readFile(dir_.file("cgi.log")); }

private:
    static std::string Replaced(std::string text, const std::map<std::string, std::string>& replacements) {
        for (const auto& [from, to] : replacements)
            for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
                text.replace(at, from.size(), to);
        return text;
    }

    static void Install(const std::string& path, const std::string& script) {
        testsupport::writeFile(path, script);
        chmod(path.c_str(), 0755);
    }

    testsupport::TempDir dir_;
    std::string lighttpd_, chromium_;
    int port_ = 0;
    pid_t pid_ = -1;
    bool missing_ = false;
};

class ExportOnWeb : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        web_ = new Web;
        if (!web_->Start(&problem_)) {
            missing_ = web_->missing();
            delete web_;
            web_ = nullptr;
        }
    }
    static void TearDownTestSuite() {
        delete web_;
        web_ = nullptr;
    }
    void SetUp() override {
        if (!web_) {
            if (missing_) SPOOLMARK_SKIP_UNLESS_CI(problem_);
            FAIL() << problem_;
        }
    }

    static Web* web_;
    static std::string problem_;
    static bool missing_;
};
Web* ExportOnWeb::web_ = nullptr;
std::string ExportOnWeb::problem_;
bool ExportOnWeb::missing_ = false;

// Every form the RPT parameter names, with the content type of its answer and the reader of its
// body; the documents (PDF, workbooks) come with their exact length and a file name.
TEST_F(ExportOnWeb, EveryReportFormIsOneCompleteAnswerThatItsReaderOpens) {
    struct Case {
        const char* rpt;
        const char* contentType;
        const char* reader;    // read_answer.py's form, or "pdf"
        bool document;         // sent with Content-Length and Content-disposition
    };
    const Case cases[] = {
        {"text", "text/plain", "text", false},
        {"csv", "text/plain", "csv", false},
        {"json", "application/json", "json", false},
        {"pdf", "application/pdf", "pdf", true},
        {"excel", "application/vnd.ms-excel", "excel", true},
        {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "xlsx", true},
    };
    const size_t volumes = InventoryVolumes();
    ASSERT_GT(volumes, 0u);
    std::vector<std::string> reference;  // the rows of the JSON answer, which holds them whole
    for (const Case& test : cases) {
        SCOPED_TRACE(test.rpt);
        const HttpAnswer answer = Get(web_->port(), std::string("/cgi-bin/export.cgi?RPT=") + test.rpt);
        ASSERT_EQ(answer.status, 200) << answer.raw.substr(0, 500) << web_->ErrorLog();
        EXPECT_EQ(answer.Header("content-type").rfind(test.contentType, 0), 0u) << answer.Header("content-type");
        const std::string length = answer.Header("content-length");
        if (test.document) {
            ASSERT_FALSE(length.empty());
            EXPECT_NE(answer.Header("content-disposition").find("attachment; filename=\""), std::string::npos);
        }
        if (!length.empty()) {
            EXPECT_EQ(std::stoul(length), answer.body.size());
        }
        const std::string saved = web_->File(std::string("answer.") + test.rpt);
        testsupport::writeFile(saved, answer.body);

        if (std::string(test.reader) == "pdf") {
            RunResult info = run({"pdfinfo", saved});
            EXPECT_EQ(info.exitCode, 0) << info.err;
            EXPECT_NE(info.out.find("Pages:"), std::string::npos) << info.out;
            const std::string text = run({"pdftotext", "-layout", saved, "-"}).out;
            EXPECT_NE(text.find("Iron Mountain Inventory Import Report"), std::string::npos) << text;
            for (const std::string& row : reference) EXPECT_NE(text.find(Field(row, 1)), std::string::npos) << row;
            continue;
        }
        std::string problem;
        const std::vector<std::string> rows = ReadRows(test.reader, saved, &problem);
        const std::string shown = test.document ? std::string() : answer.body.substr(0, 800);
        ASSERT_TRUE(problem.empty()) << problem << "\n" << shown;
        EXPECT_EQ(rows.size(), volumes) << shown;
        if (reference.empty()) {
            reference = rows;
        } else if (std::string(test.reader) == "text") {
            // The text form cuts a value to its column: each row is the start of the full one.
            ASSERT_EQ(rows.size(), reference.size());
        } else {
            EXPECT_EQ(rows, reference);
        }
    }
}

// The HTML answer is one document with its doctype and character set, and a browser shows the
// report as a table holding every row.
TEST_F(ExportOnWeb, HtmlAnswerIsOneDocumentThatABrowserShowsAsATable) {
    const std::string url = "http://127.0.0.1:" + std::to_string(web_->port()) + "/cgi-bin/export.cgi?RPT=html";
    const HttpAnswer answer = Get(web_->port(), "/cgi-bin/export.cgi?RPT=html");
    ASSERT_EQ(answer.status, 200) << answer.raw.substr(0, 500);
    EXPECT_EQ(answer.Header("content-type").rfind("text/html", 0), 0u);
    EXPECT_EQ(answer.body.rfind("<!DOCTYPE html>", 0), 0u) << answer.body.substr(0, 200);
    EXPECT_NE(answer.body.find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_EQ(answer.body.find("<html"), answer.body.rfind("<html"));  // one document, not several
    EXPECT_EQ(answer.body.size() - answer.body.rfind("</body></html>"), std::string("</body></html>").size());

    testsupport::RunOptions options;
    options.timeoutSeconds = 60;
    options.setEnv["HOME"] = web_->File("");
    RunResult browser = run({web_->chromium(), "--headless", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                             "--no-first-run", "--user-data-dir=" + web_->File("chromium"), "--dump-dom", url},
                            options);
    ASSERT_EQ(browser.exitCode, 0) << browser.err.substr(0, 2000);
    const std::string dom = web_->File("dom.html");
    testsupport::writeFile(dom, browser.out);
    std::string problem;
    const std::vector<std::string> rows = ReadRows("html", dom, &problem);
    ASSERT_TRUE(problem.empty()) << problem << "\n" << browser.out.substr(0, 2000);
    EXPECT_EQ(rows.size(), InventoryVolumes());
    // The same rows as the JSON answer.
    testsupport::writeFile(web_->File("rows.json"), Get(web_->port(), "/cgi-bin/export.cgi?RPT=json").body);
    EXPECT_EQ(rows, ReadRows("json", web_->File("rows.json"), &problem)) << problem;
}

// A run that fails before its report answers "Status: 500" with its error lines as plain text,
// whatever form was asked for: never an empty or half answer. A form field naming a file is
// refused the same way, and its value is not shown.
TEST_F(ExportOnWeb, FailingRunAnswersServerErrorWithItsErrorLines) {
    struct Case {
        const char* target;
        const char* error;  // the log's error line tells what went wrong
    };
    const Case cases[] = {
        {"/cgi-bin/broken.cgi?RPT=html", "Error opening file: No such file or directory"},
        {"/cgi-bin/broken.cgi?RPT=json", "Error opening file: No such file or directory"},
        {"/cgi-bin/broken.cgi?RPT=pdf", "Error opening file: No such file or directory"},
        {"/cgi-bin/broken.cgi?RPT=xlsx", "Error opening file: No such file or directory"},
        {"/cgi-bin/export.cgi?RPT=pdf&d=%2Fetc%2Fshadow", "CGI field 'd' is refused"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.target);
        const HttpAnswer answer = Get(web_->port(), test.target);
        ASSERT_EQ(answer.status, 500) << answer.raw.substr(0, 500);
        EXPECT_EQ(answer.Header("content-type").rfind("text/plain", 0), 0u) << answer.Header("content-type");
        ASSERT_FALSE(answer.Header("content-length").empty());
        EXPECT_EQ(std::stoul(answer.Header("content-length")), answer.body.size());
        EXPECT_EQ(answer.body.rfind("ZEPH10IRM_Export ended with RC=1 (Failure).\n", 0), 0u) << answer.body;
        EXPECT_NE(answer.body.find(test.error), std::string::npos) << answer.body;
        // Only the error lines: not the banner, the options or the host the log shows.
        const std::vector<std::string> lines = testsupport::lines(answer.body);
        for (size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(lines[i].substr(0, 3) + lines[i].substr(6, 2), "ZBTE-") << lines[i];
        EXPECT_EQ(answer.body.find("Program Options"), std::string::npos);
        EXPECT_EQ(answer.body.find("Running on"), std::string::npos);
        EXPECT_EQ(answer.body.find("shadow"), std::string::npos);
    }
}

}  // namespace

namespace {

// The inventory is the program's standard input, where a POST body would be read from: the
// wrapper refuses anything but GET before the program runs.
TEST_F(ExportOnWeb, WrapperRefusesAPostThatWouldReadTheInventoryAsItsForm) {
    const std::string form = "RPT=json";
    const HttpAnswer answer = Ask(web_->port(), "/cgi-bin/export.cgi", &form);
    EXPECT_EQ(answer.status, 405) << answer.raw.substr(0, 500);
    EXPECT_EQ(answer.Header("allow"), "GET");
    EXPECT_EQ(answer.body, "Ask with GET.\n");
}

}  // namespace

namespace {

// The demo's own server (examples/web/serve-demo.sh): its page opens in a browser as a page, not
// as a download, and its links answer with the reports.
TEST(DemoOnWeb, ThePageIsHtmlAndItsLinksAnswer) {
    SPOOLMARK_REQUIRE_TOOL("lighttpd", "lighttpd");
    testsupport::TempDir dir;
    const std::string bin = testsupport::binPath("ZEPH10IRM_Export");
    const std::string build = bin.substr(0, bin.rfind("/bin/"));
    // The port may be taken between choosing it and lighttpd binding it: a few tries with fresh
    // ports, as long as the server ends without ever answering.
    HttpAnswer page;
    int port = 0;
    pid_t pid = -1;
    for (int launch = 0; launch < 3 && page.status == 0; ++launch) {
        port = testsupport::unusedLoopbackPort();
        pid = fork();
        if (pid == 0) {
            setenv("SPOOLMARK_BUILD", build.c_str(), 1);
            setenv("SPOOLMARK_WEB_DIR", dir.file("web").c_str(), 1);
            const std::string log = dir.file("serve.out");
            freopen(log.c_str(), "w", stdout);
            freopen(log.c_str(), "a", stderr);
            execl("/bin/bash", "bash", sourcePath("examples/web/serve-demo.sh").c_str(), std::to_string(port).c_str(),
                  nullptr);
            _exit(127);
        }
        for (int attempt = 0; attempt < 100 && page.status == 0; ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            page = Get(port, "/");
            if (page.status == 0 && waitpid(pid, nullptr, WNOHANG) == pid) {
                pid = -1;
                break;
            }
        }
        if (pid > 0) break;  // running: answering, or silent for another reason than its port
    }
    ASSERT_GT(pid, 0) << testsupport::readFile(dir.file("serve.out"));
    const HttpAnswer csv = Get(port, "/cgi-bin/export.cgi?RPT=csv");
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    EXPECT_EQ(200, page.status) << testsupport::readFile(dir.file("serve.out"));
    EXPECT_EQ(0u, page.Header("content-type").rfind("text/html", 0)) << page.raw;
    EXPECT_NE(std::string::npos, page.body.find("export.cgi?RPT=html")) << page.body;
    EXPECT_EQ(200, csv.status) << csv.raw;
    EXPECT_NE(std::string::npos, csv.body.find("ACME.LTO7.A00001L7")) << csv.body;
}

}  // namespace

// --- a web request changes nothing -----------------------------------------------------------

namespace {

// The requests the emulator received that change the catalogue.
std::vector<std::string> WriteRequests(const testsupport::E2EServer& server) {
    std::vector<std::string> writes;
    for (const std::string& function : server.requestFunctions())
        if (function.rfind("Add-", 0) == 0 || function.rfind("Update-", 0) == 0 || function.rfind("Put-", 0) == 0)
            writes.push_back(function);
    return writes;
}

// What the log of the programs' standard error gained during `ask`, once it has been quiet for
// half a second (the program's last lines reach it after the answer); a bounded wait.
template <typename Ask>
std::string NewErrorLog(const Web& web, Ask ask) {
    const size_t before = web.CgiLog().size();
    ask();
    std::string added;
    int quiet = 0;
    for (int attempt = 0; attempt < 100 && quiet < 5; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::string now = web.CgiLog().substr(before);
        quiet = !now.empty() && now.size() == added.size() ? quiet + 1 : 0;
        added = now;
    }
    return added;
}

// The lines of a run's log up to the end of its option parsing: what the form decides.
std::vector<std::string> ParsingLines(const std::string& log) {
    std::vector<std::string> kept;
    for (const std::string& line : testsupport::lines(log)) {
        kept.push_back(line);
        if (line.find("Arguments parsed and validated") != std::string::npos) break;
    }
    return kept;
}

// A control character in a line of the error log (a program line's own leading tabs, an indented
// listing, are its format's).
bool HasControlCharacter(const std::string& text) {
    for (const std::string& line : testsupport::lines(text)) {
        const size_t head = line.find("ZBT");
        size_t indent = head == std::string::npos ? std::string::npos : line.find(' ', head);
        if (indent != std::string::npos)
            while (++indent < line.size() && line[indent] == '\t') {}
        for (size_t i = 0; i < line.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(line[i]);
            if (c == '\t' && indent != std::string::npos && i > head && i < indent) continue;
            if (c < 0x20 || c == 0x7F) return true;
        }
    }
    return false;
}

// The export file named on the wrapper's command line is left alone: a request is answered with
// its report and rewrites nothing that is imported later, whatever repositories it names.
TEST_F(ExportOnWeb, ARequestWritesNoExportFile) {
    std::string log = NewErrorLog(*web_, [&] {
        const HttpAnswer answer = Get(web_->port(), "/cgi-bin/export.cgi?RPT=json&O=EVIL&L=HACK");
        EXPECT_EQ(answer.status, 200) << answer.raw.substr(0, 500);
        EXPECT_NE(answer.body.find("\"barcode\""), std::string::npos) << answer.body.substr(0, 500);
    });
    EXPECT_NE(0, access(web_->File("out.qxexport").c_str(), F_OK));
    EXPECT_NE(log.find("Web request: the export file " + web_->File("out.qxexport") +
                       " is left alone; the answer is the report"),
              std::string::npos)
        << log;
}

// Every field kind of Export's form: each value is checked for its option's kind, and a value that
// is none ends the request before any field is applied.
TEST_F(ExportOnWeb, FormValuesAreCheckedForTheirOptionsKind) {
    struct Case {
        std::string query;
        int status;
        const char* logged;  // a line the error log gains
    };
    const Case cases[] = {
        {"RPT=text&O=%00x", 500, "CGI field 'O' is refused: its value holds a control character"},
        {"RPT=text&L=LI%0AB", 500, "CGI field 'L' is refused: its value holds a control character"},
        {"RPT=text&O=" + std::string(1500, 'A'), 500, "CGI field 'O' is refused: its value is longer than 1024 bytes"},
        {"RPT=text&O=TOOLONG", 500, "CGI field 'O' is refused: option -O takes at most 4 characters"},
        {"RPT=text&O=%C3%89T", 500, "CGI field 'O' is refused: option -O takes printable characters only"},
        {"RPT=text&A=201", 500, "Argument -A must be a whole number from 0 to 200"},
        {"RPT=text&A=-1", 500, "Argument -A must be a whole number from 0 to 200"},
        {"RPT=text&A=7&I=1999-12-31&l=LIB1", 200, "(L) Library Repository-ID=LIB1"},
        {"RPT=text&I=1999-12-31", 200, "(I) Default in-date=1999-12-31"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query.substr(0, 60));
        int status = 0;
        const std::string log = NewErrorLog(*web_, [&] { status = Get(web_->port(), "/cgi-bin/export.cgi?" + c.query).status; });
        EXPECT_EQ(c.status, status) << log;
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        EXPECT_FALSE(HasControlCharacter(log)) << log;
    }
}

// A form value cannot forge a line of the web server's error log (where the programs' log goes)
// nor carry a terminal sequence into it: the request holding line breaks logs exactly as many
// lines as the same request without them.
TEST_F(ExportOnWeb, FormValuesCannotForgeErrorLogLines) {
    struct Pair {
        const char* plain;
        const char* hostile;
        const char* shown;  // how the error log shows the hostile value ("" when it is not shown)
    };
    const Pair pairs[] = {
        // Refused (a control character; too long for an id): neither value is shown.
        {"RPT=text&O=OFFS%20ZBT999N-00:00:01%20Forged", "RPT=text&O=OFFS%0AZBT999N-00:00:01%20Forged%1B[8m", ""},
        // Taken: a Unicode line separator and NEL are shown escaped.
        {"RPT=text&I=1999-12-31%20ZBT999N-00:00:01%20Forged%20x", "RPT=text&I=1999-12-31%E2%80%A8ZBT999N-00:00:01%20Forged%C2%85x",
         "1999-12-31\\u2028ZBT999N-00:00:01 Forged\\u0085x"},
    };
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.hostile);
        const std::string plain = NewErrorLog(*web_, [&] { Get(web_->port(), std::string("/cgi-bin/export.cgi?") + p.plain); });
        const std::string hostile =
            NewErrorLog(*web_, [&] { Get(web_->port(), std::string("/cgi-bin/export.cgi?") + p.hostile); });
        EXPECT_EQ(ParsingLines(plain).size(), ParsingLines(hostile).size()) << plain << "\n---\n" << hostile;
        EXPECT_FALSE(HasControlCharacter(hostile)) << hostile;
        EXPECT_EQ(hostile.find("\xE2\x80\xA8"), std::string::npos) << hostile;
        EXPECT_EQ(hostile.find("\nZBT999N-00:00:01"), std::string::npos) << hostile;
        if (*p.shown) EXPECT_NE(hostile.find(p.shown), std::string::npos) << hostile;
    }
}

// The program refuses a POST itself where standard input is its inventory, wrapper or not: no
// inventory line is read as a form, and nothing runs.
TEST_F(ExportOnWeb, ProgramRefusesAPostWhenStandardInputIsItsInventory) {
    web_->AddWrapper("unguarded.cgi", "#!/bin/sh\nexec " + testsupport::binPath("ZEPH10IRM_Export") + " -d " +
                                          sourcePath("examples/default.qxidef") + " < " +
                                          sourcePath("examples/inventory.txt") + "\n");
    const std::string form = "RPT=json";
    HttpAnswer answer;
    const std::string log = NewErrorLog(*web_, [&] { answer = Ask(web_->port(), "/cgi-bin/unguarded.cgi", &form); });
    EXPECT_EQ(answer.status, 500) << answer.raw.substr(0, 500);
    EXPECT_NE(answer.body.find("The web request is refused: a POST would be read from standard input"), std::string::npos)
        << answer.body;
    EXPECT_EQ(answer.body.find("Barcode"), std::string::npos) << answer.body;
}

// Send under a web server: every field kind of its form, each field setting only the option of
// its own letter where Send has both cases, and a run that is a preview whatever the form and
// the command line say: the emulator receives no request that changes the catalogue.
TEST_F(ExportOnWeb, SendRunsAsAPreviewAndFieldsMatchTheCaseOfTheirLetter) {
    // The same catalogue marks volumes requested when Send runs from the command line.
    {
        testsupport::E2EServer direct(sourcePath("examples/catalogue.json"));
        ASSERT_TRUE(direct.ok()) << direct.errors();
        direct.runProgram("ZEPH10IRM_Send", {});
        ASSERT_FALSE(WriteRequests(direct).empty()) << "the catalogue gives Send nothing to mark";
    }
    testsupport::E2EServer server(sourcePath("examples/catalogue.json"));
    ASSERT_TRUE(server.ok()) << server.errors();
    web_->AddWrapper("send.cgi", "#!/bin/sh\nexec " + testsupport::binPath("ZEPH10IRM_Send") + " -S '" + server.logon() + "'\n");
    const std::string log = NewErrorLog(*web_, [&] {
        Get(web_->port(), "/cgi-bin/send.cgi?d=1&C=1&o=*&V=*.*.*&E=*&r=1");
    });
    EXPECT_NE(log.find("Web request: this run is a preview (-N) whatever the form or the command line says"),
              std::string::npos)
        << log;
    for (const char* listed : {"(d) Exclude Volumes that are overdue=true", "(D) Do not produce distribution list=false",
                               "(C) CSV formatted output=true", "(o) Destination Repository Filter=*",
                               "(O) Force Onsite Repository Filter=", "(r) Include Volumes already requested=true"})
        EXPECT_NE(log.find(listed), std::string::npos) << listed << "\n" << log;
    EXPECT_EQ(log.find("is refused"), std::string::npos) << log;
    EXPECT_EQ(WriteRequests(server), std::vector<std::string>{}) << log;
    EXPECT_FALSE(server.requestFunctions().empty()) << log;  // it did walk the catalogue
}

// Sync likewise, with a whole number (-m) and a pattern (-V) from the form: `m` sets -m, not the
// dump mode -M; the run is a preview, and nothing is added, updated or put.
TEST_F(ExportOnWeb, SyncRunsAsAPreviewAndChangesNothing) {
    testsupport::E2EServer server(sourcePath("examples/catalogue.json"));
    ASSERT_TRUE(server.ok()) << server.errors();
    web_->AddWrapper("sync.cgi", "#!/bin/sh\nexec " + testsupport::binPath("ZEPH10IRM_Sync") + " -S '" + server.logon() +
                                     "' -d " + sourcePath("examples/default.qxidef") + " < " +
                                     sourcePath("examples/inventory.txt") + "\n");
    HttpAnswer answer;
    const std::string log = NewErrorLog(*web_, [&] { answer = Get(web_->port(), "/cgi-bin/sync.cgi?RPT=text&m=0&V=*.*.*"); });
    EXPECT_EQ(answer.status, 200) << answer.raw.substr(0, 500) << log;
    EXPECT_NE(log.find("Web request: this run is a preview (-N)"), std::string::npos) << log;
    EXPECT_NE(log.find("(M) Dump Mode=false"), std::string::npos) << log;
    EXPECT_NE(log.find("(m) Minimum loaded Volumes to continue=0"), std::string::npos) << log;
    EXPECT_EQ(WriteRequests(server), std::vector<std::string>{}) << log;
    EXPECT_FALSE(server.requestFunctions().empty()) << log;

    // A POST is refused by Sync itself: its standard input is the inventory.
    const std::string form = "RPT=text";
    const std::string refused = NewErrorLog(*web_, [&] { answer = Ask(web_->port(), "/cgi-bin/sync.cgi", &form); });
    EXPECT_EQ(answer.status, 500) << answer.raw.substr(0, 500);
    EXPECT_NE(refused.find("The web request is refused: a POST would be read from standard input"), std::string::npos)
        << refused;
}

}  // namespace
