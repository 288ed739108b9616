/*
 * Turns the server's return codes, function codes and program identifiers into display text, and
 * return codes into a class that tells the caller how to treat them. Each kind of number has its
 * own 256-slot table of texts, built once on first use from a row list. Lookup clamps the number
 * to 255 and prints that slot's text, or the table's default text followed by the number. Function
 * names merge this file's rows with the rows of the function table. Program names add a generated
 * name for each other client identifier below 70 that is not undefined.
 */
#include "server/code_tables.h"

#include <array>
#include <cstdio>
#include <string>

#include "server/functions.h"

namespace {

// A number and its name, used for the function and program rows; the number indexes a 256-slot
// table, so it must stay below 256.
struct Entry {
    unsigned number;
    const char* text;
};

using RC = ZEPH10ReturnCodeClass;

// A return code's row: its text and what it tells the caller (see ZEPH10ReturnCodeClass).
struct ReturnCodeEntry {
    // Indexes both the text table and the class table without a bounds check, so each row's number
    // must be 0 to 255.
    unsigned number;
    const char* text;
    // Decides how a caller reacts to this code. Codes 0, 17 and 58 are all Success, although only
    // 0 counts as ok() for a catalogue outcome.
    ZEPH10ReturnCodeClass codeClass;
};

// One table of 256 entries; an entry without its own text (nullptr) shows the default text
// followed by the number in the table's form.
struct CodeTable {
    // Indexed by the number itself. The braces value-initialize every slot to nullptr, so any
    // number no row names falls through to the default text.
    std::array<const char*, 256> texts{};
    // Printed with the number when a slot is empty. For example, return code 51 has no row, so it
    // reads "Unknown Message. Perhaps your client needs upgrading!:51".
    const char* defaultText;
    bool numberInParentheses;  // "%s (%u)" rather than "%s:%u"
};

// Codes missing here (51, 63, 108 and 135 to 254) get the default text and, through
// ReturnCodeClasses, the Failure class.
const ReturnCodeEntry kReturnCodes[] = {
    {0, "Request OK", RC::Success},
    {1, "Unknown Command", RC::Failure},
    {2, "Unknown Customer-ID", RC::Answer},
    {3, "Unknown Media-ID", RC::Answer},
    {4, "Unknown Volume-ID", RC::Answer},
    {5, "Unknown Repository-ID", RC::Answer},
    {6, "Unknown Zone", RC::Answer},
    {7, "Unknown Site", RC::Answer},
    {8, "Customer-ID already defined", RC::Answer},
    {9, "Media-ID already defined", RC::Answer},
    {10, "Volume-ID already defined", RC::Answer},
    {11, "Repository-ID already defined", RC::Answer},
    {12, "Zone already defined", RC::Answer},
    {13, "Site already defined", RC::Answer},
    {14, "Invalid argument length. Perhaps your client needs upgrading!", RC::Failure},
    {15, "Received failed", RC::Failure},
    {16, "A more recent update has been performed on this record", RC::Refused},
    {17, "No update as data has not changed", RC::Success},
    {18, "Invalid reply length", RC::Failure},
    {19, "Invalid location index", RC::Refused},
    {20, "File creation error", RC::Failure},
    {21, "Allocated storage exceeded", RC::Failure},
    {22, "User-ID is undefined", RC::Failure},
    {23, "Authorization failure", RC::Failure},
    {24, "Connection to server failed", RC::Failure},
    {25, "Send failed or timed-out", RC::Failure},
    {26, "Unsupported Barcode format", RC::Answer},
    {27, "Database Write operation failed", RC::Failure},
    {28, "Operation was denied as no logon has been performed", RC::Failure},
    {29, "Target Repository is unknown", RC::Refused},
    {30, "Actual Repository is unknown", RC::Refused},
    {31, "Last Scanned Repository-ID was unknown", RC::Refused},
    {32, "Temporary Repository was unknown", RC::Refused},
    {33, "Target Slot exceeded Repository maximum", RC::Refused},
    {34, "Actual Slot exceeded Repository maximum", RC::Refused},
    {35, "Last Scanned Slot exceeded Repository maximum", RC::Refused},
    {36, "Temporary Slot exceeded Repository maximum", RC::Refused},
    {37, "An illegal key value was specified", RC::Refused},
    {38, "Database Delete failed, reason in feedback", RC::Failure},
    {39, "Resolve of slot failed", RC::Failure},
    {40, "Security does not allow this operation", RC::Refused},
    {41, "Volume uses Simple Management, but Repository has it disabled", RC::Refused},
    {42, "Repository is unchanged, and new slot is zero", RC::Refused},
    {43, "Email Request Failed, (see feedback)", RC::Failure},
    {44, "Database Read Failed", RC::Failure},
    // The record sent was not one the server takes: a refused change (an add or update of an
    // empty volume-id); answering a read, a failure (ZEPH10API_ReadCodeClass).
    {45, "Record contained invalid data", RC::Refused},
    {46, "No matching simple management rule found", RC::Refused},
    {47, "An internal error has orrured", RC::Failure},
    {48, "User-ID is already defined", RC::Failure},
    {49, "Unknown User-ID", RC::Answer},
    {50, "Reserved Key value was used", RC::Refused},
    {52, "Logon failed as access has been revoked. Administrator must now reset your account.", RC::Failure},
    {53, "Signed-Out failed as volume is out to different user", RC::Refused},
    {54, "User is unauthorized from this IP address", RC::Failure},
    {55, "Logon Attempt Cancelled", RC::Failure},
    {56, "Database Open Failed", RC::Failure},
    {57, "Database Cursor Failed", RC::Failure},
    {58, "Update OK, but marked for followup", RC::Success},
    {59, "Can not update slot to zero", RC::Refused},
    {60, "No Update performed on request of Client or Server", RC::Refused},
    {61, "Scanned Volume is not in the list", RC::Answer},
    {62, "", RC::Failure},
    {64, "New Target Repository has no Next Repository", RC::Refused},
    {65, "Old Target Repository is locked to disallow re-moves", RC::Refused},
    {66, "Actual Repository does not allow Volume Delete", RC::Refused},
    {67, "Barcode has invalid data", RC::Answer},
    {68, "Invalid value in options", RC::Failure},
    {69, "Invalid current password", RC::Failure},
    {70, "New password dis-allowed", RC::Failure},
    {71, "Bad Consignment Status", RC::Failure},
    {72, "Client/Server Version Mismatch. Please upgrade client", RC::Failure},
    {73, "You can not update a registered container", RC::Refused},
    {74, "Date is not a holiday", RC::Failure},
    {75, "Server out of memory", RC::Failure},
    {76, "Unknown Group-ID", RC::Answer},
    {77, "Group-ID is already defined", RC::Failure},
    {78, "Group is currently in use and can not be deleted", RC::Failure},
    {79, "Undefined Data Cluster", RC::Answer},
    {80, "Undefined Container-ID", RC::Answer},
    {81, "Disallowed Volume Serial. (see Media or Repository options)", RC::Refused},
    {82, "Update failed. Record is locked and must be unlocked by Administrator", RC::Refused},
    {83, "Move failed. Volume is in a Move-Lock status", RC::Refused},
    {84, "Disallowd UserID. See Group Definition", RC::Failure},
    {85, "Unable to modify user as role is supperior", RC::Failure},
    {86, "File Upload not possible", RC::Failure},
    {87, "File Upload failed", RC::Failure},
    {88, "Database Error: Unable to create transaction handle", RC::Failure},
    {89, "File Add Failed", RC::Failure},
    {90, "Can not delete as a dependency remains. Remove Dependency to delete.", RC::Failure},
    {91, "Unable to add item as child limit has been reached", RC::Failure},
    {92, "File download failed", RC::Failure},
    {93, "Can not add a container to a container", RC::Failure},
    {94, "Client update failed", RC::Failure},
    {95, "Disallowed Media Type. See Customer Definition", RC::Refused},
    {96, "Disallowed Customer. See Server Settings", RC::Refused},
    {97, "Barcode has invalid modulo 43 suffix", RC::Answer},
    {98, "Unknown DR Strategy", RC::Failure},
    {99, "DR Strategy already defined", RC::Failure},
    {100, "Volser exists already globally which has been set as not permitted", RC::Refused},
    {101, "Volser exists already within this Customer which has been set as not permitted", RC::Refused},
    {102, "Volser has no Home Repository", RC::Refused},
    {103, "Volume is errant", RC::Refused},
    {104, "No update prerformed", RC::Refused},
    {105, "Parent value creates dependency loop", RC::Refused},
    {106, "New Repository requires that container tag be set", RC::Refused},
    {107, "New Repository requires that container tag be removed", RC::Refused},
    {109, "You can not change the Volume next move date to a date in the past when the Volume is in this Repository", RC::Refused},
    {110, "The proposed Repository Zone Change is not permitted", RC::Refused},
    {111, "Volume rename failed", RC::Refused},
    {112, "Volume already exists in the current DR Strategy", RC::Refused},
    {113, "Volume Target Repository exceeds capacity", RC::Refused},
    {114, "Container assignment error", RC::Refused},
    {115, "Barcode conversion values are invalid", RC::Failure},
    {116, "User is not a member of 'Spoolmark Users' Active Directory Group", RC::Failure},
    {117, "MD5 password used with Active Directory authentication", RC::Failure},
    {118, "Volume is not moving to the Repository you are scanning", RC::Refused},
    {119, "Volume is already confirmed into the Repository you are scanning", RC::Refused},
    {120, "Dictionary lookup error", RC::Failure},
    {121, "Single Sign-On unsuccessful", RC::Failure},
    {122, "Volume requires a valid Stock-ID", RC::Refused},
    {123, "Insufficient Stock to allow Volume to be added", RC::Refused},
    {124, "Volume does not match the filters for the assigned Stock-ID", RC::Refused},
    {125, "Selected Stock is not enabled", RC::Refused},
    {126, "Customer-ID Mismatch", RC::Refused},
    {127, "Media-ID Mismatch", RC::Refused},
    {128, "Slot allocation error", RC::Refused},
    {129, "Volume Media Type is not under Stock Control", RC::Refused},
    {130, "Unknown Catalog Entry", RC::Answer},
    {131, "You can not delete a Repository that is defined as the Initial Repository", RC::Failure},
    {132, "Duplicate Barcode", RC::Refused},
    {133, "Empty Filee", RC::Failure},
    {134, "Value Not Set", RC::Answer},
    {255, "Unknown Error. Perhaps your Client is older than the Server and needs upgrading", RC::Failure},
};

// The names of the functions the programs never issue; those they issue are spelled once, in
// their rows of the function table (server/functions.cpp).
const Entry kFunctionNames[] = {
    {2, "Get-Customer"},
    {4, "Delete-Customer"},
    {6, "Add-Media"},
    {7, "Get-Media"},
    {9, "Delete-Media"},
    {10, "Update-Media"},
    {14, "Delete-Volume"},
    {16, "Update-Location"},
    {17, "Get-Location"},
    {19, "Get-Repository"},
    {21, "Delete-Repository"},
    {23, "Add-Zone"},
    {24, "Get-Zone"},
    {25, "List-Zone"},
    {26, "Delete-Zone"},
    {27, "Update-Zone"},
    {28, "Add-Site"},
    {29, "Get-Site"},
    {30, "List-Site"},
    {31, "Delete-Site"},
    {32, "Update-Site"},
    {35, "Resolve-Location"},
    {37, "Message-of-the-day"},
    {38, "Get-Volume-Absolute"},
    {39, "Calculate-SimpleManagement"},
    {40, "Ping"},
    {41, "List-Users"},
    {42, "GetStats"},
    {43, "Email-Support"},
    {44, "Get-Cluster"},
    {45, "Put-Cluster"},
    {46, "Find-Volume"},
    {47, "Get-Simple-Management"},
    {48, "Put-Simple-Management"},
    {49, "Add-User"},
    {50, "Get-User"},
    {51, "List-Users"},
    {52, "Delete-Users"},
    {53, "Update-User"},
    {54, "Put-Consignment"},
    {55, "Get-Consignment"},
    {57, "List-Simple-Management"},
    {58, "List Tracking"},
    {59, "Resolve-Zone"},
    {60, "Journal-Entry"},
    {61, "Add-Pool"},
    {62, "Get-Pool"},
    {63, "List-Pool"},
    {64, "Delete-Pool"},
    {65, "Update-Pool"},
    {68, "List-PoolMatches"},
    {69, "Get-Barcode"},
    {70, "Put-Barcode"},
    {71, "Get-Options"},
    {72, "Put-Options"},
    {73, "Reset-Password"},
    {74, "List-Consignment"},
    {75, "List-DSN"},
    {76, "Erase-DSN"},
    {77, "Add-DSN"},
    {78, "Register-Container"},
    {79, "Get-Holiday"},
    {80, "Put-Holiday"},
    {81, "Check-Holiday"},
    {82, "Get-JournalList"},
    {83, "Put-JournalList"},
    {84, "Get-Attribute"},
    {86, "Add-Note"},
    {87, "List-Notes"},
    {89, "Get-Container"},
    {90, "Add-Group"},
    {91, "Get-Group"},
    {92, "List-Groups"},
    {93, "Delete-Group"},
    {94, "Update-Group"},
    {95, "List-ContainerContents"},
    {98, "Put-AttributeType"},
    {99, "Upload-FileSection"},
    {100, "Add-File"},
    {101, "List-File"},
    {102, "Delete-File"},
    {103, "Update-File"},
    {104, "Get-File"},
    {105, "Download-File"},
    {106, "List-Client"},
    {107, "Update-Client"},
    {109, "Disconnect-Client"},
    {110, "Get-Volume-By-CMSerial"},
    {111, "Add-VolumeUsage"},
    {112, "List-VolumeUsage"},
    {113, "Put-DRStrategy"},
    {114, "Get-DRStrategy"},
    {115, "Delete-DRStrategy"},
    {116, "List-DRStrategy"},
    {117, "Put-DRStrategyItem"},
    {118, "Delete-DRStrategyItem"},
    {119, "List-ListDRStrategyItem"},
    {120, "List-ListDRStrategyByVolume"},
    {121, "List-ClientPool"},
    {122, "Add-ClientPool"},
    {123, "Delete-CleintPool"},
    {124, "Get-ClientPool"},
    {125, "Update-ClientPool"},
    {127, "List-Outage"},
    {128, "List-DBFile"},
    {129, "List-TransactionStats"},
    {130, "Get-MessageDetail"},
    {131, "Put-MessageDetail"},
    {132, "List-MessageDetail"},
    {133, "List-MessageResponse"},
    {134, "Put-MessageResponse"},
    {135, "Delete-MessageResponse"},
    {136, "Get-MessageResponse"},
    {137, "List-ZoneUsage"},
    {138, "List-RepositoryUsage"},
    {139, "List-CustomerHealthTotals"},
    {140, "Rename-Volome"},
    {141, "List-RepositoryMoveStats"},
    {142, "Get-IP-Details"},
    {143, "List-IP-Details"},
    {144, "Add-Certificate"},
    {145, "Delete-Certificate"},
    {146, "List-Certificate"},
    {147, "List-CertificateItem"},
    {148, "List-TrackByDate"},
    {149, "List-DBReplicationSites"},
    {150, "List-BarcodeConversions"},
    {151, "Add-BarcodeConversion"},
    {152, "Get-ADGroup"},
    {153, "Put-ADGroup"},
    {154, "Misscan-Volume"},
    {155, "Put-Catalog"},
    {156, "Put-CatalogExtent"},
    {157, "List-CatalogByVolume"},
    {158, "List-CatalogExtent"},
    {159, "List-AttributeHIstory"},
    {160, "List-Library"},
    {161, "Add-Favorite"},
    {162, "Delete-Favorite"},
    {163, "List-Favorite"},
    {164, "List-CatalogUnique"},
    {165, "List-CatalogeByID"},
    {166, "List-GetCatalog"},
    {168, "Get-Stock"},
    {169, "Put-Stock"},
    {170, "Add-StockRecord"},
    {171, "List-StockRecord"},
    {172, "Put-BadSlot"},
    {173, "List-BadSlots"},
    {174, "Put-CatalogFile"},
    {175, "List-CatalogFile"},
    {176, "List-CatalogByFile"},
    {177, "Get-VolumeExpiry"},
    {179, "Get-AttributeList"},
    {180, "Put-AttributeList"},
    {181, "List-ZoneSlots"},
};

// This system's programs; identifiers 7, 14 to 16, 19 to 22 and 70 up are undefined, the other
// identifiers up to 69 belong to further client programs of the same server.
const Entry kProgramNames[] = {
    {0, "Base API, caller unknown"},
    {40, "Spoolmark Iron Mountain Interface"},
    {62, "ZEPH10IRM_Export"},
    {63, "ZEPH10IRM_Sync"},
};

// Marks the identifiers that get no generated name. For example, 15 gives true and so reads
// "Undefined Program ID (15)", 69 gives false and so reads "Spoolmark Client Program 69", and 70
// or anything above gives true.
bool UndefinedProgram(unsigned id) {
    return id == 7 || (id >= 14 && id <= 16) || (id >= 19 && id <= 22) || id >= 70;
}

// N comes from the array's own type, so each table is sized by its rows without a separate count.
// Rows are written in order, so a later row with the same number replaces an earlier one.
template <typename Row, size_t N>
CodeTable Build(const Row (&entries)[N], const char* defaultText, bool numberInParentheses) {
    CodeTable t;
    t.defaultText = defaultText;
    t.numberInParentheses = numberInParentheses;
    // Slots not named by a row keep the nullptr that texts{} put there.
    for (const Row& e : entries) t.texts[e.number] = e.text;
    return t;
}

// A function-local static, built on the first call and shared by every later one; C++ makes that
// first initialization run only once, even when threads race for it.
const CodeTable& ReturnCodes() {
    static const CodeTable table =
        Build(kReturnCodes, "Unknown Message. Perhaps your client needs upgrading!", false);
    return table;
}

// Kept apart from the text table because a class is needed for every code, including those without
// a row.
const std::array<ZEPH10ReturnCodeClass, 256>& ReturnCodeClasses() {
    // A code the table does not know is a server failure.
    static const std::array<ZEPH10ReturnCodeClass, 256> classes = [] {
        std::array<ZEPH10ReturnCodeClass, 256> c;
        // Failure is written first so that the loop below only has to overwrite the known codes;
        // for example, code 200 stays Failure.
        c.fill(ZEPH10ReturnCodeClass::Failure);
        for (const ReturnCodeEntry& e : kReturnCodes) c[e.number] = e.codeClass;
        return c;
    }();
    return classes;
}

// Built in two passes. The names this file spells come first, then each row of the function table
// writes its own name over the same slot. On a shared code the function table's name wins.
const CodeTable& FunctionNames() {
    static const CodeTable table = [] {
        CodeTable t = Build(kFunctionNames, "Unknown Function", false);
        size_t count = 0;
        // ZEPH10Functions hands back the row array and sets count. Each row's code indexes the
        // 256-slot table, just as a row number does in Build.
        const ZEPH10FunctionSpec* rows = ZEPH10Functions(&count);
        for (size_t i = 0; i < count; ++i) t.texts[rows[i].code] = rows[i].name;
        return t;
    }();
    return table;
}

// Identifier 0 and the named identifiers 40, 62 and 63 keep their own text. Every other identifier
// from 1 to 69 gets a generated name, except those UndefinedProgram rejects. Those, and every
// identifier above 69, fall to "Undefined Program ID (N)".
const CodeTable& ProgramNames() {
    // The other client programs' names are generated once and live as long as the table.
    static const std::array<std::string, 70> otherNames = [] {
        std::array<std::string, 70> names;
        // Slot 0 is left empty and never read, because identifier 0 has its own row.
        for (unsigned id = 1; id < 70; ++id) names[id] = "Spoolmark Client Program " + std::to_string(id);
        return names;
    }();
    static const CodeTable table = [] {
        CodeTable t = Build(kProgramNames, "Undefined Program ID", true);
        for (unsigned id = 1; id < 70; ++id)
            if (!t.texts[id] && !UndefinedProgram(id)) t.texts[id] = otherNames[id].c_str();
        return t;
    }();
    return table;
}

// Writes at most size bytes, and snprintf always ends them with a terminator, so a long text is
// cut to size-1 characters. A null buffer or a size of zero returns the buffer untouched, with
// nothing written.
char* Lookup(const CodeTable& table, unsigned number, char* buffer, size_t size) {
    if (!buffer || size == 0) return buffer;
    // Every number above 255 shares slot 255. For example, return code 300 reads as "Unknown
    // Error. Perhaps your Client is older than the Server and needs upgrading".
    if (number > 255) number = 255;
    if (const char* text = table.texts[number])
        std::snprintf(buffer, size, "%s", text);
    else if (table.numberInParentheses)
        std::snprintf(buffer, size, "%s (%u)", table.defaultText, number);
    else
        std::snprintf(buffer, size, "%s:%u", table.defaultText, number);
    return buffer;
}

}  // namespace

