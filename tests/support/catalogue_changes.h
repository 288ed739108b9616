// What a program changed on the server: the emulator's saved catalogue compared with the
// catalogue it started from, against a declarative list of the changes a test expects.
//
// expected-volumes, one volume a line:  CUSTOMER MEDIA VOLUME key=value ...
//   The saved volume must equal the original with these keys replaced (a volume the original
//   does not have must exist and carry the given values). "flags" compares the letters as a set.
//   Every volume not listed must be saved exactly as it was.
// expected-attributes, one attribute a line:  CUSTOMER MEDIA VOLUME NUMBER value text to the end
//   The saved attributes must equal the original ones with these added or replaced.
#pragma once
#include <string>
#include <vector>

#include "support/e2e.h"

namespace testsupport {

// Returns once the emulator is in its accept loop (an empty connection it has accepted and closed
// again), so that a stop request that follows ends it cleanly with its catalogue saved even when
// no program ever connected. False when that did not happen within a few seconds.
bool WaitUntilServing(const E2EServer& server);

// The catalogue file as the emulator saves it without any request (every field written out), so
// that it can be compared with a saved catalogue. Kept per path for the life of the process.
const cJSON* CanonicalCatalogue(const std::string& path);

// The differences found (empty when the saved catalogue holds exactly the expected changes).
// Missing expectation files mean "nothing changed".
std::vector<std::string> CatalogueChanges(const cJSON* original, const cJSON* saved,
                                          const std::string& expectedVolumesPath,
                                          const std::string& expectedAttributesPath);

}  // namespace testsupport
