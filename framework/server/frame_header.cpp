/*
 * Converts the request and reply frame headers between their structs and the bytes that travel,
 * each field placed at the offset the layout structs name. The functions come in Put/Get pairs
 * that mirror each other, so a header written by Put reads back field for field through Get. The
 * frame length, first in both headers, has its own pair that touches only those four bytes.
 */
#include "server/frame_header.h"

#include "server/records/byte_order.h"

using zeph10::GetBE32;
using zeph10::PutBE32;

// The caller's buffer must hold the whole request header; offsets 0 to 27 are all written, the
// four one-byte fields directly and the rest through PutBE32, so a length of 300 goes out as 00 00
// 01 2C.
void ZEPH10FrameHeader_PutRequest(const ZEPH10RequestFrameHeader& h, uint8_t out[ZEPH10API_REQUEST_HEADER_SIZE]) {
    using L = ZEPH10RequestFrameLayout;
    PutBE32(out + L::kLength, h.length);
    out[L::kFunction] = h.function;
    out[L::kPadCount] = h.padCount;
    out[L::kProtocolVersion] = h.protocolVersion;
    out[L::kLevel] = h.level;
    PutBE32(out + L::kFlags, h.flags);
    PutBE32(out + L::kOptionArgument, h.optionArgument);
    PutBE32(out + L::kSize, h.size);
    PutBE32(out + L::kSaved, h.saved);
    PutBE32(out + L::kReserved, h.reserved);
}

// Fields are read as they stand, with nothing checked, so a length or size that disagrees with the
// bytes received is left to the caller to judge.
ZEPH10RequestFrameHeader ZEPH10FrameHeader_GetRequest(const uint8_t in[ZEPH10API_REQUEST_HEADER_SIZE]) {
    using L = ZEPH10RequestFrameLayout;
    ZEPH10RequestFrameHeader h;
    h.length = GetBE32(in + L::kLength);
    h.function = in[L::kFunction];
    h.padCount = in[L::kPadCount];
    h.protocolVersion = in[L::kProtocolVersion];
    h.level = in[L::kLevel];
    h.flags = GetBE32(in + L::kFlags);
    h.optionArgument = GetBE32(in + L::kOptionArgument);
    h.size = GetBE32(in + L::kSize);
    h.saved = GetBE32(in + L::kSaved);
    h.reserved = GetBE32(in + L::kReserved);
    return h;
}

// The reply header has one-byte fields for return code, feedback, pad count and level at offsets 4
// to 7, followed by ten 32-bit big-endian fields from offset 8 to 43.
void ZEPH10FrameHeader_PutReply(const ZEPH10ReplyFrameHeader& h, uint8_t out[ZEPH10API_REPLY_HEADER_SIZE]) {
    using L = ZEPH10ReplyFrameLayout;
    PutBE32(out + L::kLength, h.length);
    out[L::kReturnCode] = h.returnCode;
    out[L::kFeedback] = h.feedback;
    out[L::kPadCount] = h.padCount;
    out[L::kLevel] = h.level;
    PutBE32(out + L::kMilliseconds, h.milliseconds);
    PutBE32(out + L::kRecordSize, h.recordSize);
    PutBE32(out + L::kAvailable, h.available);
    PutBE32(out + L::kReturned, h.returned);
    PutBE32(out + L::kExcluded, h.excluded);
    PutBE32(out + L::kReserved, h.reserved);
    PutBE32(out + L::kPayloadSize, h.payloadSize);
    PutBE32(out + L::kSaved, h.saved);
    PutBE32(out + L::kReserved2, h.reserved2);
}

// The return code and level are returned raw; classing the code is left to the code tables.
ZEPH10ReplyFrameHeader ZEPH10FrameHeader_GetReply(const uint8_t in[ZEPH10API_REPLY_HEADER_SIZE]) {
    using L = ZEPH10ReplyFrameLayout;
    ZEPH10ReplyFrameHeader h;
    h.length = GetBE32(in + L::kLength);
    h.returnCode = in[L::kReturnCode];
    h.feedback = in[L::kFeedback];
    h.padCount = in[L::kPadCount];
    h.level = in[L::kLevel];
    h.milliseconds = GetBE32(in + L::kMilliseconds);
    h.recordSize = GetBE32(in + L::kRecordSize);
    h.available = GetBE32(in + L::kAvailable);
    h.returned = GetBE32(in + L::kReturned);
    h.excluded = GetBE32(in + L::kExcluded);
    h.reserved = GetBE32(in + L::kReserved);
    h.payloadSize = GetBE32(in + L::kPayloadSize);
    h.saved = GetBE32(in + L::kSaved);
    h.reserved2 = GetBE32(in + L::kReserved2);
    return h;
}

// Only the first four bytes are read, and both headers keep the length there, so this works before
// the caller has decided whether the frame is a request or a reply.
uint32_t ZEPH10FrameHeader_GetLength(const uint8_t in[4]) { return GetBE32(in); }

void ZEPH10FrameHeader_SetLength(uint8_t out[4], uint32_t length) { PutBE32(out, length); }
