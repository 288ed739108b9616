/*
 * Holds the one table of function rows and the lookups built on it: finding a row, sizing list
 * records, bounding a reply's payload, checking a request against its row and building requests.
 * Every lookup goes through ZEPH10Function_Find, a linear scan of kFunctions. A code without a row
 * gets the fallback answer of each function: record size 0, the unsized reply limit, and no row
 * flags. Client and emulator read the same constant table, so a function is added by giving it a
 * row here and a code in the header.
 */
#include "server/functions.h"

#include <iterator>

#include "server/api_logon.h"
#include "server/records/attribute.h"
#include "server/records/barcode_parse_result.h"
#include "server/records/container.h"
#include "server/records/customer.h"
#include "server/records/data_cluster.h"
#include "server/records/media.h"
#include "server/records/repository.h"
#include "server/records/request_payloads.h"
#include "server/records/volume.h"
#include "server/records/volume_key.h"

namespace {
using K = ZEPH10ReplyKind;
// Only List-SSO uses VAR, since its payload is a security token whose length is not fixed; Admits
// takes any size for such a row.
constexpr size_t VAR = ZEPH10_PAYLOAD_VARIABLE;

// Rows are kept in code order, as ZEPH10Functions promises. List-Attributes and List-Container
// return records without setting ZEPH10REQ_LIST. Only List-Volume offers an optional flag. Only
// List-Repository, List-Cluster and List-Attributes read records by the reply's own record size.
const ZEPH10FunctionSpec kFunctions[] = {
    {ZEPH10FN_ADD_CUSTOMER, "Add-Customer", 0, 0, ZEPH10CustomerRecord::kSize, "customer record", K::ReturnCode, 0, false},
    {ZEPH10FN_LIST_CUSTOMER, "List-Customer", ZEPH10REQ_LIST, 0, 0, "none", K::Records, ZEPH10CustomerRecord::kSize, false},
    {ZEPH10FN_UPDATE_CUSTOMER, "Update-Customer", 0, 0, ZEPH10CustomerRecord::kSize, "customer record", K::ReturnCode, 0, false},
    {ZEPH10FN_LIST_MEDIA, "List-Media", ZEPH10REQ_LIST, 0, ZEPH10CustomerKey::kSize, "customer-id", K::Records, ZEPH10MediaRecord::kSize, false},
    {ZEPH10FN_ADD_VOLUME, "Add-Volume", 0, 0, ZEPH10VolumeUpdateBuffer::kSize, "volume update buffer", K::ReturnCode, 0, false},
    {ZEPH10FN_GET_VOLUME, "Get-Volume", 0, 0, ZEPH10VolumeKey::kSize, "customer-id, media-id, volume-id", K::Record, ZEPH10VolumeBody::kSize, false},
    {ZEPH10FN_LIST_VOLUME, "List-Volume", ZEPH10REQ_LIST, ZEPH10REQ_VOLUME_LIST, ZEPH10CustomerMediaKey::kSize, "customer-id, media-id", K::Records, ZEPH10VolumeRecord::kSize, false},
    {ZEPH10FN_UPDATE_VOLUME, "Update-Volume", 0, 0, ZEPH10VolumeUpdateBuffer::kSize, "volume update buffer", K::ReturnCode, 0, false},
    {ZEPH10FN_ADD_REPOSITORY, "Add-Repository", 0, 0, ZEPH10RepositoryWriteBuffer::kSize, "repository write buffer", K::ReturnCode, 0, false},
    {ZEPH10FN_LIST_REPOSITORY, "List-Repository", ZEPH10REQ_LIST, 0, ZEPH10CustomerMediaKey::kSize, "customer-id, media-id", K::Records, ZEPH10RepositoryRecord::kSize, true},
    {ZEPH10FN_UPDATE_REPOSITORY, "Update-Repository", 0, 0, ZEPH10RepositoryWriteBuffer::kSize, "repository write buffer", K::ReturnCode, 0, false},
    {ZEPH10FN_LOGON, "Logon", ZEPH10REQ_LOGON, 0, ZEPH10LogonLayout::kSize, "logon request", K::Session, 0, false},
    {ZEPH10FN_SPLIT_BARCODE, "Split-BarCode", 0, 0, ZEPH10SplitBarcodeRequest::kSize, "barcode, customer-id, media-id", K::Record, ZEPH10BarcodeParseResult::kSize, false},
    {ZEPH10FN_ID_SERVER, "ID-Server", 0, 0, 0, "none", K::Session, 0, false},
    {ZEPH10FN_LIST_CLUSTER, "List-Cluster", ZEPH10REQ_LIST, 0, ZEPH10CustomerKey::kSize, "customer-id", K::Records, ZEPH10DataClusterRecord::kMinimumSize, true},
    {ZEPH10FN_PUT_ATTRIBUTE, "Put-Attribute", 0, 0, ZEPH10AttributeWriteBuffer::kSize, "attribute write buffer", K::Feedback, 0, false},
    {ZEPH10FN_LIST_ATTRIBUTES, "List-Attributes", 0, 0, ZEPH10AttributeListRequest::kSize, "customer-id, media-id, attribute number", K::Records, ZEPH10AttributeRecord::kSize, true},
    {ZEPH10FN_GET_ATTRIBUTE_TYPE, "Get-AttributeType", 0, 0, ZEPH10CustomerKey::kSize, "customer-id", K::Table, 0, false},
    {ZEPH10FN_LIST_CONTAINER, "List-Container", 0, 0, 0, "none", K::Records, ZEPH10ContainerRecord::kSize, false},
    {ZEPH10FN_GET_GENERIC_VOLUME, "Get-GenericVolume", 0, 0, ZEPH10GenericVolumeRequest::kSize, "customer-id, volume-id", K::Record, ZEPH10VolumeKey::kSize, false},
    {ZEPH10FN_LIST_SSO, "List-SSO", 0, 0, VAR, "security token of the pass", K::Session, 0, false},
    {ZEPH10FN_INHERIT_ACCESS, "Inherit-Access", 0, 0, ZEPH10InheritAccessLayout::kSize, "user-id", K::Session, 0, false},
};
}  // namespace

