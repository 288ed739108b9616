// The work of the Reconcile program: every record of an Iron Mountain inventory becomes a line of
// a Spoolmark scan file, resolved through the server to customer.media.volume where it can be.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/map_file.h"

struct ZEPH10APIControl;

// The program's name as the scan file's header gives it.
constexpr const char* ZEPH10IRM_RECONCILE_NAME = "ZEPH10IRM_Reconcile";

// Reads the inventory from input and writes the scan file to output: header, one or more lines
// per listed record, footer. The first `skip` records are passed over (they still count in the
// footer). Messages go to the session's log. Returns true when the scan file is complete and
// written through; false, after its message, when the input could not be read, the output could
// not be written or the session with the server failed: the file then has no footer.
bool ZEPH10IRMReconcile_Process(unsigned skip, bool usDates, ZEPH10APIControl& api, const OBQMap& customerMap,
                                    const std::string& inclusion, FILE* input = stdin, FILE* output = stdout);

// The same on several sessions at once (the first loads the customer list): the records are
// resolved in parallel and their lines written in input order; the file is byte for byte the one
// a single session writes. A session that fails stops the others from starting a record, and the
// run ends as a single session's would at that record.
bool ZEPH10IRMReconcile_Process(unsigned skip, bool usDates, const std::vector<ZEPH10APIControl*>& sessions,
                                const OBQMap& customerMap, const std::string& inclusion, FILE* input = stdin,
                                FILE* output = stdout);

// The identity of a scan-file line: customer.media.volume, or the bare volume-id when both
// customer-id and media-id are empty or ZEPHUNQUALIFIEDVOLUME is set.
std::string ZEPH10IRMReconcile_Identity(const std::string& customerId, const std::string& mediaId,
                                        const std::string& volumeId);
