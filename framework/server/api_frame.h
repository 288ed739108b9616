// The client's frame headers on the wire: 32-bit fields big-endian, written and read byte by byte.
#pragma once
#include <cstdint>

#include "server/api_types.h"

// Writes the 28-byte request header for `request` (size, pad count and saved as they will travel).
void ZEPH10Frame_PutRequestHeader(const ZEPH10APIRequest& request, uint8_t out[ZEPH10API_REQUEST_HEADER_SIZE]);
// Reads the 44-byte reply header into reply's header fields (host order); the payload is untouched.
void ZEPH10Frame_GetReplyHeader(const uint8_t in[ZEPH10API_REPLY_HEADER_SIZE], ZEPH10APIReply& reply);
// The frame length field of a reply header.
uint32_t ZEPH10Frame_GetLength(const uint8_t in[4]);
