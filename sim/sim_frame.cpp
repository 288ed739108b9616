#include "sim_frame.h"

#include <zlib.h>

#include <cstring>

#include "server/api_cipher.h"
#include "server/payload_compressor.h"

namespace sim {

bool ParseRequestHeader(const uint8_t* h, Request& out) {
    const ZEPH10RequestFrameHeader header = ZEPH10FrameHeader_GetRequest(h);
    out.length = header.length;
    out.function = header.function;
    out.padCount = header.padCount;
    out.version = header.protocolVersion;
    out.level = header.level;
    out.flags = header.flags;
    out.option = header.optionArgument;
    out.size = header.size;
    out.saved = header.saved;
    out.reserved = header.reserved;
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
        // Inflated within the announced size, the buffer growing with the output.
        std::vector<uint8_t> plain;
        if (!ZEPH10Payload_Inflate(data.data(), data.size(), static_cast<size_t>(plainSize), plain) ||
            plain.size() != plainSize)
            return "payload does not decompress to its announced size";
        data = std::move(plain);
    }
    request.payload = std::move(data);
    return "";
}

namespace {

// Single records (a 300-byte volume body, a 72-byte barcode result) are mostly filler that does
// not compress, and trying costs more than the round trip itself; that is why nothing up to
// kCompressAbove is compressed.

// One deflate stream for the life of the process, so the compressor's tables are not set up and
// torn down for every reply. The server favours speed (level 1): any zlib-format stream is what
// the client inflates. Memory level 8 (zlib's default): at lower levels the literal buffer holds
// a few hundred symbols and deflate closes a block, with its Huffman trees, every time it fills,
// which made compressing four to five times slower.
constexpr int kDeflateMemoryLevel = 8;

class Deflater {
public:
    Deflater() {
        ready_ = deflateInit2(&stream_, Z_BEST_SPEED, Z_DEFLATED, 15, kDeflateMemoryLevel, Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~Deflater() {
        if (ready_) deflateEnd(&stream_);
    }
    bool Compress(const std::vector<uint8_t>& in, std::vector<uint8_t>& out) {
        if (!ready_ || deflateReset(&stream_) != Z_OK) return false;
        out.resize(deflateBound(&stream_, in.size()));
        stream_.next_in = const_cast<Bytef*>(in.data());
        stream_.avail_in = static_cast<uInt>(in.size());
        stream_.next_out = out.data();
        stream_.avail_out = static_cast<uInt>(out.size());
        if (deflate(&stream_, Z_FINISH) != Z_STREAM_END) return false;
        out.resize(stream_.total_out);
        return true;
    }

private:
    z_stream stream_{};
    bool ready_ = false;
};

}  // namespace

std::vector<uint8_t> EncodeReply(const Reply& reply, const ZEPH10APICipher* cipher, size_t compressUpTo) {
    static thread_local Deflater deflater;
    // The payload goes out from the reply itself unless it is compressed or enciphered: a list
    // reply can be megabytes.
    const std::vector<uint8_t>* body = &reply.payload;
    std::vector<uint8_t> packed, enciphered;
    uint32_t saved = 0;
    if (body->size() > kCompressAbove && (compressUpTo == 0 || body->size() <= compressUpTo)) {
        if (deflater.Compress(*body, packed) && packed.size() < body->size()) {
            saved = static_cast<uint32_t>(body->size() - packed.size());
            body = &packed;
        }
    }
    uint8_t level = reply.level;
    uint32_t size = static_cast<uint32_t>(body->size());
    uint8_t pad = 0;
    if (level > 3) {
        if (size == 0) {
            // nothing to encipher; the level still switches the client's encryption on
        } else if (cipher && cipher->ready() && cipher->Encrypt(body->data(), body->size(), enciphered)) {
            pad = static_cast<uint8_t>(enciphered.size() - body->size());
            body = &enciphered;
        } else {
            level = 3;
        }
    }
    std::vector<uint8_t> frame(kReplyHeaderSize + body->size());
    ZEPH10ReplyFrameHeader header;
    header.length = static_cast<uint32_t>(frame.size());
    header.returnCode = reply.returnCode;
    header.feedback = reply.feedback;
    header.padCount = pad;
    header.level = level;
    header.milliseconds = reply.milliseconds;
    header.recordSize = reply.recordSize;
    header.available = reply.available;
    header.returned = reply.returned;
    header.excluded = reply.excluded;
    header.payloadSize = size;
    header.saved = saved;
    ZEPH10FrameHeader_PutReply(header, frame.data());
    if (!body->empty()) std::memcpy(frame.data() + kReplyHeaderSize, body->data(), body->size());
    return frame;
}

}  // namespace sim