// Returns the buffer it was given, so the call can be used straight inside a message format.
char* ZEPH10API_ReturnCodeText(unsigned code, char* buffer, size_t size) {
    return Lookup(ReturnCodes(), code, buffer, size);
}

// Uses the merged function table, so a name from the function table takes precedence over one from
// this file.
char* ZEPH10API_FunctionName(unsigned code, char* buffer, size_t size) {
    return Lookup(FunctionNames(), code, buffer, size);
}

// Only program names print their number in parentheses; return codes and functions use the colon
// form.
char* ZEPH10API_ProgramName(unsigned identifier, char* buffer, size_t size) {
    return Lookup(ProgramNames(), identifier, buffer, size);
}

// Clamps the same way the texts do: for example, code 300 takes the class of 255, which is
// Failure.
ZEPH10ReturnCodeClass ZEPH10API_ReturnCodeClass(unsigned code) {
    return ReturnCodeClasses()[code > 255 ? 255 : code];
}

// A read changes nothing, so a code that would mean a refused change is a failure when it answers
// a read. For example, 16 and 45 are Refused for an update but Failure for a get or list. Answer
// codes such as 4, "Unknown Volume-ID", stay Answer.
ZEPH10ReturnCodeClass ZEPH10API_ReadCodeClass(unsigned code) {
    const ZEPH10ReturnCodeClass c = ZEPH10API_ReturnCodeClass(code);
    return c == ZEPH10ReturnCodeClass::Refused ? ZEPH10ReturnCodeClass::Failure : c;
}

// Each enumerator has its own case. The return after the switch covers a value outside the
// enumerators, and it reads as "server failure", the same as Failure.
const char* ZEPH10API_ReturnCodeClassName(ZEPH10ReturnCodeClass codeClass) {
    switch (codeClass) {
        case ZEPH10ReturnCodeClass::Success: return "success";
        case ZEPH10ReturnCodeClass::Answer: return "answer";
        case ZEPH10ReturnCodeClass::Refused: return "refused change";
        case ZEPH10ReturnCodeClass::Failure: return "server failure";
    }
    return "server failure";
}
