// One record of an Iron Mountain inventory file as the Reconcile program reads it: a line in fixed
// columns, the account, the volume serial and the in and out dates.
#pragma once
#include <cstdio>
#include <ctime>
#include <string>

// Characters of a line read as one record; a longer line goes on as the next record.
constexpr size_t ZEPH10IRM_RECORD_ROOM = 1278;

// Columns, counted from 0.
constexpr size_t ZEPH10IRM_ACCOUNT_COLUMN = 0, ZEPH10IRM_ACCOUNT_WIDTH = 6;
constexpr size_t ZEPH10IRM_SERIAL_COLUMN = 7, ZEPH10IRM_SERIAL_WIDTH = 20;
constexpr size_t ZEPH10IRM_IN_DATE_COLUMN = 163, ZEPH10IRM_OUT_DATE_COLUMN = 209, ZEPH10IRM_DATE_WIDTH = 8;

struct ZEPH10IRMInventoryRecord {
    std::string account;       // trimmed
    std::string volumeSerial;  // trimmed, whole (callers use at most 10 characters)
    std::string inDate;        // the 8 columns as they are (spaces where the line is shorter)
    std::string outDate;
    bool hasInDate = false;    // the date's fifth column is not a space
    bool hasOutDate = false;
};

// Reads the next record (at most ZEPH10IRM_RECORD_ROOM characters, without the line end).
// A line of exactly that length does not produce an extra empty record for its line end.
// Returns false at the end of the input, and when a read fails (ferror(input) is then set and errno
// holds the system's reason).
bool ZEPH10IRMInventory_Read(FILE* input, std::string& record);

// Cuts the fields out of one record. Columns beyond the end of a short line read as spaces.
ZEPH10IRMInventoryRecord ZEPH10IRMInventory_Cut(const std::string& record);

// Removes leading and trailing characters with codes up to 32; bytes of 128 and above are
// removed as well, as a signed character comparison sees them.
std::string ZEPH10IRMInventory_Trim(const std::string& text);

// The decimal value of an account text (digits from its start; 0 when there are none or the
// value does not fit 32 bits).
unsigned ZEPH10IRMInventory_AccountNumber(const std::string& account);

// A date field of 8 characters, DDMMYYYY, or MMDDYYYY with us set; -1 when the fifth character
// is a space (no date). The time is 01:01:00 local standard time of that day; out-of-range days
// and months roll over as the calendar does (day 0 is the last day of the month before).
time_t ZEPH10IRMReconcile_ParseDate(const std::string& field, bool us);
