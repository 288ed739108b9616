#include "server/session_pool.h"

#include <malloc.h>

#include "runtime/logon_string.h"
#include "runtime/program.h"
#include "server/api_logon.h"

bool ZEPH10SessionPool::Open(OBQProgram& log, const OBQLogonString& logon, const char* password, uint16_t programId,
                             unsigned count) {
#ifdef M_ARENA_MAX
    // The sessions' threads wait on the network, not on each other's allocations: without a
    // limit each would keep a heap of its own, and the run's peak memory would grow with them.
    if (count > 0) mallopt(M_ARENA_MAX, 2);
#endif
#ifdef M_MMAP_THRESHOLD
    // A list reply of a large media is megabytes, and with several sessions several come and go
    // in turn: mapped on their own, each goes back to the system when released. (Left to itself,
    // the threshold rises to the largest block released, and later replies stay in the heaps.)
    if (count > 0) mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
    for (unsigned i = 0; i < count; ++i) {
        std::unique_ptr<ZEPH10APIControl> api = ZEPH10API_New();
        api->log = &log;
        const bool ok = ZEPH10API_Connect(*api, logon.host.c_str(), logon.port.c_str()) == 0 &&
                        ZEPH10API_Logon(*api, logon.user.c_str(), password, programId, nullptr) == 0;
        sessions_.push_back(std::move(api));
        if (!ok) return false;
    }
    return true;
}

uint8_t ZEPH10SessionPool_CloseOne(OBQProgram& log, ZEPH10APIControl& api, unsigned number, unsigned total,
                                   uint64_t& requests, uint64_t& sent, uint64_t& received) {
    log.Message(OBQ_NORMAL, 0, "Server session %u of %u", number, total);
    requests += api.requestsCompleted;
    sent += api.bytesSent;
    received += api.bytesReceived;
    const uint8_t failure = api.sessionFailure;
    ZEPH10API_Close(api);
    return failure;
}

uint8_t ZEPH10SessionPool::Close(OBQProgram& log, unsigned first, unsigned total, uint64_t& requests, uint64_t& sent,
                                 uint64_t& received) {
    uint8_t failed = 0;
    for (size_t i = 0; i < sessions_.size(); ++i) {
        const uint8_t failure = ZEPH10SessionPool_CloseOne(log, *sessions_[i], first + unsigned(i), total, requests,
                                                           sent, received);
        if (!failed) failed = failure;
    }
    sessions_.clear();
    return failed;
}
