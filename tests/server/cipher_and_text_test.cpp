// The cipher key setting, AES-256 known answers, base64 and the line reader of the proxy tunnel.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include "server/api_cipher.h"
#include "server/api_control.h"
#include "server/base64.h"
#include "server/tcp_client.h"
#include "server_test_util.h"

using namespace servertest;
using testsupport::ScopedEnv;

// The test runs twice, once with lowercase and once with uppercase hex digits, so the key parser
// must take either case and give the same cipher, checked against the standard's known answer each
// time.
TEST(CipherKey, ZephApiKeyIsRealAes256InEitherCase) {
    // FIPS-197 appendix C.3: key 00..1f, plaintext 00112233..ff.
    Bytes plain = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
    Bytes expected = {0x8e, 0xa2, 0xb7, 0xca, 0x51, 0x67, 0x45, 0xbf, 0xea, 0xfc, 0x49, 0x90, 0x4b, 0x49, 0x60, 0x89};
    for (const char* key : {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
                            "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F"}) {
        SCOPED_TRACE(key);
        ScopedEnv env("ZEPHAPIKEY", key);
        ZEPH10APIControl api;
        ZEPH10API_Init(&api);
        ASSERT_TRUE(api.encrypt && api.decrypt);
        // Doubling the plaintext makes the input exactly two 16-byte blocks, so the output is 32
        // bytes with no padding, and both halves can be compared with the one known answer.
        Bytes twoBlocks = plain;
        twoBlocks.insert(twoBlocks.end(), plain.begin(), plain.end());
        Bytes out;
        ASSERT_EQ(api.encrypt(twoBlocks.data(), twoBlocks.size(), out), 1);
        ASSERT_EQ(out.size(), 32u);
        EXPECT_EQ(Bytes(out.begin(), out.begin() + 16), expected);
        EXPECT_EQ(Bytes(out.begin() + 16, out.end()), expected);  // ECB: equal blocks, equal output
        Bytes back;
        // Deciphering the 32 bytes must give back both plaintext blocks in order.
        ASSERT_EQ(api.decrypt(out.data(), out.size(), back), 1);
        EXPECT_EQ(back, twoBlocks);
    }
}

// The three values are too short, right length with non-hex first digits, and empty; each must
// leave both encrypt and decrypt unset and log the ZBT000E message.
TEST(CipherKey, MalformedKeyLeavesNoCipherAndSaysSoWithoutTheKey) {
    for (const char* bad : {"1234", "ZZ0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", ""}) {
        SCOPED_TRACE(bad);
        ScopedEnv env("ZEPHAPIKEY", bad);
        LogCapture log;
        ZEPH10APIControl api;
        ZEPH10API_Init(&api);
        EXPECT_FALSE(api.encrypt);
        EXPECT_FALSE(api.decrypt);
        std::string text = log.text();
        EXPECT_NE(text.find("ZBT000E Environment variable ZEPHAPIKEY must hold 64 hexadecimal digits"), std::string::npos)
            << text;
        // The empty value is skipped here, since finding an empty string always succeeds at
        // position 0.
        if (*bad) EXPECT_EQ(text.find(bad), std::string::npos);
    }
}

TEST(CipherUnits, EncryptPadsAndDecryptLeavesAnIncompleteUnitZero) {
    uint8_t key[32] = {};
    ZEPH10APICipher cipher;
    ASSERT_EQ(cipher.SetKey(key), 1);
    Bytes data(40, 0x5A), out, back;
    // Zero bytes return 0; 40 bytes are padded up to two 32-byte units, so the output is 64 bytes.
    EXPECT_EQ(ZEPH10API_Encrypt(cipher, data.data(), 0, out), 0);
    ASSERT_EQ(ZEPH10API_Encrypt(cipher, data.data(), data.size(), out), 1);
    EXPECT_EQ(out.size(), 64u);
    // Only 50 of the 64 bytes go in: the first 32 decipher to the 0x5A data, the 18 left over come
    // back as zeros, and the output is as long as the input.
    ASSERT_EQ(ZEPH10API_Decrypt(cipher, out.data(), 50, back), 1);  // one whole unit, 18 bytes short
    ASSERT_EQ(back.size(), 50u);
    EXPECT_EQ(Bytes(back.begin(), back.begin() + 32), Bytes(32, 0x5A));
    EXPECT_EQ(Bytes(back.begin() + 32, back.end()), Bytes(18, 0));
}

TEST(Base64, StandardAlphabetAndFill) {
    struct Case {
        std::string in, out;
    };
    // Lengths one, two and three show two, one and no '=' fill characters; the bytes 0xfb 0xff
    // give '+' and '/', so the standard alphabet is in use.
    for (const Case& c : {Case{"", ""}, Case{"f", "Zg=="}, Case{"fo", "Zm8="}, Case{"foo", "Zm9v"},
                          Case{"user:secret", "dXNlcjpzZWNyZXQ="}, Case{"\xfb\xff", "+/8="}}) {
        // Starting from "junk" shows the encoder replaces the output rather than appending, and
        // the return value is the encoded length.
        std::string out = "junk";
        EXPECT_EQ(OBQBase64_Encode(c.in.data(), c.in.size(), out), long(c.out.size()));
        EXPECT_EQ(out, c.out);
    }
}

TEST(ReadLine, LinesCarriageReturnsClosedPeersAndOverlongLines) {
    struct Case {
        std::string input;
        bool close;
        int status;
        std::string line;
    };
    // Status 1 is a line ended by a newline with any carriage return dropped, 2 is a peer that
    // closed before a newline, and 3 is a line too long, cut to 1023 characters.
    std::vector<Case> cases = {
        {"HTTP/1.0 200 Connection established\r\nrest", false, 1, "HTTP/1.0 200 Connection established"},
        {"plain\n", false, 1, "plain"},
        {"\n", false, 1, ""},
        {"no end", true, 2, "no end"},
        {std::string(1100, 'x'), false, 3, std::string(1023, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        WirePair wire;
        wire.Write(Bytes(c.input.begin(), c.input.end()));
        // Closing the peer's writing side makes the reader reach end of stream after "no end" with
        // no newline seen.
        if (c.close) wire.ClosePeerWrites();
        char buffer[OBQTCP_LINE_SIZE];
        EXPECT_EQ(OBQTCPClient_ReadLine(wire.control, buffer), c.status);
        EXPECT_EQ(std::string(buffer), c.line);
    }
}
