#include "volumes/scan_file_lines.h"

#include <cerrno>

namespace {
// A read that fails is not the end of the input: the failure is kept, with the system's reason.
int ReadByte(FILE* stream, int& readError) {
    errno = 0;
    const int c = std::fgetc(stream);
    if (c == EOF && std::ferror(stream) && !readError) readError = errno ? errno : EIO;
    return c;
}
}  // namespace

int ZEPH10ScanFileLines::Byte() {
    if (pendingCount_ > 0) {
        int b = pending_[0];
        pending_[0] = pending_[1];
        --pendingCount_;
        return b;
    }
    return ReadByte(stream_, readError_);
}

bool ZEPH10ScanFileLines::Next(std::string& line) {
    line.clear();
    if (!started_) {
        started_ = true;
        int a = ReadByte(stream_, readError_), b = a == EOF ? EOF : ReadByte(stream_, readError_);
        if (a == 0xFF && b == 0xFE) wide_ = 1;
        else if (a == 0xFE && b == 0xFF) wide_ = 2;
        else {
            if (a != EOF) pending_[pendingCount_++] = a;
            if (b != EOF) pending_[pendingCount_++] = b;
        }
    }
    if (!wide_) {
        int c = Byte();
        if (c == EOF) return false;
        for (; c != EOF && c != '\n'; c = Byte())
            if (line.size() < kMaxLine) line += static_cast<char>(c);
        return !readError_;  // a line the failure cut short is not a line
    }
    bool ended = false;  // a character with a zero low byte ends what is taken of the line
    for (;;) {
        int first = Byte();
        if (first == EOF) return !readError_ && (!line.empty() || ended);
        int second = Byte();
        if (second == EOF) {
            if (readError_) return false;
            second = 0;
        }
        int low = wide_ == 1 ? first : second;
        int high = wide_ == 1 ? second : first;
        if (low == '\n' && high == 0) return true;
        if (low == 0) ended = true;
        if (!ended && line.size() < kMaxLine) line += static_cast<char>(low);
    }
}