// count may be null when only the table pointer is wanted.
const ZEPH10FunctionSpec* ZEPH10Functions(size_t* count) {
    if (count) *count = std::size(kFunctions);
    return kFunctions;
}

// The scan covers 22 rows; every code appears once, so the first match is the only one.
const ZEPH10FunctionSpec* ZEPH10Function_Find(unsigned code) {
    for (const auto& f : kFunctions)
        if (f.code == code) return &f;
    return nullptr;
}

uint32_t ZEPH10Function_RecordSize(unsigned code, const ZEPH10APIReply& reply) {
    const ZEPH10FunctionSpec* f = ZEPH10Function_Find(code);
    // A row whose reply is not Records gives 0, and that 0 is what ZEPH10ListRecords receives as
    // the record size.
    if (!f || f->reply != ZEPH10ReplyKind::Records) return 0;
    return f->usesReplyRecordSize ? reply.recordSize : static_cast<uint32_t>(f->replyRecordSize);
}

ZEPH10ListRecords ZEPH10Function_ListRecords(unsigned code, const ZEPH10APIReply& reply) {
    // Passes the payload bytes and their length, the row-chosen record size and the header's
    // records-returned count.
    return ZEPH10ListRecords(reply.data(), reply.payload.size(), ZEPH10Function_RecordSize(code, reply), reply.returned);
}

// Worked cases: List-Repository with recordSize 200 and 3 returned gives 600. Get-AttributeType
// with recordSize 10 and 5 returned gives 50, which is raised to 11236. Logon gives 1 MiB. Every
// result is cut to ZEPH10API_MAX_PAYLOAD.
uint64_t ZEPH10Function_ReplyLimit(unsigned code, uint32_t recordSize, uint32_t returned) {
    const ZEPH10FunctionSpec* f = ZEPH10Function_Find(code);
    uint64_t limit = ZEPH10_REPLY_UNSIZED_MAX;
    if (f && f->reply == ZEPH10ReplyKind::Records) {
        // size is 64-bit, so multiplying by the 32-bit count cannot wrap.
        uint64_t size = f->usesReplyRecordSize ? recordSize : f->replyRecordSize;
        limit = size * returned;
    } else if (f && f->reply == ZEPH10ReplyKind::Record) {
        limit = f->replyRecordSize;
    } else if (f && f->reply == ZEPH10ReplyKind::Table) {
        // The widening comes before the multiply, so two 32-bit header values cannot wrap.
        limit = uint64_t(recordSize) * returned;
        // The table floor means a reply announcing few or no entries may still carry the full kept
        // table.
        if (limit < ZEPH10_ATTRIBUTE_TYPE_TABLE_MAX) limit = ZEPH10_ATTRIBUTE_TYPE_TABLE_MAX;
    }
    return limit < ZEPH10API_MAX_PAYLOAD ? limit : ZEPH10API_MAX_PAYLOAD;
}

bool ZEPH10Function_Admits(const ZEPH10FunctionSpec& f, uint32_t flags, size_t payloadSize) {
    // Example for List-Volume (flags 0x4, optional 0x80): 0x84 and 0x4 pass; 0x0 and 0x6 fail.
    // Transport flags must already be stripped, since the row names none of them.
    if ((flags & ~f.optionalFlags) != f.requestFlags) return false;
    return f.requestSize == ZEPH10_PAYLOAD_VARIABLE || payloadSize == f.requestSize;
}

ZEPH10APIRequest ZEPH10Function_Request(unsigned code, const void* payload, size_t size, uint32_t optionalFlags,
                                        uint32_t optionArgument) {
    ZEPH10APIRequest request;
    request.function = static_cast<uint8_t>(code);
    const ZEPH10FunctionSpec* f = ZEPH10Function_Find(code);
    // With no row, only the caller's optional flags are set; the request is built anyway.
    request.flags = (f ? f->requestFlags : 0) | optionalFlags;
    request.optionArgument = optionArgument;
    // The size is narrowed to 32 bits.
    request.size = static_cast<uint32_t>(size);
    // A zero size always gives a null payload, whatever pointer was passed.
    request.payload = size ? static_cast<const uint8_t*>(payload) : nullptr;
    return request;
}
