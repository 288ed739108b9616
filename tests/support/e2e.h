// End-to-end test helpers: the emulator started on a catalogue fixture with its request log and
// saved catalogue, the requests it received, and the programs run against it as a user runs them
// (command line, standard input and output, a password file). A test case can also be a directory
// of data read by E2ECase.
#pragma once
#include <cJSON.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/request_log.h"
#include "support/sim_process.h"
#include "support/support.h"

namespace testsupport {

struct JsonDeleter {
    void operator()(cJSON* json) const { cJSON_Delete(json); }
};
// A parsed JSON document that frees itself; null when the text is not JSON.
using Json = std::unique_ptr<cJSON, JsonDeleter>;
Json parseJson(const std::string& text);

// The emulator for one test: "--catalogue FILE" (or whatever `arguments` say instead, e.g.
// "--generate ..."), always with a request log and a saved catalogue in its own temporary
// directory, on 127.0.0.1 with a port of the system's choice.
class E2EServer {
public:
    // `catalogue` may be empty when `extraArguments` holds --generate.
    explicit E2EServer(const std::string& catalogue, bool encrypt = false,
                       std::vector<std::string> extraArguments = {});
    ~E2EServer();
    E2EServer(const E2EServer&) = delete;
    E2EServer& operator=(const E2EServer&) = delete;

    bool ok() const { return sim_ && sim_->ok(); }
    std::string address() const { return sim_ ? sim_->address() : std::string(); }
    std::string host() const { return sim_ ? sim_->host() : std::string(); }
    std::string port() const { return sim_ ? sim_->port() : std::string(); }
    // What the emulator wrote on standard error (problems, fault notes).
    std::string errors() const { return sim_ ? sim_->errors() : std::string(); }

    // Writes a password file for `user` in the temporary directory and returns its path.
    std::string passwordFile(const std::string& user = "batch", const std::string& password = "spoolmark") const;
    // The -S value "user:PASSWORDFILE@127.0.0.1:PORT" with a freshly written password file.
    std::string logon(const std::string& user = "batch", const std::string& password = "spoolmark") const;

    // Sends SIGTERM and waits (bounded); the saved catalogue is complete afterwards. Idempotent.
    int Stop();

    // The request log as read so far (every request the emulator answered, in order).
    std::vector<LoggedRequest> requests() const;
    // Only the function names of requests(), in order.
    std::vector<std::string> requestFunctions() const;
    // The catalogue the emulator saved on stopping (stops it first); null when none was saved.
    Json savedCatalogue();
    // The saved catalogue as one line of JSON without its users (whose logon times differ from run
    // to run): what two runs that should leave the same catalogue are compared by. Empty when none.
    std::string savedCatalogueText();
    std::string savedCataloguePath() const { return dir_.file("saved.json"); }
    std::string requestLogPath() const { return dir_.file("requests.jsonl"); }
    const TempDir& dir() const { return dir_; }

    // Runs build/bin/<program> with `arguments`; "-S <logon()>" is added in front unless the
    // arguments already hold "-S". Every ZEPH*/OBQ* variable of the test's own environment is
    // removed first so that the caller's settings do not leak in; options.setEnv is applied after.
    // A run's journal goes to dir() unless options.setEnv names ZEPHJOURNALDIR or ZEPHSTDERRDIR.
    RunResult runProgram(const std::string& program, std::vector<std::string> arguments,
                         RunOptions options = {}) const;

private:
    TempDir dir_;
    std::unique_ptr<SimProcess> sim_;
};

// The volume object of a catalogue document (as saved by the emulator) with these identifiers;
// null when there is none.
const cJSON* findVolume(const cJSON* catalogue, const std::string& customer, const std::string& media,
                        const std::string& volume);
// A string member of a JSON object, "" when missing.
std::string jsonString(const cJSON* object, const char* name);

// A catalogue's JSON text as one line without its users (a logon changes their previous-logon
// fields: the server's bookkeeping, not a program's change); empty when the text is no JSON.
std::string catalogueWithoutUsers(const std::string& text);

// The function names `first`, then those of `more`: an expected request list that goes on from
// another.
std::vector<std::string> followedBy(std::vector<std::string> first, const std::vector<std::string>& more);

// The environment variables of this process whose names begin with ZEPH or OBQ.
std::vector<std::string> programVariablesInEnvironment();

// Message-log lines with the time stamp removed: "ZBT003N-12:34:56 text" -> "ZBT003N text".
// Other lines are kept as they are.
std::vector<std::string> logLines(const std::string& stderrText);
// True when some log line (time stamp removed) contains `text`.
bool logContains(const std::string& stderrText, const std::string& text);

// A payload as upper-case hexadecimal, and the bytes of a fixed-width identifier field.
std::string hex(const std::vector<uint8_t>& bytes);
// The text of `width` bytes at `offset` of a payload, up to the first NUL.
std::string fieldText(const std::vector<uint8_t>& payload, size_t offset, size_t width);

// One run of a program against a fresh emulator on `catalogue` (empty: `simArguments` generate
// one) holding every reply 2 ms, as the sessions tests compare runs with different numbers of
// sessions: what the program printed, every request the emulator answered and the catalogue it
// saved without its users (logons differ). An emulator that does not start fails the test and
// leaves the result empty.
struct DelayedServerRun {
    RunResult run;
    std::vector<LoggedRequest> requests;
    std::string catalogue;
};
DelayedServerRun RunWithDelayedServer(const std::string& catalogue, std::vector<std::string> simArguments,
                                      const std::string& program, const std::vector<std::string>& arguments,
                                      const RunOptions& options);

// A declarative end-to-end case: a directory holding
//   catalogue.json      the emulator's catalogue (or, when absent, <defaultCatalogue>)
//   args                the command line, one argument a line; "{logon}" becomes the logon
//                       string, "{address}" the emulator's host:port, "{case}" the case
//                       directory, "{tmp}" a temporary directory
//   sim-args            optional extra emulator arguments, one a line (faults, delays)
//   env                 optional NAME=VALUE lines set for the program ("NAME" alone: set empty)
//   stdin               optional standard input
//   expected-stdout     optional: standard output, byte for byte
//   expected-requests   optional: the function names the emulator received, one a line
//   expected-rc         optional: the return code (0 when absent)
//   expected-log        optional: lines that must each appear in the message log (time removed)
//   expected-unchanged  optional marker: the saved catalogue must equal the one an emulator saves
//                       when nobody talks to it (users aside: a logon updates their last logon)
// `environment` is set for every case before its own env file.
// RunE2ECase runs it and returns the differences found (empty when the case passes).
struct E2ECaseResult {
    RunResult run;
    std::vector<LoggedRequest> requests;
    Json saved;
    std::vector<std::string> failures;
};
E2ECaseResult RunE2ECase(const std::string& program, const std::string& caseDir, bool encrypt = false,
                         const std::string& defaultCatalogue = "",
                         const std::map<std::string, std::string>& environment = {});
// The catalogue an emulator saves for this fixture when no program talks to it (the reference for
// "nothing changed"); empty when it cannot be obtained.
std::string untouchedCatalogue(const std::string& catalogue);
// The subdirectories of `dir` (names only, sorted), for parameterised tests over case directories.
std::vector<std::string> caseNames(const std::string& dir);

}  // namespace testsupport
