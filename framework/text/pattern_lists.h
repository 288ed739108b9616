// The per-user store of named pattern lists behind "*REG:" patterns: a libconfig file whose group
// "lists" holds one string per list name. Its path is $ZEPHREGLISTFILE, else
// $XDG_CONFIG_HOME/spoolmark/lists.cfg, else ~/.config/spoolmark/lists.cfg.
#pragma once
#include <string>

// The path of the store that would be read now.
std::string ZEPH10PatternLists_Path();
// The value of the named list (names compared without regard to case); 0 when the store, the
// name or a string value for it is missing, or the store cannot be read.
int ZEPH10PatternLists_Lookup(const std::string& name, std::string* value);
