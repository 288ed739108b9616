// The opening and closing every program shares, around its own work: Start, Banner and the
// options; for a program of the server, the password, the connection and the logon; on the way
// out the session statistics and, where the run ends that way, End. A program is its descriptor
// and its work.
#pragma once
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "runtime/logon_string.h"
#include "runtime/program.h"
#include "runtime/program_descriptor.h"
#include "server/api_control.h"
#include "server/change_journal.h"
#include "server/session_pool.h"

// How a program's work ends: with the code of a run that did its work (Return) or of a failure
// (End). Both end through End (end-of-run lines, statistics and the notification); the two say
// which kind of end the work meant.
struct OBQRunEnd {
    unsigned code = 0;
    bool throughEnd = false;
    static OBQRunEnd Return(unsigned code) { return {code, false}; }
    static OBQRunEnd End(unsigned code) { return {code, true}; }
};

// The return code of a run that did all its work but some of whose changes the server refused.
constexpr unsigned ZEPH10_RC_PARTIAL = 2;

// The server session of one run. The password lives here only from its reading to the logon.
class ZEPH10ProgramSession {
public:
    ZEPH10ProgramSession(OBQProgram& program, const OBQProgramDescriptor& descriptor);
    ~ZEPH10ProgramSession();
    ZEPH10ProgramSession(const ZEPH10ProgramSession&) = delete;
    ZEPH10ProgramSession& operator=(const ZEPH10ProgramSession&) = delete;

    // Reads the password the logon string names; false (logged) when there is none to be had.
    bool ObtainPassword();
    // Characters of the password read (0 before, and after the logon has wiped it).
    size_t PasswordLength() const;
    // The password (unless it was read already), the connection and the logon as the program
    // the descriptor names. False (logged) when a step failed; the run then ends with 1. The
    // password is wiped either way.
    bool Logon();
    // The same for `sessions` sessions at once (-j): the password read once serves them all; a
    // count outside 1 to 16 or any session refused fails the logon before the work starts.
    bool Logon(unsigned long sessions);
    // The sessions logged on: 1 unless Logon was given more; session 0 is api.
    size_t SessionCount() const { return 1 + pool_.size(); }
    ZEPH10APIControl& Session(size_t index) { return index == 0 ? api : pool_.at(index - 1); }
    // Every session, in order: what work spread over the sessions is given.
    std::vector<ZEPH10APIControl*> Sessions() {
        std::vector<ZEPH10APIControl*> all;
        for (size_t i = 0; i < SessionCount(); ++i) all.push_back(&Session(i));
        return all;
    }
    // The statistics of a session that was begun, and the line that tells a session that failed
    // during the run; the work may close where its own order needs it, the run closes what is
    // left. Returns true when the session failed.
    bool Close();
    // Changes the server refused during the run (0 before the logon).
    uint32_t RefusedChanges() const;
    // Before Logon: every change the run sends (in a preview, would send) goes to a journal of
    // the run (server/change_journal.h) that all its sessions share. A journal that cannot be
    // created fails the logon: no change is made that could not be taken back. A web request
    // (always a preview) keeps none.
    void KeepJournal(bool preview);
    // The run's journal, when it keeps one (after Logon).
    std::shared_ptr<ZEPH10ChangeJournal> journal;

    OBQProgram& program;
    ZEPH10APIControl api;
    OBQLogonString& logon;

private:
    void WipePassword();
    // The error line after a logon the server refused (code: the logon's return code).
    void TellRefusedLogon(int code);

    const OBQProgramDescriptor& descriptor_;
    ZEPH10SessionPool pool_;
    uint32_t poolRefusedChanges_ = 0;  // refused on the pool's sessions, kept at their close
    OBQLogonString defaultLogon_;  // for a descriptor without a server row
    std::array<char, 1024> password_{};
    bool havePassword_ = false;
    bool begun_ = false;
    bool closed_ = false;
    bool failed_ = false;
    bool journalWanted_ = false, journalPreview_ = false;
};

// Runs a program: answers --help and --version, opens, runs the work, closes and ends through End
// (which does not return); returns only the code of an answered question. A run that would end with 0 (or
// 100) after the server refused changes ends through End with ZEPH10_RC_PARTIAL, saying how many.
int ZEPH10Program_Run(const OBQProgramDescriptor& descriptor, int argc, char** argv,
                      const std::function<OBQRunEnd(ZEPH10ProgramSession&)>& work);

// A program's whole main: its settings, the descriptor made from them, and its work on them.
template <typename Settings>
int ZEPH10Program_Main(int argc, char** argv, OBQProgramDescriptor (*describe)(Settings&),
                       OBQRunEnd (*work)(ZEPH10ProgramSession&, Settings&)) {
    Settings settings;
    const OBQProgramDescriptor descriptor = describe(settings);
    return ZEPH10Program_Run(descriptor, argc, argv,
                             [&settings, work](ZEPH10ProgramSession& session) { return work(session, settings); });
}
