// A control record whose message lines go to a temporary file, for tests that check what was
// logged. It becomes the process's current record while it lives.
#pragma once
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/program.h"
#include "support/support.h"

namespace testsupport {

class LogCapture {
public:
    LogCapture() : file_(std::tmpfile()) {
        program.output = file_;
        program.flags |= OBQPROG_NOTCONSOLE | OBQPROG_NOCOLOR;
        program.prefix = "ZBT";
        OBQProgram_SetCurrent(&program);
    }
    ~LogCapture() {
        OBQProgram_SetCurrent(nullptr);
        program.output = stderr;
        std::fclose(file_);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Everything written so far, byte for byte.
    std::string raw() { return testsupport::streamText(file_); }
    // The lines as "ZBT000N text": prefix, number and letter, a space and the text (no time).
    std::vector<std::string> lines() {
        std::vector<std::string> out;
        for (const std::string& line : testsupport::lines(raw())) {
            const size_t dash = line.find('-');
            const size_t space = line.find(' ', dash);
            out.push_back(dash == std::string::npos || space == std::string::npos
                              ? line
                              : line.substr(0, dash) + line.substr(space));
        }
        return out;
    }
    std::string text() {
        std::string all;
        for (const std::string& l : lines()) all += l + "\n";
        return all;
    }
    size_t count(const std::string& wanted) {
        std::vector<std::string> all = lines();
        return static_cast<size_t>(std::count(all.begin(), all.end(), wanted));
    }
    bool has(const std::string& wanted) { return count(wanted) > 0; }
    // Forgets what was logged so far.
    void clear() {
        std::fclose(file_);
        file_ = std::tmpfile();
        program.output = file_;
    }

    OBQProgram program;

private:
    FILE* file_;
};

}  // namespace testsupport
