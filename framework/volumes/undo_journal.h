// Taking a run back: the changes a run's journal (server/change_journal.h) lists are undone in
// reverse order. For each, the volume is read; when the fields the run changed still hold what
// the run left, they get their before-image back (the volume's other fields, and its fields the
// run did not change, stay as they are now); when they hold the before-image already, nothing is
// sent; when any holds a third value, someone changed the volume since: it is left alone and
// reported as a conflict. A volume the run added stays (no request removes a volume) and is
// named for the operator. The undo's own writes are journalled like any run's, so an undo can be
// undone; with a preview nothing is sent and the journal is a preview's.
#pragma once
#include <string>

#include "server/program_session.h"

struct ZEPH10APIControl;
class OBQProgram;

// What an undo did.
struct ZEPH10UndoCounts {
    unsigned restored = 0;  // volumes (attributes) whose before-image was written back
    unsigned already = 0;   // already as before the run
    unsigned conflicts = 0; // changed since the run (or with no before-image): left alone
    unsigned added = 0;     // added by the run: left in place
    unsigned notApplied = 0;  // changes the server had refused: nothing to take back
};

// Undoes the journal at `path` through the session (logged on as the program `programName`,
// whose journals alone it takes back), writing the report of every change to the report output.
// Returns 0, 2 when some volumes were in conflict, 1 on a failure (a journal that cannot be read
// or is not one of this program's runs, a session that failed, a report that could not be
// written); a journal that cannot be read changes nothing.
int ZEPH10Undo_Run(ZEPH10APIControl& api, OBQProgram& program, const char* programName, const std::string& path,
                   bool preview, ZEPH10UndoCounts* counts = nullptr);

// The whole work of "PROGRAM --undo JOURNAL" (-N: preview): logon, undo, close.
OBQRunEnd ZEPH10Undo_Program(ZEPH10ProgramSession& session, const std::string& path, bool preview);
