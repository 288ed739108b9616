// Reply decoding behind ZEPH10API_Exchange: the fuzz input is what the server sends. The first
// byte picks how it reaches the client: as a raw frame (header and all), or as a plain payload
// that the harness wraps in a well-formed header after compressing and/or enciphering it, so the
// decoder's paths after decryption and decompression are reached too.
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "server/api_cipher.h"
#include "server/api_control.h"
#include "server/functions.h"

namespace {

void BE32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    out[at] = uint8_t(v >> 24);
    out[at + 1] = uint8_t(v >> 16);
    out[at + 2] = uint8_t(v >> 8);
    out[at + 3] = uint8_t(v);
}

std::vector<uint8_t> Wrap(const uint8_t* data, size_t size, bool compress, bool encrypt, uint8_t tweak,
                          const ZEPH10APICipher& cipher) {
    std::vector<uint8_t> body(data, data + size);
    uint32_t saved = 0;
    if (compress && size) {
        std::vector<uint8_t> packed(compressBound(size));
        uLongf n = packed.size();
        if (compress2(packed.data(), &n, data, size, 9) == Z_OK) {
            packed.resize(n);
            saved = uint32_t(size) - uint32_t(n) + (tweak & 0x3);  // sometimes a lying size
            body = packed;
        }
    }
    uint32_t payloadSize = uint32_t(body.size());
    uint8_t pad = 0;
    if (encrypt && !body.empty()) {
        std::vector<uint8_t> enciphered;
        if (cipher.Encrypt(body.data(), body.size(), enciphered)) {
            pad = uint8_t(enciphered.size() - body.size());
            body = enciphered;
        }
    }
    std::vector<uint8_t> frame(44 + body.size());
    BE32(frame, 0, uint32_t(frame.size()));
    frame[4] = tweak >> 4;
    frame[6] = pad;
    frame[7] = encrypt ? 4 : 3;
    BE32(frame, 12, 312);
    BE32(frame, 20, tweak);
    BE32(frame, 32, payloadSize);
    BE32(frame, 36, saved);
    if (!body.empty()) std::memcpy(frame.data() + 44, body.data(), body.size());
    return frame;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    static ZEPH10APIControl* api = [] {
        auto* control = new ZEPH10APIControl;
        ZEPH10API_Init(control);
        return control;
    }();
    static ZEPH10APICipher* cipher = [] {
        auto* c = new ZEPH10APICipher;
        uint8_t key[32];
        ZEPH10APIKey_FromEnvironment(key, nullptr);
        c->SetKey(key);
        return c;
    }();

    uint8_t mode = data[0], tweak = data[1];
    std::vector<uint8_t> wire = (mode & 3) == 0 ? std::vector<uint8_t>(data + 2, data + size)
                                                : Wrap(data + 2, size - 2, mode & 1, mode & 2, tweak, *cipher);
    size_t position = 0;
    api->socket = 1;
    // The peer is the input: every send is taken, receives hand out the wire bytes.
    struct InputPeer : ZEPH10Transport {
        std::vector<uint8_t>& wire;
        size_t& position;
        bool shortReads;
        InputPeer(std::vector<uint8_t>& w, size_t& p, bool s) : wire(w), position(p), shortReads(s) {}
        ssize_t Send(int, const void*, size_t n) override { return ssize_t(n); }
        ssize_t Receive(int, void* buffer, size_t n) override {
            size_t left = wire.size() - position;
            size_t take = n < left ? n : left;
            if (shortReads) take = take < 7 ? take : 7;
            // An empty wire has no storage: nothing is copied from it, not even zero bytes.
            if (take > 0) std::memcpy(buffer, wire.data() + position, take);
            position += take;
            return ssize_t(take);
        }
        void Shutdown(int) override {}
        int Close(int) override { return 0; }
    };
    api->transport = std::make_shared<InputPeer>(wire, position, (mode & 4) != 0);
    api->connectionFlags = (mode & 8) ? ZEPH10API_CONN_ENCRYPTED : 0;
    ZEPH10APIRequest request;
    request.function = 3;
    ZEPH10APIReplyPtr reply = api->Request(*api, request);
    // The reply's sizes always describe the bytes it holds.
    if (reply->payloadSize != reply->payload.size()) __builtin_trap();
    // No reply holds more than its function can return, whatever its header announced.
    if (reply->payload.size() > ZEPH10Function_ReplyLimit(request.function, reply->recordSize, reply->returned))
        __builtin_trap();
    // A failure the client produced itself (no header was taken from the wire) has no payload.
    if (reply->length == 0 && !reply->payload.empty()) __builtin_trap();
    ZEPH10API_RecordAt(*reply, 0);
    return 0;
}
