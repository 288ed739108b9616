#include "server/code_tables.h"

#include <array>
#include <cstdio>
#include <string>

namespace {

struct Entry {
    unsigned number;
    const char* text;
};

// One table of 256 entries; an entry without its own text (nullptr) shows the default text
// followed by the number in the table's form.
struct CodeTable {
    std::array<const char*, 256> texts{};
    const char* defaultText;
    bool numberInParentheses;  // "%s (%u)" rather than "%s:%u"
};

const Entry kReturnCodes[] = {
    {0, "Request OK"},
    {1, "Unknown Command"},
    {2, "Unknown Customer-ID"},
    {3, "Unknown Media-ID"},
    {4, "Unknown Volume-ID"},
    {5, "Unknown Repository-ID"},
    {6, "Unknown Zone"},
    {7, "Unknown Site"},
    {8, "Customer-ID already defined"},
    {9, "Media-ID already defined"},
    {10, "Volume-ID already defined"},
    {11, "Repository-ID already defined"},
    {12, "Zone already defined"},
    {13, "Site already defined"},
    {14, "Invalid argument length. Perhaps your client needs upgrading!"},
    {15, "Received failed"},
    {16, "A more recent update has been performed on this record"},
    {17, "No update as data has not changed"},
    {18, "Invalid reply length"},
    {19, "Invalid location index"},
    {20, "File creation error"},
    {21, "Allocated storage exceeded"},
    {22, "User-ID is undefined"},
    {23, "Authorization failure"},
    {24, "Connection to server failed"},
    {25, "Send failed or timed-out"},
    {26, "Unsupported Barcode format"},
    {27, "Database Write operation failed"},
    {28, "Operation was denied as no logon has been performed"},
    {29, "Target Repository is unknown"},
    {30, "Actual Repository is unknown"},
    {31, "Last Scanned Repository-ID was unknown"},
    {32, "Temporary Repository was unknown"},
    {33, "Target Slot exceeded Repository maximum"},
    {34, "Actual Slot exceeded Repository maximum"},
    {35, "Last Scanned Slot exceeded Repository maximum"},
    {36, "Temporary Slot exceeded Repository maximum"},
    {37, "An illegal key value was specified"},
    {38, "Database Delete failed, reason in feedback"},
    {39, "Resolve of slot failed"},
    {40, "Security does not allow this operation"},
    {41, "Volume uses Simple Management, but Repository has it disabled"},
    {42, "Repository is unchanged, and new slot is zero"},
    {43, "Email Request Failed, (see feedback)"},
    {44, "Database Read Failed"},
    {45, "Record contained invalid data"},
    {46, "No matching simple management rule found"},
    {47, "An internal error has orrured"},
    {48, "User-ID is already defined"},
    {49, "Unknown User-ID"},
    {50, "Reserved Key value was used"},
    {52, "Logon failed as access has been revoked. Administrator must now reset your account."},
    {53, "Signed-Out failed as volume is out to different user"},
    {54, "User is unauthorized from this IP address"},
    {55, "Logon Attempt Cancelled"},
    {56, "Database Open Failed"},
    {57, "Database Cursor Failed"},
    {58, "Update OK, but marked for followup"},
    {59, "Can not update slot to zero"},
    {60, "No Update performed on request of Client or Server"},
    {61, "Scanned Volume is not in the list"},
    {62, ""},
    {64, "New Target Repository has no Next Repository"},
    {65, "Old Target Repository is locked to disallow re-moves"},
    {66, "Actual Repository does not allow Volume Delete"},
    {67, "Barcode has invalid data"},
    {68, "Invalid value in options"},
    {69, "Invalid current password"},
    {70, "New password dis-allowed"},
    {71, "Bad Consignment Status"},
    {72, "Client/Server Version Mismatch. Please upgrade client"},
    {73, "You can not update a registered container"},
    {74, "Date is not a holiday"},
    {75, "Server out of memory"},
    {76, "Unknown Group-ID"},
    {77, "Group-ID is already defined"},
    {78, "Group is currently in use and can not be deleted"},
    {79, "Undefined Data Cluster"},
    {80, "Undefined Container-ID"},
    {81, "Disallowed Volume Serial. (see Media or Repository options)"},
    {82, "Update failed. Record is locked and must be unlocked by Administrator"},
    {83, "Move failed. Volume is in a Move-Lock status"},
    {84, "Disallowd UserID. See Group Definition"},
    {85, "Unable to modify user as role is supperior"},
    {86, "File Upload not possible"},
    {87, "File Upload failed"},
    {88, "Database Error: Unable to create transaction handle"},
    {89, "File Add Failed"},
    {90, "Can not delete as a dependency remains. Remove Dependency to delete."},
    {91, "Unable to add item as child limit has been reached"},
    {92, "File download failed"},
    {93, "Can not add a container to a container"},
    {94, "Client update failed"},
    {95, "Disallowed Media Type. See Customer Definition"},
    {96, "Disallowed Customer. See Server Settings"},
    {97, "Barcode has invalid modulo 43 suffix"},
    {98, "Unknown DR Strategy"},
    {99, "DR Strategy already defined"},
    {100, "Volser exists already globally which has been set as not permitted"},
    {101, "Volser exists already within this Customer which has been set as not permitted"},
    {102, "Volser has no Home Repository"},
    {103, "Volume is errant"},
    {104, "No update prerformed"},
    {105, "Parent value creates dependency loop"},
    {106, "New Repository requires that container tag be set"},
    {107, "New Repository requires that container tag be removed"},
    {109, "You can not change the Volume next move date to a date in the past when the Volume is in this Repository"},
    {110, "The proposed Repository Zone Change is not permitted"},
    {111, "Volume rename failed"},
    {112, "Volume already exists in the current DR Strategy"},
    {113, "Volume Target Repository exceeds capacity"},
    {114, "Container assignment error"},
    {115, "Barcode conversion values are invalid"},
    {116, "User is not a member of 'Spoolmark Users' Active Directory Group"},
    {117, "MD5 password used with Active Directory authentication"},
    {118, "Volume is not moving to the Repository you are scanning"},
    {119, "Volume is already confirmed into the Repository you are scanning"},
    {120, "Dictionary lookup error"},
    {121, "Single Sign-On unsuccessful"},
    {122, "Volume requires a valid Stock-ID"},
    {123, "Insufficient Stock to allow Volume to be added"},
    {124, "Volume does not match the filters for the assigned Stock-ID"},
    {125, "Selected Stock is not enabled"},
    {126, "Customer-ID Mismatch"},
    {127, "Media-ID Mismatch"},
    {128, "Slot allocation error"},
    {129, "Volume Media Type is not under Stock Control"},
    {130, "Unknown Catalog Entry"},
    {131, "You can not delete a Repository that is defined as the Initial Repository"},
    {132, "Duplicate Barcode"},
    {133, "Empty Filee"},
    {134, "Value Not Set"},
    {255, "Unknown Error. Perhaps your Client is older than the Server and needs upgrading"},
};

const Entry kFunctionNames[] = {
    {1, "Add-Customer"},
    {2, "Get-Customer"},
    {3, "List-Customer"},
    {4, "Delete-Customer"},
    {5, "Update-Customer"},
    {6, "Add-Media"},
    {7, "Get-Media"},
    {8, "List-Media"},
    {9, "Delete-Media"},
    {10, "Update-Media"},
    {11, "Add-Volume"},
    {12, "Get-Volume"},
    {13, "List-Volume"},
    {14, "Delete-Volume"},
    {15, "Update-Volume"},
    {16, "Update-Location"},
    {17, "Get-Location"},
    {18, "Add-Repository"},
    {19, "Get-Repository"},
    {20, "List-Repository"},
    {21, "Delete-Repository"},
    {22, "Update-Repository"},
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
    {33, "Logon"},
    {34, "Split-BarCode"},
    {35, "Resolve-Location"},
    {36, "ID-Server"},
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
    {56, "List-Cluster"},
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
    {85, "Put-Attribute"},
    {86, "Add-Note"},
    {87, "List-Notes"},
    {88, "List-Attributes"},
    {89, "Get-Container"},
    {90, "Add-Group"},
    {91, "Get-Group"},
    {92, "List-Groups"},
    {93, "Delete-Group"},
    {94, "Update-Group"},
    {95, "List-ContainerContents"},
    {97, "Get-AttributeType"},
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
    {108, "List-Container"},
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
    {126, "Get-GenericVolume"},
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
    {167, "List-SSO"},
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
    {178, "Inherit-Access"},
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

bool UndefinedProgram(unsigned id) {
    return id == 7 || (id >= 14 && id <= 16) || (id >= 19 && id <= 22) || id >= 70;
}

template <size_t N>
CodeTable Build(const Entry (&entries)[N], const char* defaultText, bool numberInParentheses) {
    CodeTable t;
    t.defaultText = defaultText;
    t.numberInParentheses = numberInParentheses;
    for (const Entry& e : entries) t.texts[e.number] = e.text;
    return t;
}

const CodeTable& ReturnCodes() {
    static const CodeTable table =
        Build(kReturnCodes, "Unknown Message. Perhaps your client needs upgrading!", false);
    return table;
}

const CodeTable& FunctionNames() {
    static const CodeTable table = Build(kFunctionNames, "Unknown Function", false);
    return table;
}

const CodeTable& ProgramNames() {
    // The other client programs' names are generated once and live as long as the table.
    static const std::array<std::string, 70> otherNames = [] {
        std::array<std::string, 70> names;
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

char* Lookup(const CodeTable& table, unsigned number, char* buffer, size_t size) {
    if (!buffer || size == 0) return buffer;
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

char* ZEPH10API_ReturnCodeText(unsigned code, char* buffer, size_t size) {
    return Lookup(ReturnCodes(), code, buffer, size);
}

char* ZEPH10API_FunctionName(unsigned code, char* buffer, size_t size) {
    return Lookup(FunctionNames(), code, buffer, size);
}

char* ZEPH10API_ProgramName(unsigned identifier, char* buffer, size_t size) {
    return Lookup(ProgramNames(), identifier, buffer, size);
}
