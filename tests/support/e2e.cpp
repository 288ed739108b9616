/*
 * Starts the emulator as a child process on a loopback port, with a request log and a save file,
 * and runs programs against it. E2EServer owns the SimProcess and a directory `dir_` that holds
 * password files and run journals; Stop ends the emulator, and the saved-catalogue readers call it
 * first because the file is read only after the stop. RunE2ECase drives one case directory: it
 * reads optional input files, starts the emulator, runs the program, stops the emulator, and turns
 * each mismatch with the expected-* files into a failure message. The other helpers normalise log
 * lines, hex-encode bytes, cut fixed-width fields and search catalogue JSON.
 */
#include "support/e2e.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

// The process environment, scanned by programVariablesInEnvironment.
extern char** environ;

namespace testsupport {

// cJSON_Parse yields null on invalid text, so the Json tests false.
Json parseJson(const std::string& text) { return Json(cJSON_Parse(text.c_str())); }

namespace {

bool FileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The search resumes after the inserted text, so a replacement that contains `from` is not
// expanded again: "{x}" to "{x}{x}" turns "{x}" into "{x}{x}" and stops.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Each line indented two spaces and ended with a newline, for failure messages.
std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += "  " + l + "\n";
    return out;
}

}  // namespace

// Listening on port 0 lets the system pick a free port; an empty catalogue means no --catalogue
// argument. Extra arguments come after the fixed ones.
E2EServer::E2EServer(const std::string& catalogue, bool encrypt, std::vector<std::string> extraArguments) {
    std::vector<std::string> arguments;
    if (!catalogue.empty()) {
        arguments.push_back("--catalogue");
        arguments.push_back(catalogue);
    }
    arguments.push_back("--listen");
    arguments.push_back("127.0.0.1:0");
    arguments.push_back("--request-log");
    arguments.push_back(requestLogPath());
    arguments.push_back("--save");
    arguments.push_back(savedCataloguePath());
    if (encrypt) arguments.push_back("--encrypt");
    for (std::string& a : extraArguments) arguments.push_back(std::move(a));
    sim_ = std::make_unique<SimProcess>(arguments);
}

E2EServer::~E2EServer() { Stop(); }

// Returns -1 when no emulator was started.
int E2EServer::Stop() { return sim_ ? sim_->Stop() : -1; }

// Writes the password plus a newline to "password-<user>" in dir_ and returns that path.
std::string E2EServer::passwordFile(const std::string& user, const std::string& password) const {
    std::string path = dir_.file("password-" + user);
    writeFile(path, password + "\n");
    return path;
}

std::string E2EServer::logon(const std::string& user, const std::string& password) const {
    return user + ":" + passwordFile(user, password) + "@" + host() + ":" + port();
}

// Re-reads the request log file on every call.
std::vector<LoggedRequest> E2EServer::requests() const { return readRequestLog(requestLogPath()); }

std::vector<std::string> E2EServer::requestFunctions() const {
    std::vector<std::string> out;
    for (const LoggedRequest& r : requests()) out.push_back(r.function);
    return out;
}

// Stops the emulator first; null when no save file was written.
Json E2EServer::savedCatalogue() {
    Stop();
    if (!FileExists(savedCataloguePath())) return nullptr;
    return parseJson(readFile(savedCataloguePath()));
}

// Removes the "users" member and prints the rest compactly; empty when the text does not parse.
std::string catalogueWithoutUsers(const std::string& text) {
    Json json = parseJson(text);
    if (!json) return std::string();
    cJSON_DeleteItemFromObjectCaseSensitive(json.get(), "users");
    char* printed = cJSON_PrintUnformatted(json.get());
    std::string out = printed ? printed : "";
    cJSON_free(printed);
    return out;
}

std::string E2EServer::savedCatalogueText() {
    Stop();
    return FileExists(savedCataloguePath()) ? catalogueWithoutUsers(readFile(savedCataloguePath())) : std::string();
}

// Appends --delay-ms 2 to the emulator's arguments; if the emulator does not start, a test failure
// is recorded and an empty result is returned.
DelayedServerRun RunWithDelayedServer(const std::string& catalogue, std::vector<std::string> simArguments,
                                      const std::string& program, const std::vector<std::string>& arguments,
                                      const RunOptions& options) {
    simArguments.insert(simArguments.end(), {"--delay-ms", "2"});
    E2EServer server(catalogue, false, simArguments);
    DelayedServerRun r;
    if (!server.ok()) {
        ADD_FAILURE() << server.errors();
        return r;
    }
    r.run = server.runProgram(program, arguments, options);
    r.requests = server.requests();
    r.catalogue = server.savedCatalogueText();
    return r;
}

