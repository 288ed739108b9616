// Shared set-up of the definition and import tests: a control record whose messages are kept
// (without their time stamps) and a temporary directory for definition and input files.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/program.h"
#include "support/support.h"

namespace deftest {

class MessageLog {
public:
    MessageLog() : file_(tmpfile()) {
        program.output = file_;
        program.flags |= OBQPROG_NOTCONSOLE | OBQPROG_NOCOLOR;
        program.prefix = "ZBT";
    }
    ~MessageLog() {
        program.output = stderr;
        fclose(file_);
    }
    MessageLog(const MessageLog&) = delete;
    MessageLog& operator=(const MessageLog&) = delete;

    // Each line as "E text" (severity letter, a space, the text).
    std::vector<std::string> Lines() {
        const std::string all = testsupport::streamText(file_);
        std::vector<std::string> out;
        for (const std::string& line : testsupport::lines(all)) {
            // "ZBT000E-12:34:56 text"
            const size_t dash = line.find('-');
            if (dash == std::string::npos || dash < 1 || line.size() < dash + 10) continue;
            out.push_back(line.substr(dash - 1, 1) + " " + line.substr(dash + 10));
        }
        return out;
    }
    bool Has(const std::string& line) {
        const auto all = Lines();
        return std::find(all.begin(), all.end(), line) != all.end();
    }
    std::string All() {
        std::string text;
        for (const std::string& line : Lines()) text += line + "\n";
        return text;
    }

    OBQProgram program;

private:
    FILE* file_;
};

}  // namespace deftest
