// ZEPH10APIControl: the session with the Spoolmark Server. It holds the connection and cipher
// state, the session statistics, the optional trace file and the operations through which the
// rest of the system reaches the server. The few slots are those tests replace (a request, an
// exchange, the cipher); the transport under them is one interface a test replaces whole.
#pragma once
#include <sys/socket.h>
#include <sys/types.h>

#include <array>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "server/api_cipher.h"
#include "server/api_types.h"
#include "server/transport.h"

class OBQProgram;
class ZEPH10ChangeJournal;
class ZEPH10PayloadCompressor;

// Flags of the control record.
enum : uint32_t {
    ZEPH10API_REPORT_FAILURES = 0x1,  // report failed requests to the message log
    ZEPH10API_PLAIN_PASSWORD = 0x2,   // send the password in plain text instead of its digest
    ZEPH10API_KERBEROS = 0x4,         // log on by Kerberos single sign-on
    ZEPH10API_ALLOCATED = 0x8,        // the record was allocated by ZEPH10API_Init
};

// Bits of the connection flags.
enum : uint32_t {
    ZEPH10API_CONN_ENCRYPTED = 0x1,  // the last reply's level asked for encryption
};

// Phases passed to the progress hook while a reply's payload arrives.

// The environment variable that sets the deadlines of connect, send and reply, and its default.
constexpr const char* ZEPH10API_TIMEOUT_VARIABLE = "ZEPHSERVERTIMEOUT";
constexpr uint32_t ZEPH10API_DEFAULT_TIMEOUT = 300;

// Size of the server identity buffer filled by ID-Server at logon.
constexpr size_t ZEPH10API_SERVER_IDENTITY_SIZE = 1128;
// Size of the user record kept from the Logon reply.
constexpr size_t ZEPH10API_USER_RECORD_SIZE = 64;

struct ZEPH10APIControl;

struct ZEPH10APIControl {
    ZEPH10APIControl();
    ~ZEPH10APIControl();
    ZEPH10APIControl(const ZEPH10APIControl&) = delete;
    ZEPH10APIControl& operator=(const ZEPH10APIControl&) = delete;
    ZEPH10APIControl(ZEPH10APIControl&&) = default;
    ZEPH10APIControl& operator=(ZEPH10APIControl&&) = default;

    // --- connection -------------------------------------------------------------------
    int socket = 0;            // 0 before the first connect, -1 after a close
    int resolverError = 0;     // getaddrinfo result of the last resolution (0 = resolved)
    int socketError = 0;       // errno of the last failed connect
    std::string proxyStatus;   // the status line of a proxy that did not open the tunnel
    char serverAddress[32] = {};
    ZEPH10APIControl* statisticsOwner = nullptr;  // whose return-code counts the reply hook updates
    uint8_t protocolVersion = 0;
    uint32_t connectionFlags = 0;  // ZEPH10API_CONN_*
    // Seconds (ZEPHSERVERTIMEOUT) that a connect, the sending of a request, its whole reply and a
    // proxy's whole answer to CONNECT may each take; 0 waits for ever. A peer that stops
    // answering, or trickles its answer, ends the request instead of holding up the run.
    uint32_t timeoutSeconds = ZEPH10API_DEFAULT_TIMEOUT;

    // --- cipher -----------------------------------------------------------------------
    std::shared_ptr<ZEPH10APICipher> cipher;  // both key schedules; set only when both were built
    std::function<int(const uint8_t*, size_t, std::vector<uint8_t>&)> encrypt;
    std::function<int(const uint8_t*, size_t, std::vector<uint8_t>&)> decrypt;

    // The request payload compressor, made at the first payload that is large enough.
    std::shared_ptr<ZEPH10PayloadCompressor> compressor;

    // --- per-reply statistics ---------------------------------------------------------
    uint64_t expectedPayload = 0;
    uint32_t reads = 0;
    uint64_t payloadBytesRead = 0;
    time_t receiveStarted = 0, receiveEnded = 0;
    uint32_t decompressTime = 0, decryptTime = 0;

    // --- session statistics -----------------------------------------------------------
    time_t connectedAt = 0, lastActivity = 0;
    uint32_t requestsCompleted = 0;
    uint32_t bytesSent = 0, bytesReceived = 0;
    uint32_t savedOnSend = 0, savedOnReceive = 0;