std::vector<std::string> followedBy(std::vector<std::string> first, const std::vector<std::string>& more) {
    first.insert(first.end(), more.begin(), more.end());
    return first;
}

// rfind(prefix, 0) == 0 is a starts-with test, so only names beginning with ZEPH or OBQ are
// returned.
std::vector<std::string> programVariablesInEnvironment() {
    std::vector<std::string> out;
    for (char** e = environ; e && *e; ++e) {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('='));
        if (name.rfind("ZEPH", 0) == 0 || name.rfind("OBQ", 0) == 0) out.push_back(name);
    }
    return out;
}

RunResult E2EServer::runProgram(const std::string& program, std::vector<std::string> arguments,
                                RunOptions options) const {
    std::vector<std::string> argv{binPath(program)};
    if (std::find(arguments.begin(), arguments.end(), "-S") == arguments.end()) {
        argv.push_back("-S");
        argv.push_back(logon());
    }
    for (std::string& a : arguments) argv.push_back(std::move(a));
    std::vector<std::string> unset = programVariablesInEnvironment();
    for (const std::string& name : unset)
        if (!options.setEnv.count(name)) options.unsetEnv.push_back(name);
    // The journals of the runs stay with the emulator's files (not in the test's directory).
    if (!options.setEnv.count("ZEPHJOURNALDIR") && !options.setEnv.count("ZEPHSTDERRDIR"))
        options.setEnv["ZEPHJOURNALDIR"] = dir_.path();
    return run(argv, options);
}

// Example: "ZBT001I-12:34:56 done" becomes "ZBT001I done"; lines without that shape pass through
// unchanged.
std::vector<std::string> logLines(const std::string& stderrText) {
    std::vector<std::string> out;
    for (const std::string& line : lines(stderrText)) {
        // "ZBT" + three digits + letter + "-" + "HH:MM:SS" + " "
        if (line.size() >= 17 && line[7] == '-' && line[10] == ':' && line[13] == ':' && line[16] == ' ')
            out.push_back(line.substr(0, 7) + line.substr(16));
        else
            out.push_back(line);
    }
    return out;
}

bool logContains(const std::string& stderrText, const std::string& text) {
    for (const std::string& line : logLines(stderrText))
        if (line.find(text) != std::string::npos) return true;
    return false;
}

// Uppercase, two digits a byte.
std::string hex(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Stops at the first NUL, at `width` bytes, or at the payload's end: "batch\0\0\0" with width 8
// gives "batch".
std::string fieldText(const std::vector<uint8_t>& payload, size_t offset, size_t width) {
    std::string out;
    for (size_t i = offset; i < offset + width && i < payload.size() && payload[i]; ++i)
        out += static_cast<char>(payload[i]);
    return out;
}

// Empty when the member is missing or is not a string.
std::string jsonString(const cJSON* object, const char* name) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, name);
    return cJSON_IsString(item) ? std::string(item->valuestring) : std::string();
}

// The first volume whose three ids all match; null when there is none or no "volumes" list.
const cJSON* findVolume(const cJSON* catalogue, const std::string& customer, const std::string& media,
                        const std::string& volume) {
    const cJSON* volumes = cJSON_GetObjectItemCaseSensitive(catalogue, "volumes");
    const cJSON* v = nullptr;
    cJSON_ArrayForEach(v, volumes) {
        if (jsonString(v, "customer_id") == customer && jsonString(v, "media_id") == media &&
            jsonString(v, "volume_id") == volume)
            return v;
    }
    return nullptr;
}

