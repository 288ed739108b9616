// A text of the catalogue written into the message log: a line feed in it would end the line and
// let the rest pass for a message line of its own (a forged error a log watcher acts on), and an
// escape sequence would reach the operator's terminal. The log shows them escaped.
#include <gtest/gtest.h>

#include <string>

#include "support/e2e.h"

using namespace testsupport;

namespace {

std::string Catalogue(const std::string& customerDescription) {
    return R"({
  "users": [ { "user_id": "batch", "password": "spoolmark" } ],
  "customers": [ { "customer_id": "ACME", "description": ")" + customerDescription + R"(", "account": 70000 } ],
  "media": [ { "customer_id": "ACME", "media_id": "LTO4", "description": "LTO-4 cartridges" } ],
  "repositories": [
    { "customer_id": "ACME", "media_id": "LTO4", "repository_id": "LIB", "name": "Tape library", "flags": 128 },
    { "customer_id": "ACME", "media_id": "LTO4", "repository_id": "VLT", "name": "Iron Mountain vault", "flags": 192 }
  ],
  "volumes": [
    { "customer_id": "ACME", "media_id": "LTO4", "volume_id": "DIST01", "flags": "M",
      "current_repository": "LIB", "current_slot": 3, "target_repository": "VLT", "target_slot": 17 }
  ]
})";
}

// The log of a Send run against a catalogue whose customer has that description (JSON text).
RunResult SendWith(const std::string& description) {
    TempDir dir;
    writeFile(dir.file("catalogue.json"), Catalogue(description));
    E2EServer server(dir.file("catalogue.json"));
    if (!server.ok()) return RunResult{};
    return server.runProgram("ZEPH10IRM_Send", {"-N"});
}

TEST(LogInjection, CustomerDescriptionCannotForgeALogLine) {
    const RunResult plain = SendWith("Acme");
    ASSERT_EQ(0, plain.exitCode) << plain.err;
    const RunResult hostile = SendWith("Acme\\nZBT000E-00:00:01 Forged line\\u001b[8m");
    ASSERT_EQ(0, hostile.exitCode) << hostile.err;
    EXPECT_EQ(lines(plain.err).size(), lines(hostile.err).size()) << hostile.err;
    EXPECT_FALSE(logHasControlCharacter(hostile.err)) << hostile.err;
    EXPECT_EQ(std::string::npos, hostile.err.find("\nZBT000E-00:00:01 Forged")) << hostile.err;
    EXPECT_NE(std::string::npos, hostile.err.find("Processing Customer: ACME-Acme\\nZBT000E-00:00:01 Forged line\\x1b[8m"))
        << hostile.err;
}

}  // namespace
