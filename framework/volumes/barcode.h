// ZEPH10Barcode: turns a barcode text (from a label, a scan file or an inventory) into a volume
// key. Local translation rules of the configuration's "barcodes" group come first, then the text
// is cleaned, variables are substituted, defaults lines and comma-separated customer and media
// parts are taken apart, and the server's Split-BarCode does the rest; a rule may finally edit
// the volume-id the server returned.
#pragma once
#include <cstdint>
#include <string>

#include "definitions/variables.h"
#include "server/api_control.h"
#include "server/api_types.h"
#include "server/records/barcode_parse_result.h"
#include "server/records/fixed_record.h"
#include "server/records/request_payloads.h"

class OBQProgram;

// Parser flags.
enum : uint32_t { ZEPH10BARCODE_SPACES_OK = 0x1 };

// Bits of the parsed key's flag word set by the parser. Any bit from 0x800000 upwards marks a
// text that is not a volume.
enum : uint32_t {
    ZEPH10BARCODE_TRANSLATED = 0x100000,   // a translation rule applied
    ZEPH10BARCODE_CLEANED = 0x200000,      // the rule's clean-up edit applied
    ZEPH10BARCODE_NOT_A_VOLUME = 0x800000, // lowest bit of the "not a volume" range
    ZEPH10BARCODE_DEFAULTS = 0x2000000,    // the text was a defaults line
    ZEPH10BARCODE_COMMENT = 0x4000000,     // the text was empty or a comment
};

// The parsed key: the Split-BarCode reply's record, with the flags the parser sets.
class ZEPH10ParsedBarcode : public ZEPH10BarcodeParseResult {
public:
    // A text that is not a volume (comment, empty, defaults line).
    bool notAVolume() const { return flags() >= ZEPH10BARCODE_NOT_A_VOLUME; }
};

struct ZEPH10Barcode {
    ZEPH10Barcode() = default;
    ZEPH10Barcode(const ZEPH10Barcode&) = delete;
    ZEPH10Barcode& operator=(const ZEPH10Barcode&) = delete;

    ZEPH10APIControl* api = nullptr;  // for Split-BarCode
    OBQProgram* log = nullptr;        // the API control's log
    char defaultCustomerId[5] = {};   // replaces the parsed customer-id when set
    char defaultMediaId[5] = {};      // replaces the parsed media-id when set
    uint32_t flags = 0;               // ZEPH10BARCODE_SPACES_OK
    OBQVariables variables;           // on the configuration's store
    ZEPH10SplitBarcodeRequest payload;
    // No operation slots: nothing replaces these operations, so they are the plain functions below.
};

// Clears the record, binds it to the API control (which may be absent when only the defaults
// are wanted) and reads the "barcodes" group of the log's configuration. `log` is used when
// there is no API control. Returns the record.
ZEPH10Barcode* ZEPH10Barcode_Init(ZEPH10Barcode* barcode, ZEPH10APIControl* api, OBQProgram* log = nullptr);
// 0 when the output is valid (also for defaults lines, comments and empty texts, which only
// set flags), else the server's return code of Split-BarCode. customerId and mediaId may be
// nullptr; they are used when the text names no customer or media of its own.
int ZEPH10Barcode_Parse(ZEPH10Barcode& barcode, const char* text, ZEPH10ParsedBarcode& output, const char* customerId,
                        const char* mediaId);
void ZEPH10Barcode_Destroy(ZEPH10Barcode& barcode);
