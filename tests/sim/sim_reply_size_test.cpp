// Which replies the emulator compresses: payloads above 512 bytes up to the limit (16 KiB unless
// --compress-up-to says otherwise) go compressed, larger ones plain, and the client reads the same
// records either way. Frames are checked against bytes decoded by hand; lists go over real
// loopback TCP through the framework's client.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <zlib.h>

#include "server/api_cipher.h"
#include "server/api_control.h"
#include "server/api_logon.h"
#include "server/functions.h"
#include "server/records/request_payloads.h"
#include "sim_frame.h"
#include "support/sim_process.h"
#include "support/support.h"

using testsupport::ScopedEnv;
using testsupport::SimProcess;
using Bytes = std::vector<uint8_t>;

namespace {

// Key loaded into the cipher under test and reused by AesEcbDecrypt, so the test can undo a
// level-4 frame's encryption itself.
const uint8_t kKey[32] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6,
                          7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22};

// Decrypts AES-256-ECB with padding turned off and no final step, so the output is exactly as long
// as the input; the caller trims the pad bytes afterwards.
Bytes AesEcbDecrypt(const Bytes& data) {
    Bytes out(data.size());
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_CipherInit_ex(ctx, EVP_aes_256_ecb(), nullptr, kKey, nullptr, 0);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    int n = 0;
    EVP_CipherUpdate(ctx, out.data(), &n, data.data(), int(data.size()));
    EVP_CIPHER_CTX_free(ctx);
    return out;
}

// A payload that deflate shrinks a lot, so only the size rule decides.
Bytes Compressible(size_t n) {
    // Cycles through 'a' to 'g', so n = 9 gives "abcdefgab".
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t('a' + i % 7);
    return b;
}

}  // namespace

