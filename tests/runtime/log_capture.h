// A control record for the utility tests whose message lines go to a temporary file, read back
// without their time stamps ("ZBT001N text").
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/program.h"
#include "support/log_capture.h"
#include "support/support.h"

namespace utiltest {

// The captured message log (support/log_capture.h).
using LogCapture = testsupport::LogCapture;

}  // namespace utiltest
