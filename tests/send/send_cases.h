// What the Send tests share: the catalogue of the send cases and the requests the default run
// makes before its first mark.
#pragma once
#include <string>
#include <vector>

#include "support/support.h"

namespace sendtest {

// The emulator's catalogue of the send cases (tests/send/cases).
inline std::string Catalogue() { return testsupport::sourcePath("tests/send/cases/catalogue.json"); }

// The walk of the default run up to the first mark: ACME.LTO4 is listed and its lookups made.
inline const std::vector<std::string> kFirstMediaListed = {
    "Logon",       "ID-Server",       "List-Customer",     "List-Media",
    "List-Volume", "List-Repository", "Get-AttributeType", "List-Attributes"};

}  // namespace sendtest
