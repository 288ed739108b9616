// The journals a program run leaves (one JSON line per change it made), read as an operator's
// tools would read them, and the catalogue compared before and after a run was taken back.
#pragma once
#include <string>
#include <vector>

#include "support/e2e.h"

namespace testsupport {

// The journal files in `dir` (full paths, sorted by name: by start time).
std::vector<std::string> journalFiles(const std::string& dir);
// The journal a run named in its log ("Journal written to PATH"); empty when none.
std::string journalOfRun(const RunResult& run);

// One line of a journal as python3's json module reads it (json.loads of each line, the members
// re-dumped with sorted keys): empty, with *error set, when python cannot read a line.
std::vector<Json> readJournal(const std::string& path, std::string* error);

// The differences between the catalogue the emulator started from and the one it saved, in the
// fields the programs write: every volume of `original` must be saved as it was (every field);
// attributes must be as they were, where an attribute saved empty reads as one the volume does
// not have (no request removes an attribute). Volumes the saved catalogue has in addition are
// returned in `added` ("CUSTOMER.MEDIA.VOLUME").
std::vector<std::string> catalogueDifferences(const cJSON* original, const cJSON* saved,
                                              std::vector<std::string>* added);

// Changes one volume by hand, as an operator at the server would: a session of its own reads the
// volume, sets its target repository and writes it back. False when that failed.
bool setTargetByHand(const E2EServer& server, const std::string& customer, const std::string& media,
                     const std::string& volume, const std::string& repository);

}  // namespace testsupport
