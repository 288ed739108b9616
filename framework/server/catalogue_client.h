// The catalogue client: one call per request the programs and the framework's walks and caches
// make of the Spoolmark Server. Each call builds its request from the function's row, sends it
// through the session's Request slot (which traces it and, with flag 0x1, logs a failure), maps
// the return code to its class and frees what the caller does not keep. Code above the server
// layer talks to the server through these calls only; the request table itself is the server
// layer's own.
#pragma once
#include <cstdint>
#include <string>

#include "server/api_control.h"
#include "server/api_types.h"
#include "server/code_tables.h"
#include "server/records/attribute.h"
#include "server/records/barcode_parse_result.h"
#include "server/records/customer.h"
#include "server/records/list_reply.h"
#include "server/records/repository.h"
#include "server/records/request_payloads.h"
#include "server/records/volume.h"
#include "server/records/volume_key.h"

// What a request came back with. A call made without a session (no control, or one without a
// Request slot) answers 24, "Connection to server failed"; a session that handed back no reply at
// all, 15, "Received failed".
struct ZEPH10CatalogueOutcome {
    int code = ZEPH10API_RC_CONNECT_FAILED;
    uint8_t feedback = 0;
    // The class of the code: for reads (lists and gets) ZEPH10API_ReadCodeClass, for changes
    // ZEPH10API_ReturnCodeClass.
    ZEPH10ReturnCodeClass codeClass = ZEPH10ReturnCodeClass::Failure;

    bool ok() const { return code == ZEPH10API_RC_OK; }
};

// A list, or a read whose whole reply the caller keeps. On success the reply is held and, for a
// list, its records are read by the function's row; otherwise the reply is already freed.
struct ZEPH10CatalogueReply : ZEPH10CatalogueOutcome {
    ZEPH10APIReplyPtr reply;
    ZEPH10ListRecords records{nullptr, 0, 0, 0};
};

// Lists.
ZEPH10CatalogueReply ZEPH10Catalogue_ListCustomers(ZEPH10APIControl* api);
ZEPH10CatalogueReply ZEPH10Catalogue_ListMedia(ZEPH10APIControl* api, const ZEPH10CustomerKey& customer);
// withArgument: the request carries flag 0x80 and `argument` as its option (the traversal's
// volume list argument).
ZEPH10CatalogueReply ZEPH10Catalogue_ListVolumes(ZEPH10APIControl* api, const ZEPH10CustomerMediaKey& key,
                                                 bool withArgument = false, uint32_t argument = 0);
ZEPH10CatalogueReply ZEPH10Catalogue_ListRepositories(ZEPH10APIControl* api, const ZEPH10CustomerMediaKey& key);
ZEPH10CatalogueReply ZEPH10Catalogue_ListClusters(ZEPH10APIControl* api, const ZEPH10CustomerKey& customer);
ZEPH10CatalogueReply ZEPH10Catalogue_ListContainers(ZEPH10APIControl* api);
ZEPH10CatalogueReply ZEPH10Catalogue_ListAttributes(ZEPH10APIControl* api, const ZEPH10AttributeListRequest& key);
// Get-AttributeType: the reply is the customer's attribute type table.
ZEPH10CatalogueReply ZEPH10Catalogue_GetAttributeTypes(ZEPH10APIControl* api, const ZEPH10CustomerKey& customer);

// Reads of one record.
// Get-Volume: the 300-byte body into `body`; a reply shorter than a body is 18, "Invalid reply
// length", and leaves `body` as it was.
ZEPH10CatalogueOutcome ZEPH10Catalogue_GetVolume(ZEPH10APIControl* api, const ZEPH10VolumeKey& key,
                                                 ZEPH10VolumeBody& body);
// Get-GenericVolume: the key (customer, media, volume) under which the customer holds the volume.
ZEPH10CatalogueOutcome ZEPH10Catalogue_GetGenericVolume(ZEPH10APIControl* api, const ZEPH10GenericVolumeRequest& request,
                                                        ZEPH10VolumeKey& found);
// Split-BarCode: the parse result (shorter replies zero-filled).
ZEPH10CatalogueOutcome ZEPH10Catalogue_SplitBarcode(ZEPH10APIControl* api, const ZEPH10SplitBarcodeRequest& request,
                                                    ZEPH10BarcodeParseResult& result);

// Changes; each answers with its return code (and Put-Attribute its feedback).
// With a journal on the session (api->journal) the volume changes are journalled: the volume's
// fields (an attribute's value) are read just before the write, unless the caller has just read
// them and passes them as `before`; a write that changes no field is not journalled.
ZEPH10CatalogueOutcome ZEPH10Catalogue_UpdateVolume(ZEPH10APIControl* api, const ZEPH10VolumeUpdateBuffer& buffer,
                                                    const ZEPH10VolumeBody* before = nullptr);
ZEPH10CatalogueOutcome ZEPH10Catalogue_AddVolume(ZEPH10APIControl* api, const ZEPH10VolumeUpdateBuffer& buffer);
ZEPH10CatalogueOutcome ZEPH10Catalogue_PutAttribute(ZEPH10APIControl* api, const ZEPH10AttributeWriteBuffer& buffer);
// The value attribute `buffer.number()` of the buffer's volume holds now (List-Attributes of its
// media): `found` false when the volume has none.
ZEPH10CatalogueOutcome ZEPH10Catalogue_ReadAttribute(ZEPH10APIControl* api, const ZEPH10AttributeWriteBuffer& buffer,
                                                     std::string& value, bool& found);
// A change a preview would have sent: journalled as a preview's line (with its before-image),
// not sent. Nothing without a journal.
void ZEPH10Catalogue_PreviewUpdateVolume(ZEPH10APIControl* api, const ZEPH10VolumeUpdateBuffer& buffer,
                                         const ZEPH10VolumeBody* before = nullptr);
void ZEPH10Catalogue_PreviewAddVolume(ZEPH10APIControl* api, const ZEPH10VolumeUpdateBuffer& buffer);
void ZEPH10Catalogue_PreviewPutAttribute(ZEPH10APIControl* api, const ZEPH10AttributeWriteBuffer& buffer);
ZEPH10CatalogueOutcome ZEPH10Catalogue_AddRepository(ZEPH10APIControl* api, const ZEPH10RepositoryWriteBuffer& buffer);
ZEPH10CatalogueOutcome ZEPH10Catalogue_UpdateRepository(ZEPH10APIControl* api,
                                                        const ZEPH10RepositoryWriteBuffer& buffer);
ZEPH10CatalogueOutcome ZEPH10Catalogue_AddCustomer(ZEPH10APIControl* api, const ZEPH10CustomerRecord& record);
ZEPH10CatalogueOutcome ZEPH10Catalogue_UpdateCustomer(ZEPH10APIControl* api, const ZEPH10CustomerRecord& record);
