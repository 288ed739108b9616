#include "sim_frame.h"

#include <zlib.h>

#include <cstring>

#include "server/api_cipher.h"
#include "server/payload_codec.h"

namespace sim {

bool ParseRequestHeader(const uint8_t* h, Request& out) {
    static_cast<ZEPH10RequestFrameHeader&>(out) = ZEPH10FrameHeader_GetRequest(h);
    out.payload.clear();
    return out.length >= kRequestHeaderSize && out.length <= kMaxRequestFrame;
}

namespace {

// The cipher's two directions, when it has keys.
ZEPH10PayloadCipher Encipher(const ZEPH10APICipher* cipher) {
    if (!cipher || !cipher->ready()) return {};
    return [cipher](const uint8_t* data, size_t size, std::vector<uint8_t>& out) { return cipher->Encrypt(data, size, out); };
}
ZEPH10PayloadCipher Decipher(const ZEPH10APICipher* cipher) {
    if (!cipher || !cipher->ready()) return {};
    return [cipher](const uint8_t* data, size_t size, std::vector<uint8_t>& out) { return cipher->Decrypt(data, size, out); };
}

}  // namespace

std::string DecodePayload(Request& request, const uint8_t* wire, size_t wireSize, const ZEPH10APICipher* cipher) {
    ZEPH10PayloadArrival arrival;
    arrival.size = request.size;
    arrival.saved = request.saved;
    arrival.padCount = request.padCount;
    arrival.enciphered = (request.flags & kFlagEncrypted) != 0;
    if (arrival.wireSize() != wireSize) return "frame length does not match payload size and pad count";
    const ZEPH10PayloadRefusal refusal =
        ZEPH10Payload_Decode(arrival, wire, Decipher(cipher), ZEPH10PayloadLimits{kMaxRequestFrame, true}, request.payload);
    return refusal.ok() ? std::string() : "request payload refused: " + refusal.reason;
}

std::vector<uint8_t> EncodeReply(const Reply& reply, const ZEPH10APICipher* cipher, size_t compressUpTo) {
    // One stream per serving thread for the life of the process, so the compressor's tables are
    // not set up and torn down for every reply. Single records (a 300-byte volume body, a 72-byte
    // barcode result) are mostly filler that does not compress, and trying costs more than the
    // round trip itself: nothing up to kCompressAbove is compressed.
    static thread_local ZEPH10PayloadCompressor compressor(Z_BEST_SPEED);
    const bool encrypting = reply.level > ZEPH10API_REQUEST_LEVEL;
    // The payload goes out from the reply itself unless it is compressed or enciphered: a list
    // reply can be megabytes.
    const ZEPH10EncodedPayload encoded =
        ZEPH10Payload_Encode(reply.payload.data(), reply.payload.size(), compressor,
                             ZEPH10CompressionPolicy{kCompressAbove, compressUpTo}, encrypting ? Encipher(cipher) : ZEPH10PayloadCipher());
    ZEPH10ReplyFrameHeader header = reply;
    // Nothing to encipher keeps the level (it still switches the client's encryption on); a
    // payload that could not be enciphered goes plain at level 3.
    if (encrypting && encoded.size != 0 && !encoded.enciphered) header.level = ZEPH10API_REQUEST_LEVEL;
    std::vector<uint8_t> frame(kReplyHeaderSize + encoded.wireSize());
    header.length = static_cast<uint32_t>(frame.size());
    header.padCount = encoded.padCount;
    header.payloadSize = encoded.size;
    header.saved = encoded.saved;
    ZEPH10FrameHeader_PutReply(header, frame.data());
    if (encoded.wireSize()) std::memcpy(frame.data() + kReplyHeaderSize, encoded.data(), encoded.wireSize());
    return frame;
}

}  // namespace sim
