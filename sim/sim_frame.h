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

// A request as the emulator handles it: the frame header's fields in host order, then the plain
// payload (deciphered and decompressed).
struct Request : ZEPH10RequestFrameHeader {
    std::vector<uint8_t> payload;
};

// Reads the 28-byte header. The frame length is checked against the header's sizes by
// DecodePayload; here only the bounds of a frame are checked. Returns false for a frame
// shorter than its header or longer than kMaxRequestFrame.
bool ParseRequestHeader(const uint8_t* header, Request& out);

// Turns the wire payload (frame length - 28 bytes) into the plain payload with the payload codec
// both ends share (server/payload_codec.h). Returns "" on success, else a short reason (the
// request is then answered with return code 14).
std::string DecodePayload(Request& request, const uint8_t* wire, size_t wireSize, const ZEPH10APICipher* cipher);

// A reply before it is framed: the header fields the session fills (return code, feedback, level,
// record counts; the sizes, pad count and frame length are EncodeReply's), then the plain payload.
struct Reply : ZEPH10ReplyFrameHeader {
    Reply() { level = ZEPH10API_REQUEST_LEVEL; }  // above it the payload is enciphered
    std::vector<uint8_t> payload;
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
