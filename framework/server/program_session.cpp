#include "server/program_session.h"

#include <sys/prctl.h>
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>

#include "runtime/cgi_form.h"
#include "runtime/password_source.h"

#include "server/api_logon.h"
#include "server/code_tables.h"
#include "server/session_failure.h"
#include "text/clock.h"
#include "text/read_failure.h"

namespace {

OBQLogonString* ServerRowLogon(const OBQProgramDescriptor& descriptor) {
    for (const OBQOption& row : descriptor.options)
        if (row.kind == OBQOptionKind::Server && row.logon) return row.logon;
    return nullptr;
}

const std::string* ConfigurationPath(const OBQProgramDescriptor& descriptor) {
    if (!descriptor.configurationOption) return nullptr;
    for (const OBQOption& row : descriptor.options)
        if (row.letter == descriptor.configurationOption) return row.value;
    return nullptr;
}

// The test suite fixes "today" (seconds since 1970) with ZEPHTESTNOW.
void ApplyTestClock() {
    const char* now = getenv("ZEPHTESTNOW");
    if (!now || !*now) return;
    const time_t fixed = static_cast<time_t>(strtoll(now, nullptr, 10));
    OBQClock_Set([fixed] { return fixed; });
}

}  // namespace

ZEPH10ProgramSession::ZEPH10ProgramSession(OBQProgram& owner, const OBQProgramDescriptor& descriptor)
    : program(owner), logon(ServerRowLogon(descriptor) ? *ServerRowLogon(descriptor) : defaultLogon_),
      descriptor_(descriptor) {}

ZEPH10ProgramSession::~ZEPH10ProgramSession() {
    WipePassword();
    Close();
}

void ZEPH10ProgramSession::WipePassword() {
    // volatile: the wipe must not be left out because the buffer is not read again.
    volatile char* p = password_.data();
    for (size_t i = 0; i < password_.size(); ++i) p[i] = '\0';
    havePassword_ = false;
}

bool ZEPH10ProgramSession::ObtainPassword() {
    if (havePassword_) return true;
    havePassword_ = program.GetPassword(logon.user.c_str(), logon.password.c_str(), "zeph", password_.data()) != nullptr;
    return havePassword_;
}

size_t ZEPH10ProgramSession::PasswordLength() const { return strnlen(password_.data(), password_.size()); }

bool ZEPH10ProgramSession::Logon() { return Logon(1); }

bool ZEPH10ProgramSession::Logon(unsigned long sessions) {
    if (sessions < 1 || sessions > kOBQSessionsMax) {
        program.Message(OBQ_ERROR, 0, "The number of server sessions (-j or %s) must be a whole number from 1 to %lu",
                        kOBQSessionsVariable, kOBQSessionsMax);
        WipePassword();
        return false;
    }
    ZEPH10API_Init(&api);
    api.log = &program;
    begun_ = true;
    if (journalWanted_) {
        journal = std::make_shared<ZEPH10ChangeJournal>(&program, descriptor_.name, program.startTime, journalPreview_);
        if (!journal->Prepare()) {
            WipePassword();
            return false;
        }
        api.journal = journal;
    }
    bool ok = ObtainPassword() && ZEPH10API_Connect(api, logon.host.c_str(), logon.port.c_str()) == 0;
    if (ok) {
        const int code = ZEPH10API_Logon(api, logon.user.c_str(), password_.data(), descriptor_.programId, nullptr);
        if (code != 0) TellRefusedLogon(code);
        ok = code == 0;
    }
    if (ok && sessions > 1)
        ok = pool_.Open(program, logon, password_.data(), descriptor_.programId, unsigned(sessions - 1));
    for (size_t i = 1; i < SessionCount(); ++i) Session(i).journal = journal;
    WipePassword();
    return ok;
}

void ZEPH10ProgramSession::TellRefusedLogon(int code) {
    // The line the logon wrote says what the server answered; this one says to whom, as whom and
    // with which password (where it came from, never what it is).
    if (ZEPH10API_IsSessionFailure(static_cast<unsigned>(code))) {
        program.Message(OBQ_ERROR, 0, "The logon of user %s at the Spoolmark Server at %s:%s did not complete",
                        logon.user.c_str(), logon.host.c_str(), logon.port.c_str());
        return;
    }
    if (std::getenv("ZEPHKERBEROS")) {
        program.Message(OBQ_ERROR, 0,
                        "The Spoolmark Server at %s:%s did not accept user %s by single sign-on (ZEPHKERBEROS)",
                        logon.host.c_str(), logon.port.c_str(), logon.user.c_str());
        return;
    }
    program.Message(OBQ_ERROR, 0,
                    "The Spoolmark Server at %s:%s did not accept user %s with the password %s: check both (see "
                    "--help for -S)",
                    logon.host.c_str(), logon.port.c_str(), logon.user.c_str(),
                    OBQPassword_Source(logon.user, logon.password).c_str());
}

