/*
 * Writes the request frame header and reads the reply frame header as fixed byte layouts. Every
 * 32-bit field is moved byte by byte, most significant byte first, so the wire order does not
 * depend on the host's byte order or on the alignment of the buffers.
 */
#include "server/api_frame.h"

namespace {

void PutBE32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

uint32_t GetBE32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

}  // namespace

// The length written at offset 0 counts the header, the payload and the cipher's pad bytes: a
// 100-byte payload with 4 pad bytes travels as 28 + 100 + 4 = 132. Bytes 24 to 27 are always
// written as zero.
void ZEPH10Frame_PutRequestHeader(const ZEPH10APIRequest& request, uint8_t out[ZEPH10API_REQUEST_HEADER_SIZE]) {
    PutBE32(out + 0, static_cast<uint32_t>(ZEPH10API_REQUEST_HEADER_SIZE) + request.size + request.padCount);
    out[4] = request.function;
    out[5] = request.padCount;
    out[6] = request.protocolVersion;
    out[7] = request.level;
    PutBE32(out + 8, request.flags);
    PutBE32(out + 12, request.optionArgument);
    PutBE32(out + 16, request.size);
    PutBE32(out + 20, request.saved);
    PutBE32(out + 24, 0);  // reserved
}

uint32_t ZEPH10Frame_GetLength(const uint8_t in[4]) { return GetBE32(in); }

// Every field is copied as it arrives and none is checked here; callers must compare the length
// and sizes with the bytes that were actually received.
void ZEPH10Frame_GetReplyHeader(const uint8_t in[ZEPH10API_REPLY_HEADER_SIZE], ZEPH10APIReply& reply) {
    reply.length = GetBE32(in + 0);
    reply.returnCode = in[4];
    reply.feedback = in[5];
    reply.padCount = in[6];
    reply.level = in[7];
    reply.milliseconds = GetBE32(in + 8);
    reply.recordSize = GetBE32(in + 12);
    reply.available = GetBE32(in + 16);
    reply.returned = GetBE32(in + 20);
    reply.excluded = GetBE32(in + 24);
    reply.reserved = GetBE32(in + 28);
    reply.payloadSize = GetBE32(in + 32);
    reply.saved = GetBE32(in + 36);
}
