// Where a logon's password comes from, as GetPassword looks for it: given in the logon string,
// typed at a prompt, or read from a password file (named in the logon string, found in the
// directory ZEPHPWPATH names, or the default file). Told to the operator without the password.
#pragma once
#include <string>

// The password file of `user` in the directory ZEPHPWPATH names; empty when it is not set.
std::string OBQPassword_EnvironmentPath(const std::string& user);
// The password file of `user` when neither the logon string nor ZEPHPWPATH names one.
std::string OBQPassword_DefaultPath(const std::string& user);
// "given inline in -S", "typed at the prompt", "read from the password file PATH (ZEPHPWPATH)",
// ...: where the password of `user` with this password part came from. A file named in the logon
// string is not named (the part may be a password written without its "-").
std::string OBQPassword_Source(const std::string& user, const std::string& passwordPart);
