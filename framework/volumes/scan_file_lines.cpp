#include "volumes/scan_file_lines.h"

int ZEPH10ScanFileLines::Byte() {
    if (pendingCount_ > 0) {
        int b = pending_[0];
        pending_[0] = pending_[1];
        --pendingCount_;
        return b;
    }
    return std::fgetc(stream_);
}

bool ZEPH10ScanFileLines::Next(std::string& line) {
    line.clear();
    if (!started_) {
        started_ = true;
        int a = std::fgetc(stream_), b = a == EOF ? EOF : std::fgetc(stream_);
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
        return true;
    }
    bool ended = false;  // a character with a zero low byte ends what is taken of the line
    for (;;) {
        int first = Byte();
        if (first == EOF) return !line.empty() || ended;
        int second = Byte();
        if (second == EOF) second = 0;
        int low = wide_ == 1 ? first : second;
        int high = wide_ == 1 ? second : first;
        if (low == '\n' && high == 0) return true;
        if (low == 0) ended = true;
        if (!ended && line.size() < kMaxLine) line += static_cast<char>(low);
    }
}
