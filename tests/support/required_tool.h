// Tools from outside the project that a test needs (a KDC, a web server, systemd-analyze): a test
// skips when one is missing on a developer's machine, but under CI (CI=true, as CI services set
// it) the package lists have installed it, so a missing tool fails the test instead of leaving a
// green run that checked nothing.
#pragma once
#include <gtest/gtest.h>

#include <string>

namespace testsupport {

// True when the environment says the tests run under CI (CI=true, as CI services set it).
bool underCI();

// Full path of a program found in PATH or in the usual system directories (sbin included, which
// a non-root PATH may lack); empty when it is not installed.
std::string findTool(const std::string& name);

}  // namespace testsupport

// Ends the current test (or SetUp) as skipped with `reason`, or as failed under CI. `reason`
// says what is missing and which package brings it.
#define SPOOLMARK_SKIP_UNLESS_CI(reason)                                                          \
    do {                                                                                          \
        if (testsupport::underCI()) {                                                             \
            GTEST_FAIL() << (reason) << " (CI=true: the package lists should have installed it)"; \
        } else {                                                                                  \
            GTEST_SKIP() << (reason);                                                             \
        }                                                                                         \
    } while (0)

// Skips (or under CI fails) the current test when the program `tool` is not installed.
#define SPOOLMARK_REQUIRE_TOOL(tool, package)                                                     \
    do {                                                                                          \
        if (testsupport::findTool(tool).empty())                                                  \
            SPOOLMARK_SKIP_UNLESS_CI(std::string(tool) + " is not installed (package " + (package) + ")"); \
    } while (0)
