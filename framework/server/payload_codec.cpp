/*
 * Encode compresses a payload when the policy admits its size and the result is smaller, then
 * enciphers whatever it ended with. Decode reverses this: it deciphers and checks the zero pad,
 * then inflates within the announced size, refusing with the step and a reason. Both sides agree
 * through size, saved, pad count and the enciphered flag.
 */
#include "server/payload_codec.h"

#include <cstring>

#include "server/api_types.h"
#include "text/clock.h"

namespace {

// zlib cannot inflate by more than 1032 to 1: a larger announcement is a lie, refused before any
// memory is set aside for it.
constexpr uint64_t kMaxInflation = 1032;

// A default-constructed refusal (step None) means the payload was accepted.
ZEPH10PayloadRefusal Refuse(ZEPH10PayloadStep step, const char* reason) { return {step, reason}; }

}  // namespace

ZEPH10EncodedPayload ZEPH10Payload_Encode(const uint8_t* payload, size_t size, ZEPH10PayloadCompressor& compressor,
                                          const ZEPH10CompressionPolicy& policy, const ZEPH10PayloadCipher& encipher) {
    ZEPH10EncodedPayload out;
    // A null payload is treated as empty, so no bytes are read from it.
    if (!payload) size = 0;
    out.data_ = size ? payload : nullptr;
    out.size = static_cast<uint32_t>(size);
    // upTo 0 means no upper bound: with above 100, a 101-byte payload is tried and a 100-byte one
    // is not.
    if (size > policy.above && (policy.upTo == 0 || size <= policy.upTo)) {
        out.compressed_.resize(size);
        const size_t packed = compressor.Compress(payload, size, out.compressed_.data());
        // A 1000-byte payload packed to 400 gives size 400 and saved 600.
        if (packed != 0 && packed < size) {
            out.compressed_.resize(packed);
            out.saved = static_cast<uint32_t>(size - packed);
            out.size = static_cast<uint32_t>(packed);
            out.data_ = out.compressed_.data();
        } else {
            // Swapping with an empty vector frees the buffer; clear alone would keep its capacity.
            std::vector<uint8_t>().swap(out.compressed_);
        }
    }
    // This enciphers what data_ points at now: the compressed bytes if compression won, else the
    // caller's.
    if (encipher && out.size && encipher(out.data_, out.size, out.enciphered_)) {
        // The pad count is the bytes the cipher added: 400 bytes enciphered to 416 give 16.
        out.padCount = static_cast<uint8_t>((out.enciphered_.size() - out.size) & 0xff);
        out.enciphered = true;
        out.data_ = out.enciphered_.data();
    }
    return out;
}

ZEPH10PayloadRefusal ZEPH10Payload_Decode(const ZEPH10PayloadArrival& arrival, const uint8_t* wire,
                                          const ZEPH10PayloadCipher& decipher, const ZEPH10PayloadLimits& limits,
                                          std::vector<uint8_t>& plain, ZEPH10PayloadTimes* times) {
    plain.clear();
    // An empty payload has nothing to decode; a nonzero saved would claim plain bytes from
    // nothing.
    if (arrival.size == 0) {
        if (arrival.saved != 0) return Refuse(ZEPH10PayloadStep::Inflate, "compressed empty payload");
        return {};
    }
    const size_t carried = arrival.wireSize();
    std::vector<uint8_t> data;
    if (arrival.enciphered) {
        // Whole units of zero-padded data are enciphered. Anything else, or pad bytes that do not
        // decipher to zero (another key, a damaged frame), is no payload at all.
        if (!decipher) return Refuse(ZEPH10PayloadStep::Decipher, "no key");
        // With size 400 and pad 16, the 416 carried bytes are 13 whole units.
        if (arrival.padCount >= ZEPH10API_CIPHER_UNIT || carried % ZEPH10API_CIPHER_UNIT != 0)
            return Refuse(ZEPH10PayloadStep::Decipher, "not whole 32-byte units");
        const time_t started = OBQClock_Now();
        if (!decipher(wire, carried, data) || data.size() != carried)
            return Refuse(ZEPH10PayloadStep::Decipher, "cipher failed");
        // Bytes past arrival.size are pad and are checked before the resize drops them.
        for (size_t i = arrival.size; i < data.size(); ++i)
            if (data[i] != 0) return Refuse(ZEPH10PayloadStep::Decipher, "padding is not zero");
        data.resize(arrival.size);
        if (times) times->decipherSeconds = static_cast<uint32_t>(OBQClock_Now() - started);
    } else {
        data.assign(wire, wire + arrival.size);
    }
    if (arrival.saved != 0) {
        const uint64_t plainSize = uint64_t(arrival.size) + arrival.saved;
        // Size 100 with saved 50000 announces 50100, under the cap of 100 × 1032 + 64 = 103264.
        if (plainSize > limits.maxPlain || plainSize > uint64_t(arrival.size) * kMaxInflation + 64)
            return Refuse(ZEPH10PayloadStep::Inflate, "announced size beyond the limit");
        const time_t started = OBQClock_Now();
        // Inflated within the announced size, the buffer growing with the output rather than set
        // aside at once for what the sender says.
        std::vector<uint8_t> inflated;
        if (!ZEPH10Payload_Inflate(data.data(), data.size(), static_cast<size_t>(plainSize), inflated))
            return Refuse(ZEPH10PayloadStep::Inflate, "payload does not inflate within its announced size");
        if (limits.exactPlainSize && inflated.size() != plainSize)
            return Refuse(ZEPH10PayloadStep::Inflate, "payload does not inflate to its announced size");
        data = std::move(inflated);
        if (times) times->inflateSeconds = static_cast<uint32_t>(OBQClock_Now() - started);
    }
    // plain is set only here, so a refused payload leaves it empty.
    plain = std::move(data);
    return {};
}
