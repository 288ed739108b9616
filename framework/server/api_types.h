// The request header callers fill and the reply record they get back from the server session.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "server/code_tables.h"  // the return codes, those the client produces itself among them

// Sizes of the frame headers on the wire.
constexpr size_t ZEPH10API_REQUEST_HEADER_SIZE = 28;
constexpr size_t ZEPH10API_REPLY_HEADER_SIZE = 44;
// Payloads of at most this many bytes are never compressed.
constexpr size_t ZEPH10API_COMPRESS_THRESHOLD = 64;
// Encryption works on units of this many bytes; payloads are zero-padded to a whole unit.
constexpr size_t ZEPH10API_CIPHER_UNIT = 32;
// The largest reply payload the client accepts (on the wire and after decompression). A reply
// announcing more is answered with return code 15 rather than an attempt to allocate it: no
// catalogue list comes near this size, and a corrupt or hostile length must not exhaust memory.
constexpr uint64_t ZEPH10API_MAX_PAYLOAD = uint64_t(1) << 30;
// The protocol version every request carries.
constexpr uint8_t ZEPH10API_PROTOCOL_VERSION = 100;
// The level ZEPH10API_Request puts into every request; replies above it are encrypted.
constexpr uint8_t ZEPH10API_REQUEST_LEVEL = 3;

// Request header flags the transport adds.
enum : uint32_t {
    ZEPH10API_REQFLAG_ALWAYS1 = 0x2000,
    ZEPH10API_REQFLAG_ALWAYS2 = 0x4000,
    ZEPH10API_REQFLAG_ENCRYPTED = 0x8000,
};

// A request header's fields in host order.
struct ZEPH10RequestFrameHeader {
    uint32_t length = 0;           // replaced on the wire by the frame length
    uint8_t function = 0;          // function code
    uint8_t padCount = 0;          // pad bytes added by encryption (transport)
    uint8_t protocolVersion = 0;   // 100 (transport)
    uint8_t level = 0;             // 3 (ZEPH10API_Request)
    uint32_t flags = 0;            // caller's bits; the transport adds its own
    uint32_t optionArgument = 0;   // meaning depends on the function
    uint32_t size = 0;             // payload bytes
    uint32_t saved = 0;            // compression saving (transport)
    uint32_t reserved = 0;
};

// A reply header's fields in host order.
struct ZEPH10ReplyFrameHeader {
    uint32_t length = 0;
    uint8_t returnCode = 0;
    uint8_t feedback = 0;
    uint8_t padCount = 0;
    uint8_t level = 0;
    uint32_t milliseconds = 0;
    uint32_t recordSize = 0;
    uint32_t available = 0;
    uint32_t returned = 0;
    uint32_t excluded = 0;
    uint32_t reserved = 0;
    uint32_t payloadSize = 0;
    uint32_t saved = 0;
    uint32_t reserved2 = 0;
};

// A request: the caller clears it, sets function, flags, option argument, size and payload.
// The payload is never changed, and after the exchange the header holds what the caller put in.
struct ZEPH10APIRequest : ZEPH10RequestFrameHeader {
    const uint8_t* payload = nullptr;  // size bytes, or none when size is 0
};

// A reply: the reply header in host byte order, then the plain payload (decrypted and
// decompressed). payloadSize always equals payload.size().
struct ZEPH10APIReply : ZEPH10ReplyFrameHeader {
    std::vector<uint8_t> payload;

    const uint8_t* data() const { return payload.empty() ? nullptr : payload.data(); }
};

// Replies belong to the caller; releasing the pointer frees header and payload together.
using ZEPH10APIReplyPtr = std::unique_ptr<ZEPH10APIReply>;
