#include "server/payload_compressor.h"

ZEPH10PayloadCompressor::~ZEPH10PayloadCompressor() {
    if (ready_) deflateEnd(&stream_);
}

size_t ZEPH10PayloadCompressor::Compress(const uint8_t* data, size_t size, uint8_t* out) {
    if (size == 0 || size > UINT32_MAX) return 0;
    // compress2's parameters but the level: a 32 KiB window, memory level 8, the default strategy.
    // A reset stream is the same as a new one, so at level 9 the output is byte for byte
    // compress2's. (At lower memory levels deflate closes a block, with its Huffman trees, each
    // time its small literal buffer fills, which made compressing four to five times slower.)
    if (!ready_) {
        ready_ = deflateInit2(&stream_, level_, Z_DEFLATED, MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
        if (!ready_) return 0;
    } else if (deflateReset(&stream_) != Z_OK) {
        deflateEnd(&stream_);
        ready_ = false;
        return 0;
    }
    stream_.next_in = const_cast<Bytef*>(data);
    stream_.avail_in = static_cast<uInt>(size);
    stream_.next_out = out;
    stream_.avail_out = static_cast<uInt>(size);
    // All input and all room in one call: the stream ends here or the result does not fit.
    if (deflate(&stream_, Z_FINISH) != Z_STREAM_END) return 0;
    return static_cast<size_t>(stream_.total_out);
}
