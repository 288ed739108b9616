#include "sim_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/time.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "runtime/replace_file.h"
#include "server/api_cipher.h"
#include "server/code_tables.h"
#include "server/functions.h"
#include "sim_session.h"

namespace sim {

namespace {

// The most bytes of a request frame a connection keeps allocated between requests.
constexpr size_t kRetainedFrameBuffer = 1u << 20;

// Set by SIGTERM or SIGINT, read by every connection's thread.
std::atomic<bool> gStop{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the stop flag is set from a signal handler");
void OnStopSignal(int) { gStop = true; }

// What all connections share: the catalogue (and the single sign-on service and the cipher
// contexts, which are not safe to use from two threads at once) behind one lock, and the
// request log, written a whole line at a time under the same lock.
struct Shared {
    const Options& options;
    Catalogue& catalogue;
    const ZEPH10APICipher* cipher;
    FILE* requestLog;
    const SsoService* sso;
    std::mutex lock;
    std::array<uint32_t, 256> received{};  // requests received per function, under the lock
};

bool ParseUnsigned(const std::string& text, uint32_t& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    unsigned long v = std::strtoul(text.c_str(), &end, 10);
    if (*end || errno || v > 0xFFFFFFFFul) return false;
    out = static_cast<uint32_t>(v);
    return true;
}

// "VALUE[:FUNCTION]" (close-after, frame-length) or "CODE:FUNCTION[:NTH]" (return: the
// function, required, and optionally which of its requests).
std::string ParseFault(const std::string& text, Fault::Kind kind, bool functionRequired, Fault& fault) {
    fault.kind = kind;
    size_t colon = text.find(':');
    std::string value = text.substr(0, colon);
    if (!ParseUnsigned(value, fault.value)) return "not a number: " + value;
    if (colon == std::string::npos) {
        if (functionRequired) return "missing \":FUNCTION\" in " + text;
        fault.function = -1;
        return "";
    }
    std::string function = text.substr(colon + 1);
    const size_t second = function.find(':');
    if (second != std::string::npos && functionRequired) {
        const std::string nth = function.substr(second + 1);
        if (!ParseUnsigned(nth, fault.nth) || fault.nth == 0) return "not a request number (1 or more): " + nth;
        function.resize(second);
    }
    fault.function = FunctionCode(function);
    if (fault.function < 0) return "unknown function: " + function;
    return "";
}

// Reads frames from the client through one buffer, so a request usually costs one receive.
// The socket has a receive time-out, so a stop signal, and a client that has been silent for the
// idle time-out, are noticed within a fraction of a second.
class FrameReader {
public:
    FrameReader(int fd, unsigned idleSeconds) : fd_(fd), idleSeconds_(idleSeconds), buffer_(64 << 10) {}
    // The next request is to arrive whole within the idle time-out from now.
    void AwaitRequest() { idleUntil_ = std::chrono::steady_clock::now() + std::chrono::seconds(idleSeconds_); }
    // True once a read failed because the idle time-out ran out.
    bool idle() const { return idle_; }
    // Copies the next `size` bytes to `out`; false when the peer closes, a receive fails, the
    // idle time-out runs out or a stop arrives.
    bool Read(uint8_t* out, size_t size) {
        while (size > 0) {
            if (start_ == end_) {
                if (!Fill()) return false;
            }
            size_t n = end_ - start_ < size ? end_ - start_ : size;
            std::memcpy(out, buffer_.data() + start_, n);
            start_ += n;
            out += n;
            size -= n;
        }
        return true;
    }
    // Reads `size` bytes into `out`, which grows with what arrives and never to an announced
    // length at once: a client that announces a large frame and sends little costs little.
    bool ReadInto(std::vector<uint8_t>& out, size_t size) {
        out.clear();
        while (out.size() < size) {
            if (start_ == end_ && !Fill()) return false;
            size_t n = std::min(end_ - start_, size - out.size());
            out.insert(out.end(), buffer_.begin() + static_cast<long>(start_),
                       buffer_.begin() + static_cast<long>(start_ + n));
            start_ += n;
        }
        return true;
    }

private:
    bool Fill() {
        for (;;) {
            if (gStop) return false;
            if (idleSeconds_ && std::chrono::steady_clock::now() >= idleUntil_) {
                idle_ = true;
                return false;
            }
            ssize_t n = ::recv(fd_, buffer_.data(), buffer_.size(), 0);
            if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
            if (n <= 0) return false;
            start_ = 0;
            end_ = static_cast<size_t>(n);
            return true;
        }
    }
    int fd_;
    unsigned idleSeconds_;
    std::chrono::steady_clock::time_point idleUntil_;
    bool idle_ = false;
    std::vector<uint8_t> buffer_;
    size_t start_ = 0, end_ = 0;
};

// The socket has a send time-out too: a client that stops reading holds its own connection only,
// and a stop is noticed.
bool WriteAll(int fd, const uint8_t* data, size_t size) {
    size_t sent = 0;
    while (sent < size) {
        if (gStop) return false;
        ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

// --delay-ms: waits in short steps so that a stop is not held up by a long delay.
void Delay(unsigned milliseconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!gStop && std::chrono::steady_clock::now() < until) {
        auto left = until - std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(50)));
    }
}

// The fault of this kind for the ordinal-th request of the function (0: whichever).
const Fault* FindFault(const Options& o, Fault::Kind kind, uint8_t function, uint32_t ordinal = 0) {
    for (const Fault& f : o.faults)
        if (f.kind == kind && (f.function < 0 || f.function == function) && (f.nth == 0 || f.nth == ordinal))
            return &f;
    return nullptr;
}

std::string Hex(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Serves one connection; returns when the client closes, a frame is unusable or a stop arrives.
// Reading, the reply delay and writing happen outside the lock, so a client that says nothing
// (or a delayed reply) holds up no other connection.
void Serve(int fd, const std::string& peer, Shared& shared) {
    const Options& options = shared.options;
    Session session(shared.catalogue, options.encrypt, peer);
    session.EnableSingleSignOn(shared.sso);
    std::vector<uint8_t> wire;
    FrameReader reader(fd, options.idleSeconds);
    auto idleEnd = [&] {
        if (reader.idle())
            std::fprintf(stderr, "spoolmark-sim: no whole request from %s within %u seconds; closing\n", peer.c_str(),
                         options.idleSeconds);
    };
    for (;;) {
        reader.AwaitRequest();
        uint8_t header[kRequestHeaderSize];
        if (!reader.Read(header, sizeof header)) return idleEnd();
        Request request;
        if (!ParseRequestHeader(header, request)) {
            std::fprintf(stderr, "spoolmark-sim: request frame length %u is out of bounds; closing\n",
                         request.length);
            return;
        }
        // A large frame leaves no large buffer behind it.
        if (wire.capacity() > kRetainedFrameBuffer) std::vector<uint8_t>().swap(wire);
        if (!reader.ReadInto(wire, request.length - kRequestHeaderSize)) return idleEnd();
        auto started = std::chrono::steady_clock::now();

        Reply reply;
        {
            std::lock_guard<std::mutex> hold(shared.lock);
            std::string problem = DecodePayload(request, wire.data(), wire.size(), shared.cipher);
            if (shared.requestLog) {
                std::string line = RequestLogLine(request);
                std::fprintf(shared.requestLog, "%s\n", line.c_str());
                std::fflush(shared.requestLog);
            }
            const uint32_t ordinal = ++shared.received[request.function];
            const Fault* refused = FindFault(options, Fault::ReturnCode, request.function, ordinal);
            if (!problem.empty()) {
                std::fprintf(stderr, "spoolmark-sim: %s\n", problem.c_str());
                reply = Reply();
                reply.returnCode = 14;
                reply.level = session.loggedOn() && options.encrypt ? 4 : 3;
            } else if (refused && ZEPH10API_ReturnCodeClass(refused->value) != ZEPH10ReturnCodeClass::Success) {
                // A server that answers with a failure, a refusal or an answer about the item has
                // not carried the request out.
                reply = session.Refuse(static_cast<uint8_t>(refused->value));
            } else {
                reply = session.Handle(request);
                // A success of another kind (17: nothing needed changing, 58: applied and marked
                // for follow-up) is carried out as 0 would be; only the code differs.
                if (refused) {
                    reply.returnCode = static_cast<uint8_t>(refused->value);
                    if (reply.returnCode != 0) {
                        reply.payload.clear();
                        reply.recordSize = reply.available = reply.returned = reply.excluded = 0;
                    }
                }
            }
        }
        if (options.delayMs && (options.delayFunction < 0 || options.delayFunction == request.function))
            Delay(options.delayMs);
        if (gStop) return;
        reply.milliseconds = static_cast<uint32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());

        std::vector<uint8_t> frame;
        {
            std::lock_guard<std::mutex> hold(shared.lock);
            frame = EncodeReply(reply, shared.cipher, options.compressUpTo);
        }
        if (const Fault* f = FindFault(options, Fault::FrameLength, request.function))
            ZEPH10FrameHeader_SetLength(frame.data(), f->value);
        if (const Fault* f = FindFault(options, Fault::CloseAfter, request.function)) {
            size_t n = f->value < frame.size() ? f->value : frame.size();
            WriteAll(fd, frame.data(), n);
            return;
        }
        if (!WriteAll(fd, frame.data(), frame.size())) return;
    }
}

// One client connection on a thread of its own; `done` tells the accept loop it may be joined.
struct Connection {
    std::thread thread;
    std::atomic<bool> done{false};
};

// The secrets of a Logon payload as the request log shows them: the password digest (or, in
// plain-password mode, the password's first characters) and the plain password text, each
// replaced by "*" bytes when it holds anything. Fields that are all zero stay zero.
// A single sign-on pass (List-SSO) is masked whole.
void MaskSecrets(uint8_t function, std::vector<uint8_t>& payload) {
    // A single sign-on pass carries a Kerberos ticket and authenticator: a copy of them is a
    // credential for as long as the ticket lives. Masked whole, like the password digest.
    if (function == ZEPH10FN_LIST_SSO) {
        std::fill(payload.begin(), payload.end(), '*');
        return;
    }
    if (function != ZEPH10FN_LOGON) return;
    struct Field {
        size_t offset, width;
    };
    const Field secrets[] = {{24, 16}, {364, 256}};
    for (const Field& f : secrets) {
        if (payload.size() <= f.offset) continue;
        size_t end = std::min(payload.size(), f.offset + f.width);
        bool used = false;
        for (size_t i = f.offset; i < end; ++i) used = used || payload[i] != 0;
        if (used) std::fill(payload.begin() + static_cast<long>(f.offset), payload.begin() + static_cast<long>(end), '*');
    }
}

}  // namespace

int FunctionCode(const std::string& text) {
    uint32_t number = 0;
    if (ParseUnsigned(text, number)) return number <= 255 ? static_cast<int>(number) : -1;
    char name[ZEPH10_CODE_TEXT_SIZE];
    for (unsigned code = 1; code < 256; ++code)
        if (text == ZEPH10API_FunctionName(code, name)) return static_cast<int>(code);
    return -1;
}

std::string RequestLogLine(const Request& r) {
    char name[ZEPH10_CODE_TEXT_SIZE];
    ZEPH10API_FunctionName(r.function, name);
    std::string escaped;
    for (char c : std::string(name)) {
        if (c == '"' || c == '\\') escaped += '\\';
        escaped += c;
    }
    char head[512];
    std::snprintf(head, sizeof head,
                  "{\"function\":\"%s\",\"code\":%u,\"flags\":%u,\"option\":%u,\"level\":%u,\"version\":%u,"
                  "\"encrypted\":%s,\"compressed\":%s,\"size\":%u,\"payload\":\"",
                  escaped.c_str(), r.function, r.flags, r.optionArgument, r.level, r.protocolVersion,
                  (r.flags & kFlagEncrypted) ? "true" : "false", r.saved ? "true" : "false",
                  static_cast<unsigned>(r.payload.size()));
    std::vector<uint8_t> shown = r.payload;
    MaskSecrets(r.function, shown);
    return std::string(head) + Hex(shown) + "\"}";
}

std::string Usage() { return OBQManual_Synopsis(Manual()); }

std::string ParseOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](std::string& out) -> bool {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "--help" || arg == "-h") o.answer = OBQManual_Usage(Manual());
        if (arg == "--version") o.answer = OBQManual_VersionText(Manual());
        if (arg == "--manpage") o.answer = OBQManual_Roff(Manual());
        if (arg == "--bash-completion") o.answer = OBQManual_BashCompletion(Manual());
        if (!o.answer.empty()) return "";
        if (arg == "--encrypt") {
            o.encrypt = true;
            continue;
        }
        if (!value(v)) return "option " + arg + " needs a value (or is unknown)\n" + Usage();
        if (arg == "--catalogue") o.cataloguePath = v;
        else if (arg == "--generate") o.generate = v;
        else if (arg == "--listen") o.listen = v;
        else if (arg == "--save") o.savePath = v;
        else if (arg == "--request-log") o.requestLogPath = v;
        else if (arg == "--keytab") o.keytab = v;
        else if (arg == "--max-connections" || arg == "--idle-timeout") {
            uint32_t number = 0;
            if (!ParseUnsigned(v, number) || number > 1000000)
                return arg + (arg == "--max-connections" ? " needs a number of connections (0: no limit)"
                                                         : " needs seconds (0: never)");
            (arg == "--max-connections" ? o.maxConnections : o.idleSeconds) = number;
        }
        else if (arg == "--delay-ms") {
            Fault delay;
            std::string e = ParseFault(v, Fault::ReturnCode, false, delay);
            if (!e.empty()) return arg + ": " + e;
            if (delay.value > 600000) return "--delay-ms needs milliseconds (at most 600000)";
            o.delayMs = delay.value;
            o.delayFunction = delay.function;
        } else if (arg == "--compress-up-to") {
            uint32_t bytes = 0;
            if (!ParseUnsigned(v, bytes)) return "--compress-up-to needs a number of bytes (0: no limit)";
            o.compressUpTo = bytes;
        } else if (arg == "--fault-close-after" || arg == "--fault-frame-length" || arg == "--fault-return") {
            Fault f;
            Fault::Kind kind = arg == "--fault-close-after"    ? Fault::CloseAfter
                               : arg == "--fault-frame-length" ? Fault::FrameLength
                                                               : Fault::ReturnCode;
            std::string e = ParseFault(v, kind, kind == Fault::ReturnCode, f);
            if (!e.empty()) return arg + ": " + e;
            if (kind == Fault::ReturnCode && f.value > 255) return arg + ": return codes are 0 to 255";
            o.faults.push_back(f);
        } else {
            return "unknown option " + arg + "\n" + Usage();
        }
    }
    if (o.cataloguePath.empty() == o.generate.empty()) return "give exactly one of --catalogue and --generate\n" + Usage();
    return "";
}

