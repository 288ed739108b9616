// The payload codec both ends share, fed damaged and hostile payloads: each is refused at the step
// that finds it, and nothing of it passes for a plain payload. Good payloads of either side's
// policy come back as they went.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "server/api_cipher.h"
#include "server/payload_codec.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Cipher {
    // A fixed key (byte i is i * 7 + 1), so every run enciphers the same way. SetKey answers 1
    // when the key is accepted.
    Cipher() {
        uint8_t key[32];
        for (int i = 0; i < 32; ++i) key[i] = uint8_t(i * 7 + 1);
        EXPECT_EQ(cipher.SetKey(key), 1);
    }
    ZEPH10PayloadCipher encipher() const {
        // The lambdas capture `this`, so a Cipher must outlive any encoder or decoder it hands
        // out.
        return [this](const uint8_t* d, size_t n, Bytes& out) { return cipher.Encrypt(d, n, out); };
    }
    ZEPH10PayloadCipher decipher() const {
        return [this](const uint8_t* d, size_t n, Bytes& out) { return cipher.Decrypt(d, n, out); };
    }
    ZEPH10APICipher cipher;
};

Bytes Compressible(size_t n) {
    Bytes b(n);
    // A repeating 9-byte pattern, so any length compresses well.
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t("SPOOLMARK"[i % 9]);
    return b;
}

// A 1 MiB limit on the decoded size, and strict mode. The last check of this file shows that with
// false, a payload inflating to less than announced is still taken.
const ZEPH10PayloadLimits kLimits{1u << 20, true};

}  // namespace

TEST(PayloadCodec, EitherSidesPolicyComesBackAsItWent) {
    Cipher c;
    ZEPH10PayloadCompressor strong, fast(Z_BEST_SPEED);
    const struct {
        const char* name;
        ZEPH10PayloadCompressor* compressor;
        ZEPH10CompressionPolicy policy;
        size_t size;
        bool encrypt;
        bool compressed;
    } cases[] = {
        {"client, 64 bytes stay plain", &strong, {64, 0}, 64, false, false},
        {"client, 65 bytes compress", &strong, {64, 0}, 65, false, true},
        {"client, enciphered after compression", &strong, {64, 0}, 3000, true, true},
        {"emulator, 512 bytes stay plain", &fast, {512, 16384}, 512, true, false},
        {"emulator, within the bound", &fast, {512, 16384}, 16384, true, true},
        {"emulator, above the bound", &fast, {512, 16384}, 16385, false, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const Bytes plain = Compressible(k.size);
        const ZEPH10EncodedPayload encoded =
            ZEPH10Payload_Encode(plain.data(), plain.size(), *k.compressor, k.policy, k.encrypt ? c.encipher() : nullptr);
        EXPECT_EQ(encoded.saved != 0, k.compressed);
        EXPECT_EQ(encoded.enciphered, k.encrypt);
        // Enciphered payloads travel in whole 32-byte units.
        if (k.encrypt) EXPECT_EQ(encoded.wireSize() % 32, 0u);
        // The arrival carries what a receiver learns from the header. Decoding from it alone must
        // restore the plain bytes.
        ZEPH10PayloadArrival arrival{encoded.size, encoded.saved, encoded.padCount, encoded.enciphered};
        Bytes back;
        const ZEPH10PayloadRefusal refusal =
            ZEPH10Payload_Decode(arrival, encoded.data(), c.decipher(), kLimits, back);
        EXPECT_TRUE(refusal.ok()) << refusal.reason;
        EXPECT_EQ(back, plain);
    }
}

TEST(PayloadCodec, DamagedPayloadsAreRefusedAtTheirStep) {
    Cipher c;
    // 33 bytes encipher to two 32-byte units, 64 bytes. The last 31 are padding.
    const Bytes plain = Compressible(33);  // one whole unit and one byte: 31 pad bytes
    Bytes enciphered;
    ASSERT_EQ(c.cipher.Encrypt(plain.data(), plain.size(), enciphered), 1);
    ASSERT_EQ(enciphered.size(), 64u);
    uLongf packedSize = compressBound(4000);
    Bytes packed(packedSize);
    const Bytes big = Compressible(4000);
    ASSERT_EQ(compress2(packed.data(), &packedSize, big.data(), big.size(), 9), Z_OK);
    packed.resize(packedSize);
    const uint32_t packedLength = static_cast<uint32_t>(packed.size());

    using S = ZEPH10PayloadStep;
    const struct {
        const char* name;
        ZEPH10PayloadArrival arrival;
        const Bytes* wire;
        bool withKey;
        S step;
    } cases[] = {
        {"the good payload", {33, 0, 31, true}, &enciphered, true, S::None},
        {"enciphered but no key", {33, 0, 31, true}, &enciphered, false, S::Decipher},
        {"pad count of a whole unit or more", {1, 0, 63, true}, &enciphered, true, S::Decipher},
        {"not whole units", {20, 0, 0, true}, &enciphered, true, S::Decipher},
        {"pad bytes that decipher to data", {2, 0, 30, true}, &enciphered, true, S::Decipher},
        {"compressed but empty", {0, 10, 0, false}, &enciphered, true, S::Inflate},
        {"inflation beyond what zlib can do", {packedLength, packedLength * 2000, 0, false}, &packed, true, S::Inflate},
        {"more than the limit", {packedLength, (1u << 20), 0, false}, &packed, true, S::Inflate},
        {"inflates to less than announced", {packedLength, 4000 - packedLength + 1, 0, false}, &packed, true, S::Inflate},
        {"not zlib data", {33, 100, 0, false}, &plain, true, S::Inflate},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // The output starts non-empty so the checks show that a refusal clears it.
        Bytes out{1, 2, 3};
        const ZEPH10PayloadRefusal refusal =
            ZEPH10Payload_Decode(k.arrival, k.wire->data(), k.withKey ? c.decipher() : nullptr, kLimits, out);
        EXPECT_EQ(refusal.step, k.step) << refusal.reason;
        if (k.step == S::None) {
            EXPECT_EQ(out, plain);
        } else {
            EXPECT_TRUE(out.empty());
            EXPECT_FALSE(refusal.reason.empty());
        }
    }
    // The client takes a payload that inflates to less than announced as it inflates.
    Bytes out;
    // With strict mode off, the same short inflation is taken, and the output is the 4000 real
    // bytes.
    EXPECT_TRUE(ZEPH10Payload_Decode({packedLength, 4000 - packedLength + 1, 0, false}, packed.data(), nullptr,
                                     ZEPH10PayloadLimits{1u << 20, false}, out)
                    .ok());
    EXPECT_EQ(out, big);
}
