// The console behind standard error: colours as ANSI sequences, direct writes and the bell.
#pragma once
#include <string>

// True when standard error is a terminal.
bool OBQConsole_IsTerminal();
// Sets the text colour of a console attribute (4 red, 8 grey, 2 green, 1 blue) on standard error.
void OBQConsole_SetColour(int attribute);
// Restores the terminal's default colour.
void OBQConsole_RestoreColour();
// Writes bytes to standard error directly (no stdio buffering).
void OBQConsole_Write(const std::string& bytes);
// The audible signal for errors and warnings.
void OBQConsole_Beep();