bool ZEPH10ProgramSession::Close() {
    if (!begun_ || closed_) return failed_;
    closed_ = true;
    // The failure that ended the first session that failed, and at which function.
    uint8_t failure = 0, function = 0;
    for (size_t i = 0; i < SessionCount() && !failure; ++i) {
        failure = Session(i).sessionFailure;
        function = Session(i).failedFunction;
    }
    // Changes refused on any session count for the run (the pool's sessions go with their close).
    for (size_t i = 1; i < SessionCount(); ++i) poolRefusedChanges_ += Session(i).refusedChanges;
    if (pool_.size() == 0) {
        ZEPH10API_Close(api);
    } else {
        // Each session's statistics, then the run's.
        const unsigned total = unsigned(SessionCount());
        uint64_t requests = 0, sent = 0, received = 0;
        ZEPH10SessionPool_CloseOne(program, api, 1, total, requests, sent, received);
        pool_.Close(program, 2, total, requests, sent, received);
        program.Message(OBQ_NORMAL, 0, "All %u server sessions: %llu requests, %llu bytes sent, %llu bytes received",
                        total, static_cast<unsigned long long>(requests), static_cast<unsigned long long>(sent),
                        static_cast<unsigned long long>(received));
    }
    // The journal is named once the statistics are written; one that could not be written fails the run.
    if (journal && !journal->Finish()) failed_ = true;
    if (!failure) return failed_;
    char text[ZEPH10_CODE_TEXT_SIZE], name[ZEPH10_CODE_TEXT_SIZE];
    if (ZEPH10API_IsSessionFailure(failure))
        program.Message(OBQ_ERROR, 0, "The session with the Spoolmark Server failed: %s",
                        ZEPH10API_ReturnCodeText(failure, text));
    else
        // The server answered, but with a failure: what the run saw is not the catalogue.
        program.Message(OBQ_ERROR, 0, "The Spoolmark Server failed %s: %s (%u); the run stopped there",
                        ZEPH10API_FunctionName(function, name), ZEPH10API_ReturnCodeText(failure, text),
                        static_cast<unsigned>(failure));
    failed_ = true;
    return true;
}

void ZEPH10ProgramSession::KeepJournal(bool preview) {
    // A web request changes nothing, and its working directory is the web server's: no journal.
    if (program.flags & OBQPROG_CGI) return;
    journalWanted_ = true;
    journalPreview_ = preview;
}

uint32_t ZEPH10ProgramSession::RefusedChanges() const {
    if (!begun_) return 0;
    uint32_t refused = api.refusedChanges + poolRefusedChanges_;
    if (!closed_)
        for (size_t i = 0; i < pool_.size(); ++i) refused += pool_.at(i).refusedChanges;
    return refused;
}

int ZEPH10Program_Run(const OBQProgramDescriptor& descriptor, int argc, char** argv,
                      const std::function<OBQRunEnd(ZEPH10ProgramSession&)>& work) {
    const int answered = OBQProgramDescriptor_Answer(descriptor, argc, argv);
    if (answered >= 0) return answered;

    // Passwords pass through this process (the logon string, password files, definitions): no
    // core dump may hold one, and no other process of the user may read its memory.
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    // A web request's form is never read from a standard input that holds the program's data.
    OBQCGI_SetStandardInputIsData(descriptor.readsStandardInput);

    OBQProgram* program = OBQProgram_Init();
    program->options = descriptor.options;
    program->argc = argc;
    program->argv = argv;
    program->Start(descriptor.buildDate, descriptor.buildTime, descriptor.notice, descriptor.name, "ZBT",
                   descriptor.description);
    ApplyTestClock();
    program->Banner(ConfigurationPath(descriptor));
    if (program->argumentErrors) program->End(1);

    OBQRunEnd end;
    {
        // The work's own state is gone before the session closes, and both before End.
        ZEPH10ProgramSession session(*program, descriptor);
        end = work(session);
        // A session that failed during the run leaves the work incomplete: the run fails. So does
        // an input that could not be read where its reader could not stop the run.
        if (session.Close()) {
            end.code = 1;
        } else if (OBQReadFailure_Happened()) {
            program->Message(OBQ_ERROR, 0, "%s", OBQReadFailure_Text().c_str());
            end = OBQRunEnd::End(1);
        } else if (session.RefusedChanges() != 0 && (end.code == 0 || end.code == 100)) {
            // Everything was done that the server let be done: a partial run, told as such.
            program->SetSummary("%s finished, but the server refused %u changes", descriptor.name,
                                session.RefusedChanges());
            program->Message(OBQ_WARNING, 0, "%s finished, but the server refused %u changes", descriptor.name,
                             session.RefusedChanges());
            end = OBQRunEnd::End(ZEPH10_RC_PARTIAL);
        }
    }
    // Every run that finishes ends through End, a successful one too: its last line ("Program
    // ended with RC=0 (Success)") is the marker a scheduler's log watcher waits for, and the
    // notification tells of it where one is configured.
    program->End(end.code);
    return static_cast<int>(end.code);
}
