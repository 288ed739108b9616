#include "sim_frame.h"

#include <zlib.h>

#include <cstring>

#include "server/api_cipher.h"

namespace sim {

uint32_t GetBE32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]);
}

void PutBE32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

bool ParseRequestHeader(const uint8_t* h, Request& out) {
    out.length = GetBE32(h);
    out.function = h[4];
    out.padCount = h[5];
    out.version = h[6];
    out.level = h[7];
    out.flags = GetBE32(h + 8);
    out.option = GetBE32(h + 12);
    out.size = GetBE32(h + 16);
    out.saved = GetBE32(h + 20);
    out.reserved = GetBE32(h + 24);
    out.payload.clear();
    return out.length >= kRequestHeaderSize && out.length <= kMaxRequestFrame;
}

std::string DecodePayload(Request& request, const uint8_t* wire, size_t wireSize, const ZEPH10APICipher* cipher) {
    const bool encrypted = (request.flags & kFlagEncrypted) != 0;
    const uint64_t carried = uint64_t(request.size) + (encrypted ? request.padCount : 0);
    if (carried != wireSize) return "frame length does not match payload size and pad count";
    if (request.size == 0) {
        if (request.saved != 0) return "compressed empty payload";
        return "";
    }
    std::vector<uint8_t> data;
    if (encrypted) {
        if (!cipher || !cipher->ready()) return "encrypted payload but no cipher";
        if (wireSize % 32 != 0) return "encrypted payload is not a whole number of 32-byte units";
        if (!cipher->Decrypt(wire, wireSize, data)) return "decryption failed";
        data.resize(request.size);
    } else {
        data.assign(wire, wire + wireSize);
    }
    if (request.saved != 0) {
        uint64_t plainSize = uint64_t(request.size) + request.saved;
        if (plainSize > kMaxRequestFrame) return "decompressed size too large";
        std::vector<uint8_t> plain(static_cast<size_t>(plainSize));
        uLongf plainLength = static_cast<uLongf>(plainSize);
        if (uncompress(plain.data(), &plainLength, data.data(), data.size()) != Z_OK || plainLength != plainSize)
            return "payload does not decompress to its announced size";
        data = std::move(plain);
    }
    request.payload = std::move(data);
    return "";
}

std::vector<uint8_t> EncodeReply(const Reply& reply, const ZEPH10APICipher* cipher) {
    std::vector<uint8_t> body = reply.payload;
    uint32_t saved = 0;
    if (body.size() > 64) {
        std::vector<uint8_t> packed(compressBound(body.size()));
        uLongf packedSize = packed.size();
        if (compress2(packed.data(), &packedSize, body.data(), body.size(), 9) == Z_OK && packedSize < body.size()) {
            saved = static_cast<uint32_t>(body.size() - packedSize);
            packed.resize(packedSize);
            body = std::move(packed);
        }
    }
    uint8_t level = reply.level;
    uint32_t size = static_cast<uint32_t>(body.size());
    uint8_t pad = 0;
    if (level > 3) {
        std::vector<uint8_t> enciphered;
        if (size == 0) {
            // nothing to encipher; the level still switches the client's encryption on
        } else if (cipher && cipher->ready() && cipher->Encrypt(body.data(), body.size(), enciphered)) {
            pad = static_cast<uint8_t>(enciphered.size() - body.size());
            body = std::move(enciphered);
        } else {
            level = 3;
        }
    }
    std::vector<uint8_t> frame(kReplyHeaderSize + body.size());
    uint8_t* h = frame.data();
    PutBE32(h, static_cast<uint32_t>(frame.size()));
    h[4] = reply.returnCode;
    h[5] = reply.feedback;
    h[6] = pad;
    h[7] = level;
    PutBE32(h + 8, reply.milliseconds);
    PutBE32(h + 12, reply.recordSize);
    PutBE32(h + 16, reply.available);
    PutBE32(h + 20, reply.returned);
    PutBE32(h + 24, reply.excluded);
    PutBE32(h + 28, 0);
    PutBE32(h + 32, size);
    PutBE32(h + 36, saved);
    PutBE32(h + 40, 0);
    if (!body.empty()) std::memcpy(h + kReplyHeaderSize, body.data(), body.size());
    return frame;
}

}  // namespace sim