    // --- transport ----------------------------------------------------------------------
    // Connect, send, receive, shut down and close: the system's sockets unless a test gave the
    // record a transport of its own (before connecting).
    std::shared_ptr<ZEPH10Transport> transport;
    // One request frame out and its reply back (ZEPH10API_Exchange); a test may answer in its
    // place.
    std::function<ZEPH10APIReplyPtr(ZEPH10APIControl&, ZEPH10APIRequest&)> exchange;

    // --- session ----------------------------------------------------------------------
    std::vector<uint8_t> serverIdentity;  // 1128 bytes from ID-Server, or empty when none
    OBQProgram* log = nullptr;            // where messages go; none = no messages
    std::unique_ptr<FILE, int (*)(FILE*)> trace{nullptr, &std::fclose};
    std::string tracePath;
    uint32_t flags = 0;                   // ZEPH10API_REPORT_FAILURES ...
    uint32_t logonOptionArgument = 0;
    time_t traceOpenedAt = 0, lastTraceLineAt = 0;
    std::array<uint32_t, 256> returnCodeCounts{};
    std::array<uint32_t, 256> functionCallCounts{};
    std::array<uint8_t, ZEPH10API_USER_RECORD_SIZE> userRecord{};  // from the last Logon reply
    // The return code that ended the session (server/session_failure.h), 0 while it holds, and
    // the function it answered; set by ZEPH10API_Request, which then refuses every later request
    // with that code.
    uint8_t sessionFailure = 0;
    uint8_t failedFunction = 0;
    // Changes (adds, updates, attribute writes) the server refused: the run goes on and ends as
    // a partial run.
    uint32_t refusedChanges = 0;
    // Where the catalogue client journals every change it sends (server/change_journal.h); none:
    // the changes are not journalled. Sessions of one run share it.
    std::shared_ptr<ZEPH10ChangeJournal> journal;

    // --- operations -------------------------------------------------------------------
    // One request and its reply (ZEPH10API_Request); a test may answer in its place. Connecting,
    // logging on, closing, freeing a reply, single sign-on, the proxy connect and reading a
    // record of a list are plain functions: ZEPH10API_Connect, ZEPH10API_Logon, ZEPH10API_Close,
    // ZEPH10API_FreeReply, ZEPH10API_KerberosSSO, ZEPH10API_ConnectViaProxy, ZEPH10API_RecordAt.
    std::function<ZEPH10APIReplyPtr(ZEPH10APIControl&, ZEPH10APIRequest&)> Request;

    // One trace line (ZEPH10API_Trace); nothing when no trace file is open.
    void Trace(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void VTrace(const char* format, va_list args);
};

// Clears the record and fills its slots, the cipher and the trace file (ZEPHAPILOGDIR).
ZEPH10APIControl* ZEPH10API_Init(ZEPH10APIControl* control);
// A record of its own, initialised; ZEPH10API_Close does not free it (the pointer does).
std::unique_ptr<ZEPH10APIControl> ZEPH10API_New();

// The operations under their system names (Request and Exchange are also the slots' defaults).
ZEPH10APIReplyPtr ZEPH10API_Request(ZEPH10APIControl& control, ZEPH10APIRequest& request);
ZEPH10APIReplyPtr ZEPH10API_Exchange(ZEPH10APIControl& control, ZEPH10APIRequest& request);
uint8_t ZEPH10API_FreeReply(ZEPH10APIReplyPtr& reply);
void ZEPH10API_Trace(ZEPH10APIControl& control, const char* format, ...) __attribute__((format(printf, 2, 3)));
void ZEPH10API_CountReply(ZEPH10APIControl& control, const ZEPH10APIReply& reply);
const char* ZEPH10API_RecordAt(const ZEPH10APIReply& reply, uint32_t index);
int ZEPH10API_Close(ZEPH10APIControl& control);

int ZEPH10API_Connect(ZEPH10APIControl& control, const char* host, const char* port);
int ZEPH10API_ConnectViaProxy(ZEPH10APIControl& control, const char* serverHost, const char* serverPort,
                              const char* proxyHost, const char* proxyPort, const char* proxyUser,
                              const char* proxyPassword);

// A reply carrying only a return code (transport failures).
ZEPH10APIReplyPtr ZEPH10API_FailureReply(uint8_t returnCode);
