// The compressor of request payloads: zlib format at the strongest level, the same bytes that
// compress2 at level 9 produces. One stream serves the whole session, so its tables (several
// hundred kilobytes at that level) are set up once instead of for every request.
#pragma once
#include <zlib.h>

#include <cstdint>
#include <vector>

class ZEPH10PayloadCompressor {
public:
    ZEPH10PayloadCompressor() = default;
    ~ZEPH10PayloadCompressor();
    ZEPH10PayloadCompressor(const ZEPH10PayloadCompressor&) = delete;
    ZEPH10PayloadCompressor& operator=(const ZEPH10PayloadCompressor&) = delete;

    // Compresses `size` bytes into `out`, which must hold `size` bytes; returns the compressed
    // size, or 0 when compression failed or the result does not fit in `size` bytes.
    size_t Compress(const uint8_t* data, size_t size, uint8_t* out);

private:
    z_stream stream_{};
    bool ready_ = false;
};

// Inflates a zlib-format payload into `out`, which grows with what the stream yields rather than
// being set aside at once for an announced size. False (and `out` emptied) when the stream is
// damaged or incomplete, or would yield more than `limit` bytes: a few kilobytes of deflated zeros
// can announce a gigabyte, so the limit is what the receiver can use, not what the sender says.
bool ZEPH10Payload_Inflate(const uint8_t* data, size_t size, size_t limit, std::vector<uint8_t>& out);
