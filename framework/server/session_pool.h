// The sessions of a run that uses more than one at a time (-j): the program's own session and
// the others, each connected and logged on as the same user with the same password. Each
// session is used by one thread at a time; the message log they share serialises its lines.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "server/api_control.h"

class OBQProgram;
struct OBQLogonString;

class ZEPH10SessionPool {
public:
    ZEPH10SessionPool() = default;
    ZEPH10SessionPool(const ZEPH10SessionPool&) = delete;
    ZEPH10SessionPool& operator=(const ZEPH10SessionPool&) = delete;

    // Connects and logs on `count` more sessions (Kerberos, when set up, per session). False
    // (logged by the session that was refused) when any of them fails: the run must not start
    // its work with fewer sessions than asked for.
    bool Open(OBQProgram& log, const OBQLogonString& logon, const char* password, uint16_t programId, unsigned count);

    size_t size() const { return sessions_.size(); }
    ZEPH10APIControl& at(size_t index) { return *sessions_[index]; }
    const ZEPH10APIControl& at(size_t index) const { return *sessions_[index]; }

    // Closes every session with its statistics, each introduced by its number (`first` is the
    // number of the first session here); returns the return code that ended the first session
    // that failed, 0 when none did. Adds the requests and bytes to the totals.
    uint8_t Close(OBQProgram& log, unsigned first, unsigned total, uint64_t& requests, uint64_t& sent,
                  uint64_t& received);

private:
    std::vector<std::unique_ptr<ZEPH10APIControl>> sessions_;
};

// Closes one session of several, its statistics introduced by "Server session N of M"; adds its
// figures to the totals and returns its failure (0 when it held).
uint8_t ZEPH10SessionPool_CloseOne(OBQProgram& log, ZEPH10APIControl& api, unsigned number, unsigned total,
                                   uint64_t& requests, uint64_t& sent, uint64_t& received);
