// The frame headers as they travel: a 28-byte request header and a 44-byte reply
// header, every 32-bit field big-endian. The client (api_exchange.cpp) and the emulator (sim/)
// both write and read frame headers through these functions only; the offsets are given once,
// below.
#pragma once
#include <cstddef>
#include <cstdint>

#include "server/api_types.h"

// Offsets in the request header.
struct ZEPH10RequestFrameLayout {
    static constexpr size_t kLength = 0;  // frame length: header + payload as sent + pad
    static constexpr size_t kFunction = 4;
    static constexpr size_t kPadCount = 5;
    static constexpr size_t kProtocolVersion = 6;
    static constexpr size_t kLevel = 7;
    static constexpr size_t kFlags = 8;
    static constexpr size_t kOptionArgument = 12;
    static constexpr size_t kSize = 16;   // payload as sent (compressed, without the pad)
    static constexpr size_t kSaved = 20;  // 0 = not compressed
    static constexpr size_t kReserved = 24;
    static constexpr size_t kHeaderSize = ZEPH10API_REQUEST_HEADER_SIZE;
};

// Offsets in the reply header.
struct ZEPH10ReplyFrameLayout {
    static constexpr size_t kLength = 0;  // frame length: header + payload as sent + pad
    static constexpr size_t kReturnCode = 4;
    static constexpr size_t kFeedback = 5;
    static constexpr size_t kPadCount = 6;
    static constexpr size_t kLevel = 7;  // above 3: the payload is encrypted
    static constexpr size_t kMilliseconds = 8;
    static constexpr size_t kRecordSize = 12;
    static constexpr size_t kAvailable = 16;
    static constexpr size_t kReturned = 20;
    static constexpr size_t kExcluded = 24;
    static constexpr size_t kReserved = 28;
    static constexpr size_t kPayloadSize = 32;  // as sent (compressed, without the pad)
    static constexpr size_t kSaved = 36;        // 0 = not compressed
    static constexpr size_t kReserved2 = 40;
    static constexpr size_t kHeaderSize = ZEPH10API_REPLY_HEADER_SIZE;
};

void ZEPH10FrameHeader_PutRequest(const ZEPH10RequestFrameHeader& header, uint8_t out[ZEPH10API_REQUEST_HEADER_SIZE]);
ZEPH10RequestFrameHeader ZEPH10FrameHeader_GetRequest(const uint8_t in[ZEPH10API_REQUEST_HEADER_SIZE]);
void ZEPH10FrameHeader_PutReply(const ZEPH10ReplyFrameHeader& header, uint8_t out[ZEPH10API_REPLY_HEADER_SIZE]);
ZEPH10ReplyFrameHeader ZEPH10FrameHeader_GetReply(const uint8_t in[ZEPH10API_REPLY_HEADER_SIZE]);

// The frame length field, first in both headers.
uint32_t ZEPH10FrameHeader_GetLength(const uint8_t in[4]);
void ZEPH10FrameHeader_SetLength(uint8_t out[4], uint32_t length);
