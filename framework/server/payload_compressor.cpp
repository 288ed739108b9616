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

bool ZEPH10Payload_Inflate(const uint8_t* data, size_t size, size_t limit, std::vector<uint8_t>& out) {
    out.clear();
    if (size > UINT32_MAX) return false;
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return false;
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = static_cast<uInt>(size);
    // A first guess of four times the input, then doubling, never beyond the limit.
    const size_t kStep = size_t(64) << 10;
    size_t produced = 0;
    int result = Z_OK;
    bool over = false;
    while (result != Z_STREAM_END) {
        uint8_t probe = 0;
        if (produced == out.size()) {
            if (produced >= limit) {
                // Full at the limit: the stream may still have its end to tell, but not one byte more.
                stream.next_out = &probe;
                stream.avail_out = 1;
                result = inflate(&stream, Z_NO_FLUSH);
                if (stream.avail_out == 0) over = true;
                if (over || result != Z_STREAM_END) break;
                continue;
            }
            size_t grown = produced == 0 ? (size < kStep / 4 ? kStep : size * 4) : produced * 2;
            if (grown > limit || grown < produced) grown = limit;
            if (grown - produced > UINT32_MAX) grown = produced + UINT32_MAX;
            out.resize(grown);
        }
        stream.next_out = out.data() + produced;
        stream.avail_out = static_cast<uInt>(out.size() - produced);
        result = inflate(&stream, Z_NO_FLUSH);
        produced = out.size() - stream.avail_out;
        if (result == Z_STREAM_END) break;
        // Z_BUF_ERROR with room left means the input ended before the stream did.
        if (result != Z_OK && !(result == Z_BUF_ERROR && stream.avail_out == 0)) break;
        if (result == Z_OK && stream.avail_out != 0 && stream.avail_in == 0) {
            result = Z_BUF_ERROR;
            break;
        }
    }
    inflateEnd(&stream);
    if (over || result != Z_STREAM_END) {
        out.clear();
        return false;
    }
    out.resize(produced);
    return true;
}
