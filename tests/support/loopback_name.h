// The name of 127.0.0.1 for tests that need its reverse lookup to find one (the default target
// of single sign-on). A machine whose /etc/hosts names it is used as it is; on one that does not,
// the test process gets a private mount namespace in which /etc/hosts also holds
// "127.0.0.1 localhost", seen by the process and by every program it starts, and by nothing else
// on the machine.
#pragma once
#include <string>

namespace testsupport {

// The name the reverse lookup of 127.0.0.1 finds, after giving it one in this process's own view
// of /etc/hosts when there was none; empty (with the reason in `problem`) when neither works.
// `scratchDir` holds the replacement hosts file for as long as the process runs.
std::string nameLoopback(const std::string& scratchDir, std::string& problem);

// The name the reverse lookup of 127.0.0.1 finds now; empty when there is none.
std::string loopbackName();

}  // namespace testsupport
