// The point at which a program may rely on what it wrote to a result file: everything handed to
// the stream has been accepted by the system (flushed without error) and, for a regular file,
// written through to the disk (fsync). Standard output redirected to a full disk, a file-size
// limit or a closed pipe shows here, not at the formatted writes before it.
#pragma once
#include <cstdio>
#include <string_view>

// Hands the whole text to the stream; 0 when the stream refuses it, with errno holding the reason
// (taken at the failing write: a later flush no longer knows it).
int OBQOutput_Write(FILE* stream, std::string_view text);

// 1 when the stream is written and flushed without error (and fsync'd when it is a regular file);
// 0 otherwise, with errno holding the system's reason.
int OBQOutput_Commit(FILE* stream);
