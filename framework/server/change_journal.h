// The journal of a run's changes to the catalogue: one JSON line for every change the run sends
// (or, in a preview, would send) through the catalogue client, with the volume's fields as read
// just before the write and as written, so that the run can be taken back (volumes/undo_journal.h).
// The file is named after the program and the run's start time, in ZEPHJOURNALDIR (else the log's
// ZEPHSTDERRDIR, else the working directory), created new with mode 0600 and never through a link.
// It is made at the logon (so that a run whose changes could not be journalled changes nothing),
// gets its name with its first line, and is removed again when the run changed nothing. Every
// line is flushed as it is written; the file is synced when the run ends. Sessions that run at
// the same time share one journal: its lines are written under a lock and never mix.
#pragma once
#include <sys/types.h>

#include <ctime>
#include <mutex>
#include <string>

#include "server/attribute_images.h"

class OBQProgram;

constexpr const char* ZEPH10_JOURNAL_DIRECTORY_VARIABLE = "ZEPHJOURNALDIR";

class ZEPH10ChangeJournal {
public:
    // `program` names the file and is carried by every line; `preview` marks the lines and the name.
    ZEPH10ChangeJournal(OBQProgram* log, std::string program, time_t startedAt, bool preview);
    ~ZEPH10ChangeJournal();
    ZEPH10ChangeJournal(const ZEPH10ChangeJournal&) = delete;
    ZEPH10ChangeJournal& operator=(const ZEPH10ChangeJournal&) = delete;

    // Creates the file, still under a temporary name. False (logged) when it cannot be made.
    bool Prepare();
    // Appends one line (a JSON object without its line end). A line that cannot be written whole
    // is cut off again (the file keeps whole lines only), logged once, and fails the journal.
    void Append(const std::string& line);
    // Syncs and closes the file and says "Journal written to PATH"; a journal without lines is
    // removed. False when a line could not be written or the file not synced.
    bool Finish();

    bool preview() const { return preview_; }
    const std::string& program() const { return program_; }
    // The file's name once it has a line (empty before).
    std::string path() const;
    size_t lines() const;
    bool failed() const;
    // Where the before-images of attribute writes come from (read once per media).
    ZEPH10AttributeImages& attributeImages() { return attributeImages_; }

private:
    bool Fail(const std::string& what, int error);
    bool Name();

    OBQProgram* log_;
    std::string program_;
    time_t startedAt_;
    bool preview_;
    mutable std::mutex lock_;
    int fd_ = -1;
    std::string directory_, temporary_, path_;
    size_t lines_ = 0;
    off_t size_ = 0;  // the bytes of the whole lines written
    bool failed_ = false;
    bool finished_ = false;
    ZEPH10AttributeImages attributeImages_;
};

// The directory a journal goes to: ZEPHJOURNALDIR, else ZEPHSTDERRDIR, else ".".
std::string ZEPH10ChangeJournal_Directory();
