// The functions the programs issue to the Spoolmark Server: code, name, request header flags,
// request payload and reply layout. The client and the server emulator both read this one table:
// every request the client sends is built from its row (ZEPH10Function_Request), and the
// emulator answers a request whose flags or payload size its row does not admit
// (ZEPH10Function_Admits) with return code 14, "Invalid argument length".
#pragma once
#include <cstddef>
#include <cstdint>

#include "server/api_types.h"
#include "server/records/fixed_record.h"
#include "server/records/list_reply.h"

enum ZEPH10FunctionCode : uint8_t {
    ZEPH10FN_ADD_CUSTOMER = 1,
    ZEPH10FN_LIST_CUSTOMER = 3,
    ZEPH10FN_UPDATE_CUSTOMER = 5,
    ZEPH10FN_LIST_MEDIA = 8,
    ZEPH10FN_ADD_VOLUME = 11,
    ZEPH10FN_GET_VOLUME = 12,
    ZEPH10FN_LIST_VOLUME = 13,
    ZEPH10FN_UPDATE_VOLUME = 15,
    ZEPH10FN_ADD_REPOSITORY = 18,
    ZEPH10FN_LIST_REPOSITORY = 20,
    ZEPH10FN_UPDATE_REPOSITORY = 22,
    ZEPH10FN_LOGON = 33,
    ZEPH10FN_SPLIT_BARCODE = 34,
    ZEPH10FN_ID_SERVER = 36,
    ZEPH10FN_LIST_CLUSTER = 56,
    ZEPH10FN_PUT_ATTRIBUTE = 85,
    ZEPH10FN_LIST_ATTRIBUTES = 88,
    ZEPH10FN_GET_ATTRIBUTE_TYPE = 97,
    ZEPH10FN_LIST_CONTAINER = 108,
    ZEPH10FN_GET_GENERIC_VOLUME = 126,
    ZEPH10FN_LIST_SSO = 167,
    ZEPH10FN_INHERIT_ACCESS = 178,
};

// Request header flags. A bit means what its function's row says, so the same bit can stand for
// different things under different functions; each name below belongs to the rows it names.
// Every list function (List-Customer, List-Media, List-Volume, List-Repository, List-Cluster).
constexpr uint32_t ZEPH10REQ_LIST = 0x4;
// List-Volume only: the option argument carries the traversal's volume list argument.
constexpr uint32_t ZEPH10REQ_VOLUME_LIST = 0x80;
// Logon only: set on every Logon.
constexpr uint32_t ZEPH10REQ_LOGON = 0x80;

// The flags the transport adds to every request; no row names them.
constexpr uint32_t ZEPH10REQ_TRANSPORT_FLAGS =
    ZEPH10API_REQFLAG_ALWAYS1 | ZEPH10API_REQFLAG_ALWAYS2 | ZEPH10API_REQFLAG_ENCRYPTED;

// The attribute type table: the part of a Get-AttributeType reply the client keeps.
constexpr size_t ZEPH10_ATTRIBUTE_TYPE_TABLE_MAX = 11236;

enum class ZEPH10ReplyKind {
    ReturnCode,  // return code only
    Feedback,    // return code and feedback
    Records,     // list: records-returned records of the reply's record size
    Record,      // one record of a fixed size
    Table,       // an opaque block (attribute type table)
    Session,     // logon family; layouts belong to the logon module
};

// The most plain payload bytes a reply that carries no records (a return code, a logon exchange)
// may hold: such replies are small, and nothing the client reads lies beyond this.
constexpr uint64_t ZEPH10_REPLY_UNSIZED_MAX = uint64_t(1) << 20;

// Payload sizes that are not one fixed number.
constexpr size_t ZEPH10_PAYLOAD_VARIABLE = static_cast<size_t>(-1);

struct ZEPH10FunctionSpec {
    uint8_t code;
    const char* name;          // the one spelling; ZEPH10API_FunctionName answers with it
    uint32_t requestFlags;     // flags of the request header (before the transport's own)
    uint32_t optionalFlags;    // flags a caller may add (List-Volume's volume list argument)
    size_t requestSize;        // request payload bytes; 0 = none; ZEPH10_PAYLOAD_VARIABLE
    const char* requestLayout; // what the payload holds, for traces and documentation
    ZEPH10ReplyKind reply;
    // Records: the record size the reply carries (the traversal steps by this fixed size;
    // List-Cluster's size is the server's choice, the record needs at least this many bytes).
    // Record: the reply's size. Otherwise 0.
    size_t replyRecordSize;
    // Records: whether the client reads records by the reply's own record size (caches) rather
    // than by replyRecordSize.
    bool usesReplyRecordSize;
};

// All functions the programs issue, ordered by code.
const ZEPH10FunctionSpec* ZEPH10Functions(size_t* count);
// The entry for a code, or nullptr when the programs never issue it.
const ZEPH10FunctionSpec* ZEPH10Function_Find(unsigned code);

// The size of the records of a list reply of this function, as its row says: the row's fixed
// size, or the reply's own record size where the row leaves it to the server (0 for a code
// without a list row).
uint32_t ZEPH10Function_RecordSize(unsigned code, const ZEPH10APIReply& reply);
// The records of a list reply of this function, read by ZEPH10Function_RecordSize.
ZEPH10ListRecords ZEPH10Function_ListRecords(unsigned code, const ZEPH10APIReply& reply);
// The most plain payload bytes a reply to function `code` can hold, given its header's record size
// and records returned: records returned x record size for a list (the row's record size, or the
// reply's own where the client reads by it), the row's record size for a single record, the larger
// of the kept attribute type table and the announced entries for a table, and
// ZEPH10_REPLY_UNSIZED_MAX for every other reply (codes without a row too). Never more than
// ZEPH10API_MAX_PAYLOAD. Both the client and the emulator measure replies by it.
uint64_t ZEPH10Function_ReplyLimit(unsigned code, uint32_t recordSize, uint32_t returned);

// Whether a request with these caller's flags (the transport's own left out) and this payload
// size is one the row describes: the row's flags plus any of its optional flags, and a payload of
// the row's size (any size for a variable payload).
bool ZEPH10Function_Admits(const ZEPH10FunctionSpec& function, uint32_t flags, size_t payloadSize);

// The one way a request is made: function code, the row's flags with those of `optionalFlags`
// the caller asks for, the option argument and the payload (not copied: it must outlive the
// request). A code without a row, a payload of another size or an optional flag the row does not
// offer is a mistake of the caller's: the request is built all the same, and the server (and the
// emulator, so every end-to-end test) answers it with 14.
ZEPH10APIRequest ZEPH10Function_Request(unsigned code, const void* payload = nullptr, size_t size = 0,
                                        uint32_t optionalFlags = 0, uint32_t optionArgument = 0);
// The same with a fixed-layout record of server/records/ as payload.
template <size_t N>
ZEPH10APIRequest ZEPH10Function_Request(unsigned code, const ZEPH10FixedRecord<N>& payload, uint32_t optionalFlags = 0,
                                        uint32_t optionArgument = 0) {
    return ZEPH10Function_Request(code, payload.data(), N, optionalFlags, optionArgument);
}
