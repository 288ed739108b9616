// A pre- or post-run command that a secret was substituted into: the command line of a process is
// visible to every user of the machine (ps, /proc/PID/cmdline), its environment only to its owner.
// Each secret value in the command is replaced by a reference to an environment variable that
// holds it, quoted for where it stands, and the variable is handed to the command's environment:
// the shell expands it to the same word, and the value never stands on a command line.
#pragma once
#include <string>
#include <vector>

#include "definitions/secret_mask.h"
#include "definitions/variables.h"

struct OBQSecretCommand {
    std::string command;                   // what the shell is given
    std::vector<std::string> environment;  // "NAME=value" entries to add to the command's environment
};

// The command with the values of `values` that are secrets (their variable's name says so, or
// `secrets` holds the value) taken out to environment variables named after their variables
// (ZEPHSECRET_<n> when a name is not one the shell takes).
OBQSecretCommand OBQSecretCommand_Make(const std::string& command, const std::vector<OBQSubstitution>& values,
                                       const OBQSecretValues& secrets);
