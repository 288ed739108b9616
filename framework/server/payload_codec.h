// A payload's way onto the wire and back, the same for both ends of the conversation (the client's
// exchange and the emulator's frames): compressed (zlib format) when that shrinks it, then
// enciphered in whole 32-byte units while the session is encrypted, the pad count telling the
// zero bytes added; and back, with the checks that keep a damaged or hostile payload from passing
// for a good one. What each side compresses, and how hard, is its own policy.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "server/payload_compressor.h"

// Which payloads a side compresses: those of more than `above` bytes and, when `upTo` is not 0,
// of at most `upTo` bytes.
struct ZEPH10CompressionPolicy {
    size_t above = 0;
    size_t upTo = 0;
};

// The session cipher's two directions (ZEPH10API_Encrypt, ZEPH10API_Decrypt).
using ZEPH10PayloadCipher = std::function<int(const uint8_t* data, size_t size, std::vector<uint8_t>& out)>;

// A payload as it goes out: `size` bytes as sent (after compression, without pad), then
// `padCount` pad bytes when enciphered; `saved` = plain size - compressed size, 0 when not
// compressed. data() stays valid while the caller's payload and this object live.
struct ZEPH10EncodedPayload {
    uint32_t size = 0;
    uint32_t saved = 0;
    uint8_t padCount = 0;
    bool enciphered = false;

    const uint8_t* data() const { return data_; }
    size_t wireSize() const { return size_t(size) + padCount; }

    const uint8_t* data_ = nullptr;
    std::vector<uint8_t> compressed_, enciphered_;
};

// Encodes `size` bytes: compressed by `compressor` when the policy admits the size and the result
// is strictly smaller, then enciphered by `encipher` when it is set and there is something to
// encipher. An encipher that fails leaves the payload plain (enciphered false); a failing
// compression leaves it uncompressed. Throws std::bad_alloc only.
ZEPH10EncodedPayload ZEPH10Payload_Encode(const uint8_t* payload, size_t size, ZEPH10PayloadCompressor& compressor,
                                          const ZEPH10CompressionPolicy& policy, const ZEPH10PayloadCipher& encipher);

// A payload as it arrived: the header's payload size (as sent), saved and pad count, and whether
// it is enciphered. The wire bytes are size + pad count bytes when enciphered, else size bytes.
struct ZEPH10PayloadArrival {
    uint32_t size = 0;
    uint32_t saved = 0;
    uint8_t padCount = 0;
    bool enciphered = false;

    size_t wireSize() const { return size_t(size) + (enciphered ? padCount : 0); }
};

struct ZEPH10PayloadLimits {
    uint64_t maxPlain = 0;           // the largest plain payload accepted
    bool exactPlainSize = false;     // refuse a payload that inflates to less than size + saved
};

// Whole seconds the two steps took, for the session's statistics.
struct ZEPH10PayloadTimes {
    uint32_t decipherSeconds = 0;
    uint32_t inflateSeconds = 0;
};

// Which step refused a payload.
enum class ZEPH10PayloadStep { None, Decipher, Inflate };

struct ZEPH10PayloadRefusal {
    ZEPH10PayloadStep step = ZEPH10PayloadStep::None;
    std::string reason;

    bool ok() const { return step == ZEPH10PayloadStep::None; }
};

// Decodes wireSize() bytes at `wire` into `plain`. Refuses, telling the step and a short reason:
// enciphered without a key, not whole 32-byte units, a failing cipher, pad bytes that do not
// decipher to zero; a compressed empty payload, an announced size beyond the limits or beyond
// what zlib can inflate to, a payload that does not inflate. Throws std::bad_alloc only.
ZEPH10PayloadRefusal ZEPH10Payload_Decode(const ZEPH10PayloadArrival& arrival, const uint8_t* wire,
                                          const ZEPH10PayloadCipher& decipher, const ZEPH10PayloadLimits& limits,
                                          std::vector<uint8_t>& plain, ZEPH10PayloadTimes* times = nullptr);
