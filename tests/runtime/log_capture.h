// A control record for the utility tests whose message lines go to a temporary file, read back
// without their time stamps ("ZBT001N text"), and a command line parsed with such a record.
#pragma once
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "runtime/options.h"
#include "runtime/program.h"
#include "support/log_capture.h"
#include "support/support.h"

namespace utiltest {

// The captured message log (support/log_capture.h).
using LogCapture = testsupport::LogCapture;

// Parses "prog ARGUMENTS..." through an option table, with what it logs captured.
struct CommandLine : LogCapture {
    std::vector<std::string> args;
    std::vector<char*> argv;
    void parse(std::vector<OBQOption> table, std::vector<std::string> arguments) {
        args = std::move(arguments);
        args.insert(args.begin(), "prog");
        for (auto& a : args) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        program.options = std::move(table);
        program.argc = int(args.size());
        program.argv = argv.data();
        program.ParseOptions();
    }
    // The parsed row of a letter (the rows are sorted by then).
    const OBQOption& row(char letter) const {
        for (const OBQOption& r : program.options)
            if (r.letter == letter) return r;
        static const OBQOption none;
        return none;
    }
};

}  // namespace utiltest
