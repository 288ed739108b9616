// A file the programs create by name (reports, the export file, the emulator's saved catalogue
// and request log) is written to a new temporary file in the same directory and renamed over the
// name, so that nothing planted under the name is written through: a symbolic link is replaced,
// not followed, and a hard link's other names keep their contents. A name that exists as anything
// but a regular file (a symbolic link, a FIFO, a directory, a socket, a block device) is refused.
// A character device the operator names (/dev/null) is written directly: it holds nothing that a
// rename could keep, and it cannot be planted without the rights to write to it anyway.
// The temporary files still open are removed when the run is interrupted.
#pragma once
#include <sys/types.h>

#include <cstdio>
#include <string>
#include <string_view>

class OBQReplaceFile {
public:
    OBQReplaceFile() = default;
    ~OBQReplaceFile() { Abandon(); }
    OBQReplaceFile(const OBQReplaceFile&) = delete;
    OBQReplaceFile& operator=(const OBQReplaceFile&) = delete;

    // Opens the temporary file for `path` (mode from the umask, or 0600 for a file that holds
    // secrets). False with reason() when the name is refused or no temporary file can be made.
    bool Open(const std::string& path, bool ownerOnly = false);
    // Opens the temporary file and renames it over the name at once, for a file that is written
    // while others read it (a log): the name then leads to the new file from the start.
    bool OpenInPlace(const std::string& path, bool ownerOnly = false);
    FILE* stream() const { return stream_; }
    // Flushes, syncs and closes the file and renames it over the name. False with reason() when
    // any step failed; the temporary file is then removed.
    bool Commit();
    // Closes without renaming and removes the temporary file (safe to call more than once).
    void Abandon();
    // The reason of the last failure: the system's text, or why the name was refused.
    const std::string& reason() const { return reason_; }
    const std::string& temporaryPath() const { return temporary_; }

private:
    bool Fail(const std::string& why);

    FILE* stream_ = nullptr;
    std::string path_;
    std::string temporary_;  // empty when writing directly into a device
    std::string reason_;
};

// Why `path` may not be written (the name exists as something other than a regular file or a
// character device: "a symbolic link is in its place; not followed", "Is a directory", ...);
// empty when it may.
std::string OBQReplaceFile_Refusal(const std::string& path);

// Writes the bytes as the whole new contents of `path`. False with *reason set when it failed.
bool OBQReplaceFile_Write(const std::string& path, std::string_view bytes, bool ownerOnly, std::string* reason);

// Creates a new temporary file from `name`, a pattern ending in XXXXXX that is completed in place:
// created new (never through a link), closed on exec, and kept for the interrupt handler to
// remove. `ownerOnly` leaves it 0600; otherwise it gets the mode a newly created file would have.
// The open descriptor, or -1 with errno.
int OBQTemporary_Create(std::string& name, bool ownerOnly);

// Keeps a temporary file of the run to be removed should the run be interrupted; Forget when it
// has been renamed or removed. The interrupt handler removes what is kept.
void OBQTemporary_Keep(const std::string& path);
void OBQTemporary_Forget(const std::string& path);
void OBQTemporary_RemoveAll();
