// The emulator's frame handling against bytes built by hand in the test, so that a mistake it
// shares with the client cannot hide.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <zlib.h>

#include "server/api_cipher.h"
#include "server/records/byte_order.h"
#include "sim_frame.h"

using Bytes = std::vector<uint8_t>;

namespace {

// Appends v most significant byte first, the byte order of every multi-byte field in these frames;
// for example, 33 becomes 00 00 00 21.
void BE32(Bytes& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

// Builds the 28-byte request header by hand. It holds a four-byte length, then function, pad,
// protocol version 100 and level 3 (as the first test reads them back), then flags, option
// argument, size, saved and a final zero word, each big-endian. The length counts the header too,
// so a 5-byte payload gives 33.
Bytes Header(uint32_t length, uint8_t function, uint8_t pad, uint32_t flags, uint32_t option, uint32_t size,
             uint32_t saved) {
    Bytes h;
    BE32(h, length);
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

// One fixed 32-byte key is shared by this file's own AES-256 and the emulator's cipher, so each
// side can undo what the other did.
const uint8_t kKey[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                          17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};

// Runs AES-256 in ECB mode with padding turned off, so the output is exactly as long as the input.
// Callers pass whole 32-byte units, which are also whole 16-byte AES blocks. The byte count the
// update writes to n is not read.
Bytes AesEcb(const Bytes& data, bool encrypt) {
    Bytes out(data.size());
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_CipherInit_ex(ctx, EVP_aes_256_ecb(), nullptr, kKey, nullptr, encrypt ? 1 : 0);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    int n = 0;
    EVP_CipherUpdate(ctx, out.data(), &n, data.data(), int(data.size()));
    EVP_CIPHER_CTX_free(ctx);
    return out;
}

}  // namespace

TEST(SimFrame, RequestHeaderAndPlainPayload) {
    Bytes h = Header(28 + 5, 12, 0, 0x6004, 77, 5, 0);
    sim::Request r;
    ASSERT_TRUE(sim::ParseRequestHeader(h.data(), r));
    EXPECT_EQ(r.length, 33u);
    EXPECT_EQ(r.function, 12);
    EXPECT_EQ(r.protocolVersion, 100);
    EXPECT_EQ(r.level, 3);
    EXPECT_EQ(r.flags, 0x6004u);
    EXPECT_EQ(r.optionArgument, 77u);
    EXPECT_EQ(r.size, 5u);
    Bytes wire = {'h', 'e', 'l', 'l', 'o'};
    EXPECT_EQ(sim::DecodePayload(r, wire.data(), wire.size(), nullptr), "");
    EXPECT_EQ(r.payload, wire);

    // A length of 27 is one byte short of the header itself, so no real frame can carry it.
    Bytes tooShort = Header(27, 12, 0, 0, 0, 0, 0);
    EXPECT_FALSE(sim::ParseRequestHeader(tooShort.data(), r));
    // The check has an upper bound as well as the lower one.
    Bytes tooLong = Header(0x7FFFFFFF, 12, 0, 0, 0, 0, 0);
    EXPECT_FALSE(sim::ParseRequestHeader(tooLong.data(), r));
}

TEST(SimFrame, CompressedAndEncryptedRequestPayloads) {
    ZEPH10APICipher cipher;
    ASSERT_EQ(cipher.SetKey(kKey), 1);
    Bytes plain(320, 'Q');
    Bytes packed(compressBound(plain.size()));
    uLongf n = packed.size();
    ASSERT_EQ(compress2(packed.data(), &n, plain.data(), plain.size(), 9), Z_OK);
    packed.resize(n);
    // The header carries the compressed size and the bytes saved, and the decoder adds them to
    // learn the inflated length of 320.
    uint32_t saved = uint32_t(plain.size() - n);

    // Compressed, then enciphered in zero-padded 32-byte units.
    Bytes padded = packed;
    // Rounds up to the next multiple of 32. For example, 13 packed bytes become 32 with a pad of
    // 19. The pad goes into the header so the decoder can drop those bytes after deciphering.
    padded.resize((packed.size() + 31) / 32 * 32, 0);
    uint8_t pad = uint8_t(padded.size() - packed.size());
    Bytes wire = AesEcb(padded, true);
    // The size field holds the packed length n, not the padded wire length, so size plus pad must
    // equal length minus 28.
    Bytes h = Header(uint32_t(28 + wire.size()), 15, pad, 0xE000, 0, uint32_t(n), saved);
    sim::Request r;
    ASSERT_TRUE(sim::ParseRequestHeader(h.data(), r));
    EXPECT_EQ(sim::DecodePayload(r, wire.data(), wire.size(), &cipher), "");
    EXPECT_EQ(r.payload, plain);

    // Sizes that do not add up to the frame, or a compressed size that lies, are refused.
    sim::Request bad;
    // A size of 9 with a pad of 0 leaves one of the ten payload bytes unaccounted for.
    Bytes h2 = Header(28 + 10, 15, 0, 0x6000, 0, 9, 0);
    sim::ParseRequestHeader(h2.data(), bad);
    Bytes ten(10, 1);
    EXPECT_NE(sim::DecodePayload(bad, ten.data(), ten.size(), &cipher), "");
    // Claims one byte more saved than is true, so the header promises 321 inflated bytes where the
    // data yields 320.
    Bytes h3 = Header(uint32_t(28 + n), 15, 0, 0x6000, 0, uint32_t(n), saved + 1);
    sim::ParseRequestHeader(h3.data(), bad);
    EXPECT_NE(sim::DecodePayload(bad, packed.data(), packed.size(), &cipher), "");
    // Encrypted without a cipher.
    sim::ParseRequestHeader(h.data(), bad);
    // The header is the good case's, but with no cipher the enciphered payload cannot be read.
    EXPECT_NE(sim::DecodePayload(bad, wire.data(), wire.size(), nullptr), "");
}

TEST(SimFrame, CompressedPayloadsOneAfterAnotherEachDecodeOnTheirOwn) {
    // The connection's inflate stream serves request after request: a damaged or lying payload
    // is refused and leaves nothing behind for the next one.
    auto pack = [](const Bytes& plain) {
        Bytes packed(compressBound(plain.size()));
        uLongf n = packed.size();
        EXPECT_EQ(compress2(packed.data(), &n, plain.data(), plain.size(), 9), Z_OK);
        packed.resize(n);
        return packed;
    };
    Bytes record(320, 0);
    // Every seventh byte is set to its index (mod 256), so the record is not one repeated byte
    // like the text case.
    for (size_t i = 0; i < record.size(); i += 7) record[i] = uint8_t(i);
    Bytes text(900, 'T');
    const Bytes packedRecord = pack(record), packedText = pack(text);
    Bytes damaged = packedRecord;
    // Flipping a byte in the middle of the deflate data makes it undecodable or fail its check.
    damaged[damaged.size() / 2] ^= 0x55;
    struct Case {
        const char* name;
        Bytes wire, plain;
        int64_t savedError;  // added to the true saving in the header
        bool accepted;
    } cases[] = {
        {"record", packedRecord, record, 0, true},      {"says one byte more", packedRecord, record, 1, false},
        {"text", packedText, text, 0, true},            {"says one byte less", packedText, text, -1, false},
        {"damaged", damaged, record, 0, false},         {"record again", packedRecord, record, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The true saving is computed in 64 bits, then offset by savedError, so a value of plus or
        // minus 1 makes the header misstate the inflated size.
        const uint32_t saved = uint32_t(int64_t(c.plain.size() - c.wire.size()) + c.savedError);
        Bytes h = Header(uint32_t(28 + c.wire.size()), 15, 0, 0x6000, 0, uint32_t(c.wire.size()), saved);
        sim::Request r;
        ASSERT_TRUE(sim::ParseRequestHeader(h.data(), r));
        // No cipher is given, and the flags here mark the payload as compressed only.
        const std::string problem = sim::DecodePayload(r, c.wire.data(), c.wire.size(), nullptr);
        EXPECT_EQ(problem.empty(), c.accepted) << problem;
        if (c.accepted) EXPECT_EQ(r.payload, c.plain);
    }
}

TEST(SimFrame, ReplyFramesByHand) {
    sim::Reply empty;
    empty.returnCode = 28;
    Bytes expected;
    BE32(expected, 44);
    expected.insert(expected.end(), {28, 0, 0, 3});
    for (int i = 0; i < 9; ++i) BE32(expected, 0);
    // A reply with no payload is the 44-byte header alone: length 44, return code 28, two zero
    // bytes, level 3, then nine zero words.
    EXPECT_EQ(sim::EncodeReply(empty, nullptr), expected);

    sim::Reply list;
    list.recordSize = 4;
    list.available = 3;
    list.returned = 2;
    list.excluded = 1;
    list.milliseconds = 0x0A0B0C0D;
    list.payload = {'A', 'C', 'M', 'E', 'B', 'E', 'T', 'A'};
    Bytes frame = sim::EncodeReply(list, nullptr);
    Bytes want;
    // 52 is 44 header bytes plus 8 payload bytes. After the length come the return code and level,
    // milliseconds, record size, available, returned, excluded, a zero word, payload size 8, saved
    // 0 and a zero word.
    BE32(want, 52);
    want.insert(want.end(), {0, 0, 0, 3});
    BE32(want, 0x0A0B0C0D);
    BE32(want, 4);
    BE32(want, 3);
    BE32(want, 2);
    BE32(want, 1);
    BE32(want, 0);
    BE32(want, 8);
    BE32(want, 0);
    BE32(want, 0);
    want.insert(want.end(), list.payload.begin(), list.payload.end());
    EXPECT_EQ(frame, want);
}

TEST(SimFrame, LargeEncryptedReplyIsCompressedThenPaddedAndEnciphered) {
    ZEPH10APICipher cipher;
    ASSERT_EQ(cipher.SetKey(kKey), 1);
    sim::Reply r;
    r.level = 4;
    r.payload.assign(3000, 'z');
    Bytes frame = sim::EncodeReply(r, &cipher);
    ASSERT_GE(frame.size(), 44u);
    // Reply header offsets: pad at byte 6, level at byte 7, payload size at 32, saved at 36,
    // payload from 44.
    uint32_t length = zeph10::GetBE32(frame.data());
    uint8_t pad = frame[6];
    uint32_t size = zeph10::GetBE32(frame.data() + 32);
    uint32_t saved = zeph10::GetBE32(frame.data() + 36);
    EXPECT_EQ(frame[7], 4);
    EXPECT_EQ(length, frame.size());
    EXPECT_EQ(length, 44 + size + pad);
    // Payload plus pad fills whole 32-byte cipher units.
    EXPECT_EQ((size + pad) % 32, 0u);
    EXPECT_EQ(size + saved, 3000u);
    // The whole padded payload is deciphered, but only its first size bytes are inflated, so the
    // zero padding is ignored.
    Bytes plain = AesEcb(Bytes(frame.begin() + 44, frame.end()), false);
    Bytes inflated(3000);
    uLongf n = inflated.size();
    ASSERT_EQ(uncompress(inflated.data(), &n, plain.data(), size), Z_OK);
    EXPECT_EQ(inflated, r.payload);
}
