// The first input file of the run that could be opened but not read (a directory, an I/O error),
// where the code that read it cannot end the run itself: a pattern list file ("*LIST:") is read
// in the middle of a match, which can only answer "no match". The failure is kept for the run;
// the walks stop at their next step, and the run ends with return code 1 and the system's text.
#pragma once
#include <string>

// Keeps the first failure: what was read ("pattern list file"), its path and the errno.
void OBQReadFailure_Record(const char* what, const std::string& path, int error);
// True once a failure was recorded.
bool OBQReadFailure_Happened();
// "Failed to read the <what> <path>: <strerror>" of the first failure, or "" when none.
std::string OBQReadFailure_Text();
