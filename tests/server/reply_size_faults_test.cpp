// Replies larger than their function can return: the announced size (on the wire, or inflated
// from a compressed payload) and the size the payload really inflates to are both held to what
// the function's row says a reply can hold. A few kilobytes of deflated zeros must not become a
// gigabyte of memory. The server's side is a socketpair written by a thread of the test.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <zlib.h>

#include <thread>

#include "server/functions.h"
#include "server_test_util.h"

using namespace servertest;

namespace {

// A zlib stream of `count` zero bytes, deflated a megabyte at a time.
Bytes DeflatedZeros(uint64_t count) {
    z_stream s{};
    deflateInit(&s, Z_BEST_COMPRESSION);
    Bytes zeros(1 << 20, 0), out, chunk(1 << 16);
    uint64_t left = count;
    int flush = Z_NO_FLUSH;
    do {
        size_t take = left < zeros.size() ? size_t(left) : zeros.size();
        left -= take;
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        s.next_in = zeros.data();
        s.avail_in = uInt(take);
        do {
            s.next_out = chunk.data();
            s.avail_out = uInt(chunk.size());
            deflate(&s, flush);
            out.insert(out.end(), chunk.data(), chunk.data() + (chunk.size() - s.avail_out));
        } while (s.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&s);
    return out;
}

Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A reply carrying `body` (plain, or deflated with `saved` announcing the plain size).
Bytes Reply(uint32_t recordSize, uint32_t returned, const Bytes& body, uint32_t saved = 0) {
    return Concat(ReplyHeader(44 + uint32_t(body.size()), 0, 0, 0, 3, 0, recordSize, returned, returned, 0,
                              uint32_t(body.size()), saved),
                  body);
}

// A compressed reply whose stream holds `plain` zeros and whose header announces `announced`.
Bytes CompressedReply(uint32_t recordSize, uint32_t returned, uint64_t plain, uint64_t announced) {
    Bytes body = DeflatedZeros(plain);
    return Reply(recordSize, returned, body, uint32_t(announced - body.size()));
}

}  // namespace

TEST(ReplySizeFaults, RepliesAreHeldToWhatTheirFunctionCanReturn) {
    constexpr uint32_t kVolume = 312;  // a List-Volume record
    const uint64_t kGiB = uint64_t(1) << 30;
    struct Case {
        const char* name;
        uint8_t function;
        Bytes frame;
        uint8_t returnCode;
        size_t plainSize;     // of an accepted reply
        const char* message;  // of a refused one, when it says what was too long
        bool payloadRead;     // whether any payload byte was read before the verdict
    };
    const Case cases[] = {
        {"list at its exact bound", ZEPH10FN_LIST_VOLUME, Reply(kVolume, 3, Bytes(3 * kVolume, 'v')), 0, 936, "", true},
        {"compressed list at its exact bound", ZEPH10FN_LIST_VOLUME, CompressedReply(kVolume, 3, 936, 936), 0, 936,
         "", true},
        {"list one byte above", ZEPH10FN_LIST_VOLUME, Reply(kVolume, 3, Bytes(3 * kVolume + 1, 'v')), 15, 0,
         "The reply to List-Volume holds 937 bytes, more than it can (936)", false},
        {"a megabyte announcing a gigabyte for three records", ZEPH10FN_LIST_VOLUME,
         CompressedReply(kVolume, 3, kGiB, kGiB), 15, 0, "The reply to List-Volume holds 1073741824 bytes, more than it can (936)",
         false},
        {"announced within the bound, inflating far beyond it", ZEPH10FN_LIST_VOLUME,
         CompressedReply(kVolume, 100, 16u << 20, 100 * kVolume), 15, 0, "", true},
        {"single record at its size", ZEPH10FN_GET_VOLUME, Reply(0, 0, Bytes(300, 'b')), 0, 300, "", true},
        {"single record one byte above", ZEPH10FN_GET_VOLUME, Reply(0, 0, Bytes(301, 'b')), 15, 0,
         "The reply to Get-Volume holds 301 bytes, more than it can (300)", false},
        {"list by the reply's own record size", ZEPH10FN_LIST_REPOSITORY, Reply(100, 2, Bytes(200, 'r')), 0, 200, "",
         true},
        {"list by the reply's own record size, one above", ZEPH10FN_LIST_REPOSITORY, Reply(100, 2, Bytes(201, 'r')),
         15, 0, "The reply to List-Repository holds 201 bytes, more than it can (200)", false},
        {"return code only, compressed beyond the bound", ZEPH10FN_UPDATE_VOLUME,
         CompressedReply(0, 0, ZEPH10_REPLY_UNSIZED_MAX + 1, ZEPH10_REPLY_UNSIZED_MAX + 1), 15, 0,
         "The reply to Update-Volume holds 1048577 bytes, more than it can (1048576)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WirePair wire;
        LogCapture log;
        wire.control.log = &log.program;
        // The server writes from a thread of its own: a refused reply is never read to its end,
        // and the writer stops when the client's side is shut.
        std::thread server([&wire, &c] {
            size_t sent = 0;
            while (sent < c.frame.size()) {
                ssize_t n = send(wire.peer, c.frame.data() + sent, c.frame.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) return;
                sent += size_t(n);
            }
        });
        ZEPH10APIRequest request;
        request.function = c.function;
        ZEPH10APIReplyPtr reply = ZEPH10API_Exchange(wire.control, request);
        shutdown(wire.control.socket, SHUT_RDWR);
        server.join();
        EXPECT_EQ(reply->returnCode, c.returnCode) << log.text();
        EXPECT_EQ(reply->payload.size(), c.plainSize);
        EXPECT_EQ(reply->payloadSize, c.plainSize);
        if (*c.message) EXPECT_NE(log.text().find(c.message), std::string::npos) << log.text();
        EXPECT_EQ(wire.control.payloadBytesRead > 0, c.payloadRead);
    }
}

// The limits themselves, as the client and the emulator read them from the function table.
TEST(ReplySizeFaults, LimitsComeFromTheFunctionTable) {
    struct Case {
        unsigned code;
        uint32_t recordSize, returned;
        uint64_t limit;
    };
    const Case cases[] = {
        {ZEPH10FN_LIST_VOLUME, 9999, 10, 3120},          // the row's record size, not the reply's
        {ZEPH10FN_LIST_REPOSITORY, 100, 10, 1000},       // the reply's own record size
        {ZEPH10FN_LIST_CUSTOMER, 0, 0, 0},               // an empty list holds nothing
        {ZEPH10FN_GET_VOLUME, 0, 0, 300},
        {ZEPH10FN_GET_ATTRIBUTE_TYPE, 0, 0, ZEPH10_ATTRIBUTE_TYPE_TABLE_MAX},
        {ZEPH10FN_UPDATE_VOLUME, 0, 0, ZEPH10_REPLY_UNSIZED_MAX},
        {250, 0, 0, ZEPH10_REPLY_UNSIZED_MAX},           // a code without a row
        {ZEPH10FN_LIST_REPOSITORY, 0xFFFFFFFFu, 0xFFFFFFFFu, ZEPH10API_MAX_PAYLOAD},  // the absolute bound
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(ZEPH10Function_ReplyLimit(c.code, c.recordSize, c.returned), c.limit);
    }
}
