// The lines of a change journal (server/change_journal.h): how a change is written as one JSON
// object, and read back. A volume's fields are named as the emulator's catalogue names them;
// texts are written with every byte outside printable ASCII as \u00XX, so that a line is plain
// ASCII and reads back byte for byte.
//
//   {"time":"2026-03-02T14:02:33Z","program":"ZEPH10IRM_Sync","request":"Update-Volume",
//    "customer":"ACME","media":"LTO4","volume":"A00001","before":{...},"after":{...},
//    "rc":0,"result":"Request OK"}
//
// Put-Attribute lines carry "attribute" (its number) and {"value":TEXT} as before and after
// (before null when the volume had no such attribute); Add-Volume lines have before null. A line
// whose before-image could not be read has before null and "before_error". A preview's lines
// carry "preview":true and rc null: nothing was sent.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "server/records/attribute.h"
#include "server/records/volume.h"

// One field of the volume body that a journal line names.
struct ZEPH10JournalField {
    enum Kind { Text, U16, U32, I32 };
    const char* name;
    size_t offset;  // in the volume body
    Kind kind;
    size_t width;   // texts only
};
// The fields, in the order a line lists them. "flags" is the flag word as a number (a line also
// shows its letters as "flag_letters", which is not read back).
const std::vector<ZEPH10JournalField>& ZEPH10Journal_VolumeFields();
// The value of a field as a line shows it (texts without quotes).
std::string ZEPH10Journal_FieldText(const ZEPH10JournalField& field, const ZEPH10VolumeBody& body);
// True when the field holds the same value in both bodies.
bool ZEPH10Journal_FieldEqual(const ZEPH10JournalField& field, const ZEPH10VolumeBody& a, const ZEPH10VolumeBody& b);
// Copies the field from `from` into `into`.
void ZEPH10Journal_CopyField(const ZEPH10JournalField& field, const ZEPH10VolumeBody& from, ZEPH10VolumeBody& into);
// True when some field differs.
bool ZEPH10Journal_VolumeFieldsDiffer(const ZEPH10VolumeBody& a, const ZEPH10VolumeBody& b);

// What a line tells of the server's answer; none for a preview's line.
struct ZEPH10JournalAnswer {
    bool sent = false;
    int code = 0;
};

// A volume change (Update-Volume, Add-Volume). `before` null: none (an add) or unread (then
// `beforeError` says why).
std::string ZEPH10Journal_VolumeLine(const std::string& program, const char* request,
                                     const ZEPH10VolumeUpdateBuffer& after, const ZEPH10VolumeBody* before,
                                     const std::string& beforeError, const ZEPH10JournalAnswer& answer, bool preview);
// An attribute write. `before` null: the volume had no such attribute, or it could not be read.
std::string ZEPH10Journal_AttributeLine(const std::string& program, const ZEPH10AttributeWriteBuffer& after,
                                        const std::string* before, const std::string& beforeError,
                                        const ZEPH10JournalAnswer& answer, bool preview);

// A line read back.
struct ZEPH10JournalEntry {
    std::string program, request, customer, media, volume, time, beforeError;
    bool preview = false;
    bool sent = false;  // rc present
    int code = 0;
    // Volume lines: the named fields (others zero).
    bool hasBefore = false, hasAfter = false;
    ZEPH10VolumeBody before, after;
    // Attribute lines.
    bool isAttribute = false;
    uint32_t attribute = 0;
    std::string beforeValue, afterValue;
};
// Reads one line; false with `error` when it is not a journal line.
bool ZEPH10Journal_ParseLine(const std::string& line, ZEPH10JournalEntry& entry, std::string& error);
// A text as a JSON string (quoted, escaped as the lines are).
std::string ZEPH10Journal_JsonString(const std::string& bytes);