int Run(const Options& options, Catalogue& catalogue) {
    size_t colon = options.listen.rfind(':');
    if (colon == std::string::npos) {
        std::fprintf(stderr, "spoolmark-sim: --listen needs HOST:PORT\n");
        return 2;
    }
    std::string host = options.listen.substr(0, colon);
    uint32_t port = 0;
    if (!ParseUnsigned(options.listen.substr(colon + 1), port) || port > 65535) {
        std::fprintf(stderr, "spoolmark-sim: bad port in --listen %s\n", options.listen.c_str());
        return 2;
    }
    struct sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) {
        std::fprintf(stderr, "spoolmark-sim: --listen needs a numeric IPv4 address, not %s\n", host.c_str());
        return 2;
    }

    std::unique_ptr<ZEPH10APICipher> cipher;
    {
        uint8_t key[32];
        std::string error;
        if (!ZEPH10APIKey_FromEnvironment(key, &error)) {
            std::fprintf(stderr, "spoolmark-sim: %s\n", error.c_str());
            if (options.encrypt) return 2;
        } else {
            cipher = std::make_unique<ZEPH10APICipher>();
            if (!cipher->SetKey(key)) cipher.reset();
        }
        std::memset(key, 0, sizeof key);
    }

    SsoService sso;
    if (!options.keytab.empty()) {
        std::string error = sso.Open(options.keytab);
        if (!error.empty()) {
            std::fprintf(stderr, "spoolmark-sim: single sign-on cannot use %s\n", error.c_str());
            return 2;
        }
    }

    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 16) != 0) {
        std::fprintf(stderr, "spoolmark-sim: cannot listen on %s: %s\n", options.listen.c_str(), std::strerror(errno));
        return 2;
    }
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    char shown[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &address.sin_addr, shown, sizeof shown);
    // Ready for a stop request and the request log before anyone learns where we listen: a test
    // that stops the emulator right after reading the address must still get the saved catalogue.
    struct sigaction stop = {};
    stop.sa_handler = OnStopSignal;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTERM, &stop, nullptr);
    sigaction(SIGINT, &stop, nullptr);
    signal(SIGPIPE, SIG_IGN);

    // The request log is read while it grows: a new file (owner only: it shows who logged on)
    // takes the name at once, and nothing planted under the name is written through.
    OBQReplaceFile requestLog;
    if (!options.requestLogPath.empty()) {
        if (!requestLog.OpenInPlace(options.requestLogPath, true)) {
            std::fprintf(stderr, "spoolmark-sim: cannot write %s: %s\n", options.requestLogPath.c_str(),
                         requestLog.reason().c_str());
            ::close(listener);
            return 2;
        }
    }

    std::printf("%s:%u\n", shown, ntohs(address.sin_port));
    std::fflush(stdout);

    Shared shared{options, catalogue, cipher.get(), requestLog.stream(), sso.open() ? &sso : nullptr, {}};
    std::list<Connection> connections;
    auto reap = [&connections](bool all) {
        for (auto it = connections.begin(); it != connections.end();) {
            if (all || it->done) {
                it->thread.join();
                it = connections.erase(it);
            } else {
                ++it;
            }
        }
    };
    while (!gStop) {
        reap(false);
        struct pollfd p = {listener, POLLIN, 0};
        int ready = poll(&p, 1, 200);
        if (ready <= 0) continue;
        struct sockaddr_in peer = {};
        socklen_t peerLength = sizeof peer;
        int fd = ::accept(listener, reinterpret_cast<sockaddr*>(&peer), &peerLength);
        if (fd < 0) continue;
        char peerText[INET_ADDRSTRLEN] = "0.0.0.0";
        inet_ntop(AF_INET, &peer.sin_addr, peerText, sizeof peerText);
        // Beyond the limit a connection is closed at once, so clients that hold connections open
        // cannot take every thread and every byte of the emulator.
        if (options.maxConnections && connections.size() >= options.maxConnections) {
            std::fprintf(stderr, "spoolmark-sim: %u connections are open; closing the one from %s\n",
                         options.maxConnections, peerText);
            ::close(fd);
            continue;
        }
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // Short time-outs on both directions: each thread notices a stop within a fraction of a second.
        struct timeval tick = {0, 200000};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tick, sizeof tick);
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tick, sizeof tick);
        connections.emplace_back();
        Connection& connection = connections.back();
        try {
            connection.thread = std::thread([fd, address = std::string(peerText), &shared, &connection] {
                Serve(fd, address, shared);
                ::close(fd);
                connection.done = true;
            });
        } catch (const std::system_error& e) {
            // No thread for this client (the system is out of threads or memory): its connection
            // is closed, and the emulator goes on serving the others.
            std::fprintf(stderr, "spoolmark-sim: cannot serve the connection from %s: %s; closing it\n", peerText,
                         e.what());
            connections.pop_back();
            ::close(fd);
        }
    }
    ::close(listener);
    // Every connection has ended before the catalogue is saved, so the save holds all changes.
    reap(true);

    if (!options.savePath.empty()) {
        std::string error = catalogue.Save(options.savePath);
        if (!error.empty()) {
            std::fprintf(stderr, "spoolmark-sim: %s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}

}  // namespace sim
