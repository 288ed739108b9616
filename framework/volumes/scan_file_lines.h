// Lines of a scan file as single-byte texts. A file that starts with FF FE or FE FF is UTF-16
// (little- or big-endian); each of its characters keeps its low byte, and a character whose low
// byte is 0 ends what is taken of that line. Lines longer than 1023 characters are cut there.
#pragma once
#include <cstdio>
#include <string>

class ZEPH10ScanFileLines {
public:
    static constexpr size_t kMaxLine = 1023;

    explicit ZEPH10ScanFileLines(FILE* stream) : stream_(stream) {}

    // The next line without its line end; false at the end of the input, or when a read failed.
    bool Next(std::string& line);
    // errno of the read that failed, 0 when the input simply ended.
    int readError() const { return readError_; }
    // The input turned out to be UTF-16.
    bool unicode() const { return wide_ != 0; }

private:
    int Byte();
    FILE* stream_;
    bool started_ = false;
    int wide_ = 0;  // 0 bytes, 1 UTF-16 LE, 2 UTF-16 BE
    int pending_[2] = {-1, -1};
    int pendingCount_ = 0;
    int readError_ = 0;
};
