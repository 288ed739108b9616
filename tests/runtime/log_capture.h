// A control record for the utility tests whose message lines go to a temporary file, read back
// without their time stamps ("ZBT001N text").
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/program.h"
#include "support/support.h"

namespace utiltest {

class LogCapture {
public:
    LogCapture() : file_(tmpfile()) {
        program.output = file_;
        program.flags |= OBQPROG_NOTCONSOLE | OBQPROG_NOCOLOR;
        program.prefix = "ZBT";
        OBQProgram_SetCurrent(&program);
    }
    ~LogCapture() {
        OBQProgram_SetCurrent(nullptr);
        program.output = stderr;
        fclose(file_);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The lines written so far, each as prefix, number and letter, a space and the text.
    std::vector<std::string> lines() {
        fflush(file_);
        rewind(file_);
        std::string all;
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, file_)) > 0) all.append(buffer, n);
        std::vector<std::string> out;
        for (const std::string& line : testsupport::lines(all)) {
            const size_t dash = line.find('-');
            const size_t space = line.find(' ', dash);
            out.push_back(dash == std::string::npos || space == std::string::npos
                              ? line
                              : line.substr(0, dash) + line.substr(space));
        }
        return out;
    }

    OBQProgram program;

private:
    FILE* file_;
};

}  // namespace utiltest