// Encodes one reply per case, reads its header fields, then decodes the body by hand (decrypt,
// drop the pad, inflate) and compares it with the payload that went in.
TEST(SimReplySize, OnlyPayloadsWithinTheBoundsAreCompressed) {
    ZEPH10APICipher cipher;
    ASSERT_EQ(cipher.SetKey(kKey), 1);
    struct Case {
        const char* name;
        size_t size;
        size_t limit;
        uint8_t level;
        bool compressed;
    };
    // The bounds the cases pin down: 512 bytes stays plain and 513 is compressed, so the lower
    // bound is exclusive; 16384 is compressed and 16385 is not, so the limit is inclusive; a limit
    // of 0 lifts the upper bound; a 2000-byte payload with limit 1000 stays plain.
    const std::vector<Case> cases = {
        {"512 bytes", 512, sim::kDefaultCompressUpTo, 3, false},
        {"513 bytes", 513, sim::kDefaultCompressUpTo, 3, true},
        {"exactly the limit", 16384, sim::kDefaultCompressUpTo, 3, true},
        {"one byte above the limit", 16385, sim::kDefaultCompressUpTo, 3, false},
        {"a large list", 312000, sim::kDefaultCompressUpTo, 3, false},
        {"a large list, no limit", 312000, 0, 3, true},
        {"a large list enciphered", 312000, sim::kDefaultCompressUpTo, 4, false},
        {"a large list enciphered, no limit", 312000, 0, 4, true},
        {"a smaller limit", 2000, 1000, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Reply r;
        r.level = c.level;
        // Checked back from the header at offset 12.
        r.recordSize = 312;
        r.payload = Compressible(c.size);
        const Bytes frame = sim::EncodeReply(r, &cipher, c.limit);
        ASSERT_GE(frame.size(), sim::kReplyHeaderSize);
        // Header fields as the checks below use them: pad count at byte 6, level at byte 7, total
        // frame length at offset 0, stored body size at offset 32, bytes saved by compression at
        // offset 36.
        const uint8_t pad = frame[6];
        const uint32_t size = zeph10::GetBE32(frame.data() + 32), saved = zeph10::GetBE32(frame.data() + 36);
        EXPECT_EQ(frame[7], c.level);
        EXPECT_EQ(zeph10::GetBE32(frame.data()), frame.size());
        // The frame is the header, then `size` body bytes, then `pad` bytes.
        EXPECT_EQ(frame.size(), sim::kReplyHeaderSize + size + pad);
        EXPECT_EQ(zeph10::GetBE32(frame.data() + 12), 312u);
        // Saved is nonzero exactly when the case expects compression, and size plus saved is
        // always the original length; for example, 512 plain gives size 512 and saved 0.
        EXPECT_EQ(saved != 0, c.compressed);
        EXPECT_EQ(size + saved, c.size);

        Bytes wire(frame.begin() + sim::kReplyHeaderSize, frame.end());
        // Levels above 3 carry an enciphered body, which must be decrypted before the pad is cut
        // off.
        if (c.level > 3) wire = AesEcbDecrypt(wire);
        wire.resize(size);
        if (saved) {
            // uncompress needs a buffer of the known original size; n comes back as the inflated
            // length and must equal it.
            Bytes inflated(c.size);
            uLongf n = inflated.size();
            ASSERT_EQ(uncompress(inflated.data(), &n, wire.data(), wire.size()), Z_OK);
            ASSERT_EQ(n, c.size);
            wire = inflated;
        }
        EXPECT_EQ(wire, r.payload);
    }
}

TEST(SimReplySize, LargeListsReachTheClientUnchangedWithAndWithoutCompression) {
    ScopedEnv noMd5{"ZEPHNOMD5", std::nullopt};
    // 200 volumes on one customer and media: a List-Volume reply of 62,400 bytes.
    const std::string generate = "customers=1,media=1,volumes=200,seed=3";
    // returnCode starts at 255 so that a run that never got a reply cannot pass the check for 0.
    struct Listed {
        uint8_t returnCode = 255;
        uint32_t returned = 0;
        Bytes records;
        uint32_t savedOnReceive = 0;  // by the List-Volume reply
    };
    // Each call starts its own emulator with the extra arguments; on a start or logon failure it
    // records a test failure and returns the defaults.
    auto list = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = {"--generate", generate};
        args.insert(args.end(), extra.begin(), extra.end());
        SimProcess sim(args);
        Listed out;
        EXPECT_TRUE(sim.ok()) << sim.errors();
        if (!sim.ok()) return out;
        ZEPH10APIControl api;
        ZEPH10API_Init(&api);
        if (ZEPH10API_Connect(api, sim.host().c_str(), sim.port().c_str()) != 0 ||
            ZEPH10API_Logon(api, "batch", "spoolmark", 40, nullptr) != 0) {
            ADD_FAILURE() << "no session with the emulator";
            return out;
        }
        ZEPH10CustomerMediaKey key("C000", "M000");
        ZEPH10APIRequest request;
        request.function = ZEPH10FN_LIST_VOLUME;
        request.flags = 0x4;
        request.size = uint32_t(key.size());
        request.payload = key.data();
        // Only the difference is kept, because the logon's replies may already have added to
        // savedOnReceive.
        const uint32_t savedBefore = api.savedOnReceive;  // the logon's replies may be compressed
        ZEPH10APIReplyPtr reply = api.Request(api, request);
        out.returnCode = reply->returnCode;
        out.returned = reply->returned;
        out.records = reply->payload;
        out.savedOnReceive = api.savedOnReceive - savedBefore;
        ZEPH10API_Close(api);
        return out;
    };
    // With the default 16 KiB limit, the 62,400-byte list is above the limit and goes plain;
    // --compress-up-to 0 makes it compressed; --encrypt enciphers it. The records must match in
    // all three runs.
    const Listed plain = list({});
    const Listed compressed = list({"--compress-up-to", "0"});
    const Listed encrypted = list({"--encrypt"});
    EXPECT_EQ(plain.returnCode, 0);
    EXPECT_EQ(plain.returned, 200u);
    // 200 volumes × 312-byte records = 62,400 bytes.
    EXPECT_EQ(plain.records.size(), 200u * 312u);
    EXPECT_EQ(plain.savedOnReceive, 0u);
    EXPECT_GT(compressed.savedOnReceive, 0u);
    EXPECT_EQ(compressed.records, plain.records);
    EXPECT_EQ(encrypted.records, plain.records);
}
