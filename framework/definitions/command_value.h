// Whether a value may be pasted into a command that the shell runs. The pre- and post-commands
// of a definition take $NAME and %NAME values as plain text, and a value can come from outside:
// a file name that SETVAR2FILE found in a directory others write to, an environment variable,
// the variables file. Such a value must not change what the operator's command does, so only
// characters that mean nothing to the shell in any position, quoted or not, are let through:
// letters, digits and . _ - / + , : @ %. Everything else is refused rather than escaped, as the
// system cannot know which quotes the operator's text puts around the value:
//   - quotes, ; & | $ ` < > ( ) and newline end the operator's quoting or start a command of
//     their own; backslash escapes the character after it (a closing quote among them);
//   - * ? [ ] expand to other file names, { } to several words (bash), ~ to a home directory;
//   - # turns the rest of the command into a comment, ! negates (and ^ pipes in old shells),
//     = makes a first word an assignment;
//   - a space, a tab or any other control character splits one value into several arguments;
//   - a byte above 127: in a multibyte locale the shell may read it together with the
//     operator's closing quote as one character.
// A value that begins with "-" would be read as an option, and an empty value drops an
// argument, so both are refused as well.
#pragma once
#include <string>

// Empty when the value may go into a command; else what is wrong with it, for the message
// ("holds \"'\"", "holds a space", "holds control character 0x0A", "begins with \"-\"", ...).
std::string OBQCommandValue_Refusal(const std::string& value);
