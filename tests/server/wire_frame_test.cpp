// The client's frames against bytes built by hand: what goes on the wire for each payload size,
// compression and encryption case, and how reply headers, payloads and broken peers are read.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <cstring>
#include <random>

#include "runtime/program.h"
#include "server/api_control.h"
#include "server_test_util.h"
#include "support/support.h"
#include "support/test_transport.h"

using namespace servertest;

namespace {

// The fixed seed makes the bytes the same on every run, and random bytes give zlib nothing to
// shrink. So a payload built here goes on the wire raw, with saved 0, as the 65-byte case expects.
Bytes Incompressible(size_t n) {
    std::mt19937 random(12345);
    Bytes b(n);
    for (auto& x : b) x = uint8_t(random());
    return b;
}

// An empty payload is passed as a null pointer with size 0. For any other payload, only a pointer
// into the caller's buffer is stored, so the buffer must outlive the call. The reply must already
// be queued with wire.Write, because Request both sends the frame and reads the answer.
ZEPH10APIReplyPtr Send(WirePair& wire, uint8_t function, const Bytes& payload, uint32_t flags = 0,
                       uint32_t option = 0) {
    ZEPH10APIRequest request;
    request.function = function;
    request.flags = flags;
    request.optionArgument = option;
    request.size = uint32_t(payload.size());
    request.payload = payload.empty() ? nullptr : payload.data();
    return wire.control.Request(wire.control, request);
}

// Takes the first argument by value so it can append to it and return it without touching the
// caller's copy.
Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

TEST(WireRequest, PayloadSizesGoOnTheWireAsSpecifiedByHand) {
    testsupport::ScopedEnv key("ZEPHAPIKEY", std::nullopt);
    struct Case {
        const char* name;
        Bytes payload;
    };
    Bytes sixtyFour(64);
    for (size_t i = 0; i < 64; ++i) sixtyFour[i] = uint8_t(i);  // would compress, but is not above 64
    std::vector<Case> cases = {{"empty", {}}, {"64 bytes", sixtyFour}, {"65 incompressible", Incompressible(65)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WirePair wire;
        // The reply is queued before sending so that the read inside Request finds a whole frame.
        // EmptyReply is one 44-byte frame, matching bytesReceived of 44 further down.
        wire.Write(EmptyReply());
        ZEPH10APIReplyPtr reply = Send(wire, 12, c.payload, 0x4, 7);
        EXPECT_EQ(reply->returnCode, 0);
        // The arguments are length, function, pad, flags, option, size and saved. The length is
        // the 28-byte header plus the payload, and the caller's flag 0x4 appears OR-ed into
        // 0x6000. The option 7 travels in the header unchanged. For 64 bytes the length is 28 + 64
        // = 92.
        Bytes expected = Concat(RequestHeader(28 + uint32_t(c.payload.size()), 12, 0, 0x6004, 7,
                                              uint32_t(c.payload.size()), 0),
                                c.payload);
        EXPECT_EQ(wire.Sent(), expected);
    }
}

TEST(WireRequest, CompressiblePayloadCarriesSavedAndInflatesToTheOriginal) {
    WirePair wire;
    wire.Write(EmptyReply());
    Bytes payload(320, 'A');
    std::memcpy(payload.data(), "ACMELTO4A00001", 14);
    ZEPH10APIRequest request;
    request.function = 15;
    request.size = uint32_t(payload.size());
    request.payload = payload.data();
    request.flags = 0x1;
    ZEPH10APIReplyPtr reply = wire.control.Request(wire.control, request);
    ASSERT_EQ(reply->returnCode, 0);

    Bytes sent = wire.Sent();
    ASSERT_GE(sent.size(), 28u);
    // Size sits at bytes 16 to 19 and saved at bytes 20 to 23, both big-endian. The first byte is
    // widened to uint32_t before the shift by 24 so the shift is not done on a signed int.
    uint32_t size = uint32_t(sent[16]) << 24 | sent[17] << 16 | sent[18] << 8 | sent[19];
    uint32_t saved = uint32_t(sent[20]) << 24 | sent[21] << 16 | sent[22] << 8 | sent[23];
    EXPECT_LT(size, payload.size());
    // Saved is the number of bytes compression removed, so the two fields add up to the original
    // 320.
    EXPECT_EQ(size + saved, payload.size());
    EXPECT_EQ(sent.size(), 28 + size);
    EXPECT_EQ(Bytes(sent.begin(), sent.begin() + 28), RequestHeader(28 + size, 15, 0, 0x6001, 0, size, saved));
    // The buffer is exactly the original size, so a stream that inflated to more or fewer bytes
    // would fail the call or the comparison.
    Bytes inflated(payload.size());
    uLongf n = inflated.size();
    ASSERT_EQ(uncompress(inflated.data(), &n, sent.data() + 28, size), Z_OK);
    EXPECT_EQ(inflated, payload);
    // The caller's header is what the caller put there; the statistics count the saving.
    EXPECT_EQ(request.size, 320u);
    EXPECT_EQ(request.saved, 0u);
    EXPECT_EQ(request.flags, 0x1u);
    EXPECT_EQ(request.padCount, 0u);
    EXPECT_EQ(wire.control.savedOnSend, saved);
    EXPECT_EQ(wire.control.bytesSent, 28 + size);
    // One empty reply is 44 bytes, so this is all that was read.
    EXPECT_EQ(wire.control.bytesReceived, 44u);
}

TEST(WireRequest, EachCompressedPayloadIsWhatCompress2AtLevel9Makes) {
    // One session compresses many payloads: each must be the bytes a fresh compress2 makes,
    // whatever the session compressed before it.
    testsupport::ScopedEnv key("ZEPHAPIKEY", std::nullopt);
    Bytes record(320, 0);
    std::memcpy(record.data(), "ACMELTO4A00001", 14);
    Bytes text(2000);
    // The phrase is 42 characters long, so i % 42 repeats it across the 2000 bytes.
    for (size_t i = 0; i < text.size(); ++i) text[i] = uint8_t("Monthly full backup of the finance ledger "[i % 42]);
    Bytes mixed = Incompressible(200);
    // The first 200 bytes are random and the other 200 are 'x', so only the tail compresses.
    mixed.resize(400, 'x');
    struct Case {
        const char* name;
        Bytes payload;
    } cases[] = {{"volume record", record}, {"65 zeros", Bytes(65, 0)}, {"repeated text", text},
                 {"incompressible 300", Incompressible(300)}, {"half random", mixed}, {"volume record again", record}};
    WirePair wire;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wire.Write(EmptyReply());
        ZEPH10APIReplyPtr reply = Send(wire, 15, c.payload);
        ASSERT_EQ(reply->returnCode, 0);
        Bytes expected(c.payload.size());
        uLongf n = expected.size();
        // The output buffer is only as big as the payload. Compressed output that would not fit
        // fails with an error here, and output that fits but is not smaller is also rejected. In
        // both cases the payload is expected raw with saved 0.
        if (compress2(expected.data(), &n, c.payload.data(), c.payload.size(), 9) == Z_OK && n < c.payload.size()) {
            expected.resize(n);
            expected = Concat(RequestHeader(28 + uint32_t(n), 15, 0, 0x6000, 0, uint32_t(n),
                                            uint32_t(c.payload.size() - n)),
                              expected);
        } else {
            expected = Concat(RequestHeader(28 + uint32_t(c.payload.size()), 15, 0, 0x6000, 0,
                                            uint32_t(c.payload.size()), 0),
                              c.payload);
        }
        // Sent returns what was written since its last call, so each case compares only its own
        // frame.
        EXPECT_EQ(wire.Sent(), expected);
    }
}

TEST(WireRequest, EncryptedPayloadsArePaddedToWholeUnits) {
    testsupport::ScopedEnv key("ZEPHAPIKEY", std::nullopt);
    for (size_t length : {33u, 32u}) {
        SCOPED_TRACE(length);
        WirePair wire;
        wire.control.connectionFlags |= ZEPH10API_CONN_ENCRYPTED;
        wire.Write(EmptyReply());
        Bytes payload = Incompressible(length);
        Send(wire, 12, payload);
        // A 33-byte payload enciphers to two 32-byte units, 64 bytes, so the pad is 64 - 33 = 31.
        // A 32-byte payload fills one unit and needs no pad.
        uint8_t pad = length == 33 ? 31 : 0;
        Bytes cipher = EncipherByHand(payload, KeyBytes(kDefaultKeyHex));
        ASSERT_EQ(cipher.size(), length == 33 ? 64u : 32u);
        // The flags are 0xE000, that is 0x6000 with 0x8000 added for encryption. The size field
        // keeps the unpadded length, while the frame length counts the padding: 28 + 33 + 31 = 92.
        Bytes expected = Concat(RequestHeader(28 + uint32_t(length) + pad, 12, pad, 0xE000, 0, uint32_t(length), 0), cipher);
        EXPECT_EQ(wire.Sent(), expected);
    }
}

TEST(WireRequest, EmptyPayloadIsNeverEncrypted) {
    WirePair wire;
    wire.control.connectionFlags |= ZEPH10API_CONN_ENCRYPTED;
    wire.Write(EmptyReply());
    Send(wire, 36, {});
    // Even on an encrypted connection the header has no 0x8000 flag and no pad.
    EXPECT_EQ(wire.Sent(), RequestHeader(28, 36, 0, 0x6000, 0, 0, 0));
}

TEST(WireReply, HeaderFieldsAreReadBigEndian) {
    WirePair wire;
    Bytes payload = {'A', 'B', 'C', 'D', 'E'};
    // The arguments are length, return code, feedback, pad, level, milliseconds, record size,
    // available, returned, excluded, payload size and saved. 49 is 44 plus the 5 payload bytes.
    // Distinct multi-byte values such as 0x01020304 would read as 0x04030201 if the byte order
    // were swapped.
    wire.Write(Concat(ReplyHeader(49, 4, 9, 0, 3, 0x01020304, 312, 0x10000, 2, 3, 5, 0), payload));
    ZEPH10APIReplyPtr reply = Send(wire, 12, {});
    EXPECT_EQ(reply->length, 49u);
    EXPECT_EQ(reply->returnCode, 4);
    EXPECT_EQ(reply->feedback, 9);
    EXPECT_EQ(reply->milliseconds, 0x01020304u);
    EXPECT_EQ(reply->recordSize, 312u);
    EXPECT_EQ(reply->available, 0x10000u);
    EXPECT_EQ(reply->returned, 2u);
    EXPECT_EQ(reply->excluded, 3u);
    EXPECT_EQ(reply->payloadSize, 5u);
    EXPECT_EQ(reply->payload, payload);
    // The count is kept per return code, here code 4.
    EXPECT_EQ(wire.control.returnCodeCounts[4], 1u);
    EXPECT_EQ(wire.control.requestsCompleted, 1u);
}

TEST(WireReply, FrameLengthsAndBrokenPeers) {
    struct Case {
        const char* name;
        Bytes bytes;
        bool closeAfter;
        uint8_t expected;
    };
    const Bytes empty = EmptyReply();
    // 0xFFFFFFD3 is 0xFFFFFFFF minus the 44-byte header. The header alone is queued and the peer
    // stays open, so the frame must be refused from the header without waiting for a payload.
    Bytes big = ReplyHeader(0xFFFFFFFF, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0xFFFFFFD3, 0);
    std::vector<Case> cases = {
        {"44 is an empty normal reply", EmptyReply(), false, 0},
        {"43 is too short", ReplyHeader(43, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0), false, 15},
        {"peer closes after two bytes", {0, 0}, true, 15},
        {"peer closes inside the header", Bytes(empty.begin(), empty.begin() + 20), true, 15},
        {"peer closes inside the payload", Concat(ReplyHeader(54, 0, 0, 0, 3, 0, 0, 0, 0, 0, 10, 0), {1, 2, 3}), true, 15},
        {"payload above the 1 GiB bound", big, false, 15},
        {"payload size beyond the frame", Concat(ReplyHeader(48, 0, 0, 0, 3, 0, 0, 0, 0, 0, 9, 0), {1, 2, 3, 4}), false, 15},
        {"saved on a payload that does not inflate", Concat(ReplyHeader(48, 0, 0, 0, 3, 0, 0, 0, 0, 0, 4, 100), {1, 2, 3, 4}), false, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WirePair wire;
        wire.Write(c.bytes);
        // Closing the peer's writing side makes a short frame end in end of stream rather than a
        // read that waits.
        if (c.closeAfter) wire.ClosePeerWrites();
        ZEPH10APIReplyPtr reply = Send(wire, 12, {});
        EXPECT_EQ(reply->returnCode, c.expected);
        // Every failing case gives 15 and leaves no payload behind.
        if (c.expected) {
            EXPECT_TRUE(reply->payload.empty());
            EXPECT_EQ(reply->payloadSize, 0u);
        }
    }
}

TEST(WireReply, CompressedPayloadIsInflated) {
    WirePair wire;
    Bytes plain(600, 'x');
    Bytes packed(compressBound(plain.size()));
    uLongf n = packed.size();
    ASSERT_EQ(compress2(packed.data(), &n, plain.data(), plain.size(), 9), Z_OK);
    packed.resize(n);
    // The payload size field holds the compressed length n, and saved holds 600 - n. The record
    // size of 600 with one record returned lets the inflated payload fit.
    wire.Write(Concat(ReplyHeader(44 + uint32_t(n), 0, 0, 0, 3, 0, 600, 1, 1, 0, uint32_t(n), uint32_t(600 - n)), packed));
    // List-Repository: a list read by the reply's own record size, so one record of 600 bytes fits.
    ZEPH10APIReplyPtr reply = Send(wire, 20, {});
    ASSERT_EQ(reply->returnCode, 0);
    // After inflation, payloadSize reports the original 600 bytes, not n.
    EXPECT_EQ(reply->payloadSize, 600u);
    EXPECT_EQ(reply->payload, plain);
    EXPECT_EQ(wire.control.savedOnReceive, 600 - n);
}

TEST(WireReply, EncryptedReplySwitchesRequestsToEncryption) {
    testsupport::ScopedEnv key("ZEPHAPIKEY", std::nullopt);
    WirePair wire;
    Bytes plain = {'S', 'P', 'O', 'O', 'L', 'M', 'A', 'R', 'K'};
    Bytes cipher = EncipherByHand(plain, KeyBytes(kDefaultKeyHex));
    // Level 4 marks the reply as encrypted. Nine plaintext bytes plus a pad of 23 make one 32-byte
    // unit.
    wire.Write(Concat(ReplyHeader(44 + 32, 0, 0, 23, 4, 0, 0, 0, 0, 0, 9, 0), cipher));
    ZEPH10APIReplyPtr reply = Send(wire, 33, {});
    ASSERT_EQ(reply->returnCode, 0);
    EXPECT_EQ(reply->payload, plain);
    EXPECT_TRUE(wire.control.connectionFlags & ZEPH10API_CONN_ENCRYPTED);

    // The next request travels encrypted; a level-3 reply switches encryption off again.
    wire.Sent();
    // EmptyReply is a level-3 reply; this is what turns encryption off at the last check.
    wire.Write(EmptyReply());
    Bytes payload = {1, 2, 3};
    Send(wire, 12, payload);
    Bytes sent = wire.Sent();
    // Three bytes padded to one 32-byte unit gives a pad of 29.
    ASSERT_EQ(sent.size(), 28u + 32u);
    EXPECT_EQ(sent[5], 29);          // pad count
    EXPECT_EQ(sent[10] & 0x80, 0x80);  // flag 0x8000
    EXPECT_FALSE(wire.control.connectionFlags & ZEPH10API_CONN_ENCRYPTED);
}

TEST(WireFault, FailingSendGives25AndShortReadsAreCompleted) {
    WirePair wire;
    testsupport::InstallTestTransport(wire.control).send = [](int, const void*, size_t) -> ssize_t {
        errno = EPIPE;
        return -1;
    };
    ZEPH10APIReplyPtr reply = Send(wire, 12, {1, 2, 3});
    // A send that fails gives 25, and the exchange is not counted as completed.
    EXPECT_EQ(reply->returnCode, 25);
    EXPECT_EQ(wire.control.requestsCompleted, 0u);

    // A peer that delivers the reply one byte per receive call is read to the end.
    WirePair slow;
    Bytes payload = {9, 8, 7, 6};
    slow.Write(Concat(ReplyHeader(48, 0, 0, 0, 3, 0, 0, 0, 0, 0, 4, 0), payload));
    int calls = 0;
    testsupport::InstallTestTransport(slow.control).receive = [&calls](int s, void* buffer, size_t size) {
        ++calls;
        // Returns at most one byte per call, and passes a zero size through unchanged.
        return ::recv(s, buffer, size ? 1 : 0, 0);
    };
    reply = Send(slow, 12, {});
    EXPECT_EQ(reply->returnCode, 0);
    EXPECT_EQ(reply->payload, payload);
    // The 44-byte header plus 4 payload bytes make 48 calls of one byte each.
    EXPECT_EQ(calls, 48);
    EXPECT_EQ(slow.control.reads, 4u);
    EXPECT_EQ(slow.control.payloadBytesRead, 4u);

    // A receive that fails outright ends the exchange with 15.
    WirePair failing;
    testsupport::InstallTestTransport(failing.control).receive = [](int, void*, size_t) -> ssize_t {
        errno = ECONNRESET;
        return -1;
    };
    reply = Send(failing, 12, {});
    // A receive that fails with a reset gives 15, the same code as a short or broken frame.
    EXPECT_EQ(reply->returnCode, 15);
}