// Sorted names of subdirectories, skipping names that begin with '.'; empty when the directory
// cannot be opened.
std::vector<std::string> caseNames(const std::string& dir) {
    std::vector<std::string> out;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            struct stat st;
            if (name[0] != '.' && stat((dir + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                out.push_back(name);
        }
        closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::string untouchedCatalogue(const std::string& catalogue) {
    // The emulator prints its address a moment before its stop handler is in place; a SIGTERM in
    // that moment ends it without saving. Give it a little longer on each attempt.
    for (int attempt = 1; attempt <= 4; ++attempt) {
        E2EServer server(catalogue);
        if (!server.ok()) return "";
        // Waits 50, 100, 150, then 200 ms before stopping; empty if no attempt produced a save
        // file.
        usleep(static_cast<useconds_t>(attempt) * 50000);
        server.Stop();
        if (FileExists(server.savedCataloguePath())) return readFile(server.savedCataloguePath());
    }
    return "";
}

// A missing file turns its step off, except that return code 0 is always checked. The placeholders
// {logon}, {address}, {case} and {tmp} are expanded in args lines and env values only.
E2ECaseResult RunE2ECase(const std::string& program, const std::string& caseDir, bool encrypt,
                         const std::string& defaultCatalogue, const std::map<std::string, std::string>& environment) {
    E2ECaseResult result;
    auto file = [&](const char* name) { return caseDir + "/" + name; };
    // A catalogue.json in the case directory overrides the default catalogue.
    std::string catalogue = FileExists(file("catalogue.json")) ? file("catalogue.json") : defaultCatalogue;
    std::vector<std::string> simArguments;
    // One emulator argument a line, with blank lines skipped.
    if (FileExists(file("sim-args")))
        for (const std::string& a : lines(readFile(file("sim-args"))))
            if (!a.empty()) simArguments.push_back(a);
    E2EServer server(catalogue, encrypt, simArguments);
    if (!server.ok()) {
        result.failures.push_back("the emulator did not start: " + server.errors());
        return result;
    }
    TempDir scratch;
    auto expand = [&](std::string text) {
        ReplaceAll(text, "{logon}", server.logon());
        ReplaceAll(text, "{address}", server.address());
        ReplaceAll(text, "{case}", caseDir);
        ReplaceAll(text, "{tmp}", scratch.path());
        return text;
    };
    std::vector<std::string> arguments;
    if (FileExists(file("args")))
        for (const std::string& a : lines(readFile(file("args")))) arguments.push_back(expand(a));
    RunOptions options;
    options.setEnv = environment;
    if (FileExists(file("stdin"))) options.stdinText = readFile(file("stdin"));
    // NAME=value lines, with '#' comments; a line without '=' sets NAME to empty. These override
    // the `environment` passed in.
    if (FileExists(file("env")))
        for (const std::string& l : lines(readFile(file("env")))) {
            if (l.empty() || l[0] == '#') continue;
            size_t eq = l.find('=');
            options.setEnv[l.substr(0, eq)] = eq == std::string::npos ? "" : expand(l.substr(eq + 1));
        }
    result.run = server.runProgram(program, arguments, options);
    // Stopping before reading the request log and save file means both are read after the emulator
    // has ended.
    server.Stop();
    result.requests = server.requests();
    result.saved = server.savedCatalogue();

    const std::string where = " (case " + caseDir + ")\n--- log:\n" + result.run.err;
    // Parsed with atoi, so text that is not a number counts as 0.
    int expectedRc = FileExists(file("expected-rc")) ? std::atoi(readFile(file("expected-rc")).c_str()) : 0;
    if (result.run.exitCode != expectedRc)
        result.failures.push_back("return code " + std::to_string(result.run.exitCode) + ", expected " +
                                  std::to_string(expectedRc) + where);
    if (FileExists(file("expected-stdout"))) {
        std::string expected = readFile(file("expected-stdout"));
        if (result.run.out != expected)
            result.failures.push_back("standard output differs" + std::string(" (case ") + caseDir +
                                      ")\n--- expected:\n" + expected + "--- got:\n" + result.run.out);
    }
    // Function names are compared in order, with blank and '#' lines left out of the expected
    // list.
    if (FileExists(file("expected-requests"))) {
        std::vector<std::string> expected;
        for (const std::string& l : lines(readFile(file("expected-requests"))))
            if (!l.empty() && l[0] != '#') expected.push_back(l);
        std::vector<std::string> got;
        for (const LoggedRequest& r : result.requests) got.push_back(r.function);
        if (got != expected)
            result.failures.push_back("requests differ (case " + caseDir + ")\n--- expected:\n" + Joined(expected) +
                                      "--- got:\n" + Joined(got));
    }
    // Once the emulator asks for encryption (after the logon), every payload travels encrypted.
    if (encrypt)
        for (const LoggedRequest& r : result.requests)
            if (r.function != "Logon" && !r.payload.empty() && !r.encrypted)
                result.failures.push_back("request " + r.function + " was not encrypted (case " + caseDir + ")");
    // The baseline comes from a separate emulator run on the same catalogue with no requests. An
    // empty baseline also counts as a failure.
    if (FileExists(file("expected-unchanged"))) {
        // Users are left out of the comparison: a logon changes their previous-logon fields.
        const std::string before = catalogueWithoutUsers(untouchedCatalogue(catalogue));
        const std::string after = catalogueWithoutUsers(
            FileExists(server.savedCataloguePath()) ? readFile(server.savedCataloguePath()) : "");
        if (before.empty() || after != before)
            result.failures.push_back("the catalogue changed (case " + caseDir + ")");
    }
    // Each non-blank expected line must occur inside some log line after the timestamp is removed.
    if (FileExists(file("expected-log")))
        for (const std::string& l : lines(readFile(file("expected-log"))))
            if (!l.empty() && !logContains(result.run.err, l))
                result.failures.push_back("log line missing: " + l + where);
    return result;
}

}  // namespace testsupport
