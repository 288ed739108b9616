// The emulator's side of the frames: request frames in, reply frames out. The header bytes are
// written and read by the codec the client uses too (server/frame_header.h); what is the
// emulator's own is the handling of payloads (its compression policy, its checks of what arrives).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "server/frame_header.h"

class ZEPH10APICipher;

namespace sim {

constexpr size_t kRequestHeaderSize = ZEPH10API_REQUEST_HEADER_SIZE;
constexpr size_t kReplyHeaderSize = ZEPH10API_REPLY_HEADER_SIZE;
// The largest request frame accepted; the biggest request the programs send is 3,200 bytes.
constexpr uint32_t kMaxRequestFrame = 16u << 20;
constexpr uint32_t kFlagEncrypted = ZEPH10API_REQFLAG_ENCRYPTED;

struct Request {
    uint32_t length = 0;  // frame length
    uint8_t function = 0;
    uint8_t padCount = 0;
    uint8_t version = 0;
    uint8_t level = 0;
    uint32_t flags = 0;
    uint32_t option = 0;
    uint32_t size = 0;   // payload as sent (compressed, without pad)
    uint32_t saved = 0;
    uint32_t reserved = 0;
    std::vector<uint8_t> payload;  // plain: deciphered and decompressed
};

// Reads the 28-byte header. The frame length is checked against the header's sizes by
// DecodePayload; here only the bounds of a frame are checked. Returns false for a frame
// shorter than its header or longer than kMaxRequestFrame.
bool ParseRequestHeader(const uint8_t* header, Request& out);

// Turns the wire payload (frame length - 28 bytes) into the plain payload. Returns "" on success,
// else a short reason (the request is then answered with return code 14).
std::string DecodePayload(Request& request, const uint8_t* wire, size_t wireSize, const ZEPH10APICipher* cipher);

struct Reply {
    uint8_t returnCode = 0;
    uint8_t feedback = 0;
    uint8_t level = 3;  // above 3: the payload is encrypted
    uint32_t milliseconds = 0;
    uint32_t recordSize = 0;
    uint32_t available = 0;
    uint32_t returned = 0;
    uint32_t excluded = 0;
    std::vector<uint8_t> payload;  // plain
};

// Replies are compressed when their payload is above kCompressAbove bytes and at most
// kDefaultCompressUpTo (or the limit given to EncodeReply; 0 lifts it). Large record lists are
// mostly filler that deflate shrinks by about a tenth at the cost of milliseconds per reply, on
// a connection that is nearly always loopback; the client takes a plain payload as readily.
constexpr size_t kCompressAbove = 512;
constexpr size_t kDefaultCompressUpTo = 16u << 10;

// The reply frame: payload compressed when its size is within the bounds above and it is smaller
// that way, then enciphered when the level is above 3 (needs a cipher; without one the payload
// goes plain and the level is lowered to 3).
std::vector<uint8_t> EncodeReply(const Reply& reply, const ZEPH10APICipher* cipher,
                                 size_t compressUpTo = kDefaultCompressUpTo);

}  // namespace sim
