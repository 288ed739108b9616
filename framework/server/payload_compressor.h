// A payload compressor: zlib format, a 32 KiB window and memory level 8 at the level given. At the
// strongest level (the client's requests) the bytes are those compress2 at level 9 produces; the
// emulator favours speed (level 1): any zlib-format stream is what the other side inflates. One
// stream serves many payloads, so its tables (several hundred kilobytes at level 9) are set up
// once instead of for every payload.
#pragma once
#include <zlib.h>

#include <cstdint>
#include <vector>

class ZEPH10PayloadCompressor {
public:
    explicit ZEPH10PayloadCompressor(int level = Z_BEST_COMPRESSION) : level_(level) {}
    ~ZEPH10PayloadCompressor();
    ZEPH10PayloadCompressor(const ZEPH10PayloadCompressor&) = delete;
    ZEPH10PayloadCompressor& operator=(const ZEPH10PayloadCompressor&) = delete;

    // Compresses `size` bytes into `out`, which must hold `size` bytes; returns the compressed
    // size, or 0 when compression failed or the result does not fit in `size` bytes.
    size_t Compress(const uint8_t* data, size_t size, uint8_t* out);

private:
    int level_;
    z_stream stream_{};
    bool ready_ = false;
};

// Inflates a zlib-format payload into `out`, which grows with what the stream yields rather than
// being set aside at once for an announced size. False (and `out` emptied) when the stream is
// damaged or incomplete, or would yield more than `limit` bytes: a few kilobytes of deflated zeros
// can announce a gigabyte, so the limit is what the receiver can use, not what the sender says.
bool ZEPH10Payload_Inflate(const uint8_t* data, size_t size, size_t limit, std::vector<uint8_t>& out);
