// Helpers of the server client tests: a control record whose messages are captured, a
// socketpair that plays the server byte for byte, and big-endian frame builders and the payload
// cipher written here independently of the client's own frame code.
#pragma once
#include <openssl/evp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/program.h"
#include "server/api_control.h"
#include "support/log_capture.h"
#include "support/sim_process.h"
#include "support/support.h"

namespace servertest {

// The captured message log (support/log_capture.h).
using LogCapture = testsupport::LogCapture;

using Bytes = std::vector<uint8_t>;

inline void BE32(Bytes& out, uint32_t v) {
    out.push_back(uint8_t(v >> 24));
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

// A reply header as the server sends it.
inline Bytes ReplyHeader(uint32_t frameLength, uint8_t rc, uint8_t feedback, uint8_t pad, uint8_t level,
                         uint32_t ms, uint32_t recordSize, uint32_t available, uint32_t returned, uint32_t excluded,
                         uint32_t payloadSize, uint32_t saved) {
    Bytes h;
    BE32(h, frameLength);
    h.push_back(rc);
    h.push_back(feedback);
    h.push_back(pad);
    h.push_back(level);
    BE32(h, ms);
    BE32(h, recordSize);
    BE32(h, available);
    BE32(h, returned);
    BE32(h, excluded);
    BE32(h, 0);
    BE32(h, payloadSize);
    BE32(h, saved);
    BE32(h, 0);
    return h;
}

inline Bytes EmptyReply() { return ReplyHeader(44, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0); }

// The payload key that client and emulator use when ZEPHAPIKEY does not name another, in hex.
inline constexpr char kDefaultKeyHex[] = "EA3360087816490A49DC0CA3F2E3FF246D1FB1AE6404CAFAD0D5B1D5AD7A9AAC";

// The 32 key bytes that 64 hexadecimal digits write.
inline Bytes KeyBytes(const char* hex) {
    Bytes key;
    for (size_t i = 0; i < 64; i += 2) key.push_back(uint8_t(std::stoul(std::string(hex + i, 2), nullptr, 16)));
    return key;
}

// AES-256-ECB of data zero-padded to whole 32-byte units, computed here with OpenSSL directly.
inline Bytes EncipherByHand(const Bytes& data, const Bytes& key) {
    Bytes plain = data;
    plain.resize((data.size() + 31) / 32 * 32, 0);
    Bytes out(plain.size());
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_256_ecb(), nullptr, key.data(), nullptr);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    int n = 0;
    EVP_EncryptUpdate(ctx, out.data(), &n, plain.data(), int(plain.size()));
    EVP_CIPHER_CTX_free(ctx);
    return out;
}

// A control record connected to one end of a socketpair; the test holds the other end and plays
// the server: it writes the reply first (the pair buffers it), runs the exchange, then reads
// what the client sent.
class WirePair {
public:
    WirePair() {
        ZEPH10API_Init(&control);
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0) {
            control.socket = fds[0];
            peer = fds[1];
        }
    }
    ~WirePair() {
        if (control.socket > 0) close(control.socket);
        if (peer >= 0) close(peer);
    }
    void Write(const Bytes& bytes) { (void)!write(peer, bytes.data(), bytes.size()); }
    void ClosePeerWrites() { shutdown(peer, SHUT_WR); }
    // Everything the client has sent so far.
    Bytes Sent() {
        Bytes out;
        uint8_t buffer[65536];
        for (;;) {
            ssize_t n = recv(peer, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n <= 0) break;
            out.insert(out.end(), buffer, buffer + n);
        }
        return out;
    }

    ZEPH10APIControl control;
    int peer = -1;
};

// Request header bytes as the client must send them.
inline Bytes RequestHeader(uint32_t frameLength, uint8_t function, uint8_t pad, uint32_t flags, uint32_t option,
                           uint32_t size, uint32_t saved) {
    Bytes h;
    BE32(h, frameLength);
    h.push_back(function);
    h.push_back(pad);
    h.push_back(100);
    h.push_back(3);
    BE32(h, flags);
    BE32(h, option);
    BE32(h, size);
    BE32(h, saved);
    BE32(h, 0);
    return h;
}

// Runs a program against the emulator as a scheduler would: "-S batch:PASSWORDFILE@HOST:PORT",
// with a password file written into `dir`, in an environment of its own (PATH kept) plus `setEnv`.
inline testsupport::RunResult RunProgramAgainst(const std::string& program, const testsupport::SimProcess& sim,
                                                const testsupport::TempDir& dir,
                                                testsupport::RunOptions options = {}) {
    testsupport::writeFile(dir.file("batch.pw"), "spoolmark\n");
    options.clearEnv = true;
    return testsupport::run({testsupport::binPath(program), "-S",
                             "batch:" + dir.file("batch.pw") + "@" + sim.host() + ":" + sim.port()},
                            options);
}

// True when a message line of a program's standard error (time stamp or not) contains `text`.
inline bool LogHas(const std::string& stderrText, const std::string& text) {
    return stderrText.find(text) != std::string::npos;
}

}  // namespace servertest
