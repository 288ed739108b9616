/*
 * Turns catalogue functions of the server session into typed calls. Send builds the request from
 * the function table and hands back a failure reply instead of null. Keep, Change and Read turn
 * replies into outcomes, and list replies are kept only on success. When the control has a change
 * journal, volume and attribute writes first get a before-image, then send, then append a journal
 * line unless nothing changed; the Preview calls do the same without sending. Attribute writes
 * also update the run's shared listing, so later before-images reflect earlier writes.
 */
#include "server/catalogue_client.h"

#include <cstring>
#include <functional>

#include "server/change_journal.h"
#include "server/functions.h"
#include "server/journal_entry.h"
#include "server/session_failure.h"

namespace {

// A reply shorter than the record the caller reads.
constexpr int kInvalidReplyLength = 18;

// Sends the request the row of `function` makes of this payload. Without a session, a failure
// reply of 24; when the session hands back nothing, one of 15.
ZEPH10APIReplyPtr Send(ZEPH10APIControl* api, unsigned function, const uint8_t* payload, size_t size,
                       uint32_t optionalFlags = 0, uint32_t option = 0) {
    // A null control, or one with no Request hook, never reaches the server. Callers still get a
    // reply object to read a code from.
    if (!api || !api->Request) return ZEPH10API_FailureReply(ZEPH10API_RC_CONNECT_FAILED);
    ZEPH10APIRequest request = ZEPH10Function_Request(function, payload, size, optionalFlags, option);
    ZEPH10APIReplyPtr reply = api->Request(*api, request);
    // A null reply from the session becomes a receive-failed reply, so the callers below
    // dereference the result without a null check.
    return reply ? std::move(reply) : ZEPH10API_FailureReply(ZEPH10API_RC_RECEIVE_FAILED);
}

void Take(ZEPH10CatalogueOutcome& outcome, const ZEPH10APIReply& reply, unsigned function) {
    outcome.code = reply.returnCode;
    outcome.feedback = reply.feedback;
    outcome.codeClass = ZEPH10API_CodeClassOf(function, reply.returnCode);
}

void Free(ZEPH10APIControl*, ZEPH10APIReplyPtr& reply) { ZEPH10API_FreeReply(reply); }

// A list or kept read: the reply stays with the caller on success only.
ZEPH10CatalogueReply Keep(ZEPH10APIControl* api, unsigned function, const uint8_t* payload, size_t size,
                          uint32_t optionalFlags = 0, uint32_t option = 0) {
    ZEPH10CatalogueReply out;
    out.reply = Send(api, function, payload, size, optionalFlags, option);
    Take(out, *out.reply, function);
    // On failure the reply is released before returning, and no records are taken from it.
    if (!out.ok()) {
        Free(api, out.reply);
        return out;
    }
    // Records are taken only from a successful reply, which then stays in out.reply for the
    // caller.
    out.records = ZEPH10Function_ListRecords(function, *out.reply);
    return out;
}

// A change: only the return code and feedback are kept.
ZEPH10CatalogueOutcome Change(ZEPH10APIControl* api, unsigned function, const uint8_t* payload, size_t size) {
    ZEPH10CatalogueOutcome out;
    ZEPH10APIReplyPtr reply = Send(api, function, payload, size);
    // Only code, feedback and class survive. The payload is released with the reply.
    Take(out, *reply, function);
    Free(api, reply);
    return out;
}

// A read of one record into `record` (a reply shorter than `minimum` bytes is 18).
template <class Record>
ZEPH10CatalogueOutcome Read(ZEPH10APIControl* api, unsigned function, const uint8_t* payload, size_t size,
                            Record& record, size_t minimum) {
    ZEPH10CatalogueOutcome out;
    ZEPH10APIReplyPtr reply = Send(api, function, payload, size);
    Take(out, *reply, function);
    if (out.ok()) {
        // A successful reply still fails with 18 when it is shorter than minimum. Get-Volume
        // passes ZEPH10VolumeBody::kSize. With a minimum of 0 (generic volume, barcode split), any
        // length is decoded, and Decode gets the actual size.
        if (reply->payload.size() < minimum) {
            out.code = kInvalidReplyLength;
            // The class is recomputed for code 18, because the class Take stored belonged to the
            // server's successful code.
            out.codeClass = ZEPH10API_ReadCodeClass(kInvalidReplyLength);
        } else {
            record.Decode(reply->data(), reply->payload.size());
        }
    }
    Free(api, reply);
    return out;
}

}  // namespace

ZEPH10CatalogueReply ZEPH10Catalogue_ListCustomers(ZEPH10APIControl* api) {
    return Keep(api, ZEPH10FN_LIST_CUSTOMER, nullptr, 0);
}

ZEPH10CatalogueReply ZEPH10Catalogue_ListMedia(ZEPH10APIControl* api, const ZEPH10CustomerKey& customer) {
    return Keep(api, ZEPH10FN_LIST_MEDIA, customer.data(), customer.size());
}

ZEPH10CatalogueReply ZEPH10Catalogue_ListVolumes(ZEPH10APIControl* api, const ZEPH10CustomerMediaKey& key,
                                                 bool withArgument, uint32_t argument) {
    // The option flag and the argument are sent only together. Without withArgument both are 0 and
    // argument is ignored.
    return Keep(api, ZEPH10FN_LIST_VOLUME, key.data(), key.size(), withArgument ? ZEPH10REQ_VOLUME_LIST : 0,
                withArgument ? argument : 0);
}

ZEPH10CatalogueReply ZEPH10Catalogue_ListRepositories(ZEPH10APIControl* api, const ZEPH10CustomerMediaKey& key) {
    return Keep(api, ZEPH10FN_LIST_REPOSITORY, key.data(), key.size());
}

ZEPH10CatalogueReply ZEPH10Catalogue_ListClusters(ZEPH10APIControl* api, const ZEPH10CustomerKey& customer) {
    return Keep(api, ZEPH10FN_LIST_CLUSTER, customer.data(), customer.size());
}

ZEPH10CatalogueReply ZEPH10Catalogue_ListContainers(ZEPH10APIControl* api) {
    return Keep(api, ZEPH10FN_LIST_CONTAINER, nullptr, 0);
}

ZEPH10CatalogueReply ZEPH10Catalogue_ListAttributes(ZEPH10APIControl* api, const ZEPH10AttributeListRequest& key) {
    return Keep(api, ZEPH10FN_LIST_ATTRIBUTES, key.data(), key.size());
}

ZEPH10CatalogueReply ZEPH10Catalogue_GetAttributeTypes(ZEPH10APIControl* api, const ZEPH10CustomerKey& customer) {
    return Keep(api, ZEPH10FN_GET_ATTRIBUTE_TYPE, customer.data(), customer.size());
}

ZEPH10CatalogueOutcome ZEPH10Catalogue_GetVolume(ZEPH10APIControl* api, const ZEPH10VolumeKey& key,
                                                 ZEPH10VolumeBody& body) {
    return Read(api, ZEPH10FN_GET_VOLUME, key.data(), key.size(), body, ZEPH10VolumeBody::kSize);
}

ZEPH10CatalogueOutcome ZEPH10Catalogue_GetGenericVolume(ZEPH10APIControl* api, const ZEPH10GenericVolumeRequest& request,
                                                        ZEPH10VolumeKey& found) {
    return Read(api, ZEPH10FN_GET_GENERIC_VOLUME, request.data(), request.size(), found, 0);
}

ZEPH10CatalogueOutcome ZEPH10Catalogue_SplitBarcode(ZEPH10APIControl* api, const ZEPH10SplitBarcodeRequest& request,
                                                    ZEPH10BarcodeParseResult& result) {
    return Read(api, ZEPH10FN_SPLIT_BARCODE, request.data(), request.size(), result, 0);
}

namespace {

// Journaling applies only to a control that holds a journal. A null control counts as none.
ZEPH10ChangeJournal* JournalOf(ZEPH10APIControl* api) { return api ? api->journal.get() : nullptr; }

std::string CodeText(int code) {
    char text[ZEPH10_CODE_TEXT_SIZE];
    // The result becomes a std::string before the local buffer goes out of scope.
    return ZEPH10API_ReturnCodeText(static_cast<unsigned>(code), text);
}

// The volume's fields just before a write, unless the caller holds them: `read` is filled and
// pointed at, or `error` says why it could not be.
const ZEPH10VolumeBody* BeforeImage(ZEPH10APIControl* api, const ZEPH10VolumeUpdateBuffer& buffer,
                                    const ZEPH10VolumeBody* given, ZEPH10VolumeBody& read, std::string& error) {
    // A before-image the caller passes is used as is, saving a Get-Volume round trip. Otherwise
    // the volume is read now, before the update is sent.
    if (given) return given;
    const ZEPH10VolumeKey key(buffer.customerId(), buffer.mediaId(), buffer.volumeId());
    const ZEPH10CatalogueOutcome outcome = ZEPH10Catalogue_GetVolume(api, key, read);
    if (outcome.ok()) return &read;
    // On a failed read the result is null and error holds the code's text. The write still goes
    // ahead, and the journal line carries the error.
    error = CodeText(outcome.code);
    return nullptr;
}

void JournalVolume(ZEPH10APIControl* api, const char* request, const ZEPH10VolumeUpdateBuffer& buffer,
                   const ZEPH10VolumeBody* before, const std::string& beforeError, const ZEPH10JournalAnswer& answer,
                   bool preview) {
    // Callers reach this only after JournalOf found a journal, which this dereference relies on.
    ZEPH10ChangeJournal& journal = *api->journal;
    // A write that leaves every field as it was is no change.
    if (before && !ZEPH10Journal_VolumeFieldsDiffer(*before, buffer.body())) return;
    // Without a before-image (Add-Volume, or a failed read) the line is always appended. Either
    // the caller's preview flag or the journal's own preview mode marks it as a preview.
    journal.Append(ZEPH10Journal_VolumeLine(journal.program(), request, buffer, before, beforeError, answer,
                                            preview || journal.preview()));
}

// The attribute's value before the write, from the journal's listing of the media (listed now
// when it is not held). False, with `error`, when it cannot be listed.
// The values attribute `buffer.number()` has on the volumes of the buffer's media, volume-id and
// value (List-Attributes: the server lists a whole media at a time).
ZEPH10CatalogueOutcome ListAttributeValues(ZEPH10APIControl* api, const ZEPH10AttributeWriteBuffer& buffer,
                                           std::vector<std::pair<std::string, std::string>>& values) {
    // values is cleared first, so after a failed listing the caller sees no pairs.
    values.clear();
    const ZEPH10AttributeListRequest request(buffer.customerId(), buffer.mediaId(), buffer.number());
    ZEPH10CatalogueReply list = ZEPH10Catalogue_ListAttributes(api, request);
    const ZEPH10CatalogueOutcome outcome = list;
    // On failure Keep has already released the reply, so only the outcome is returned.
    if (!list.ok()) return outcome;
    values.reserve(list.records.count());
    for (size_t i = 0; i < list.records.count(); ++i) {
        ZEPH10AttributeRecord attribute;
        attribute.Decode(list.records.at(i), list.records.recordSize());
        // Records of any other attribute number are skipped.
        if (attribute.number() == buffer.number()) values.emplace_back(attribute.volumeId(), attribute.value());
    }
    // The reply is released only after every record has been decoded into values.
    Free(api, list.reply);
    return outcome;
}

// The attribute's value before the write, from the journal's listing of the media (listed now
// when it is not held). False, with `error`, when it cannot be listed.
bool AttributeBefore(ZEPH10APIControl* api, const ZEPH10AttributeWriteBuffer& buffer, std::string& value, bool& found,
                     std::string& error) {
    ZEPH10AttributeImages& images = api->journal->attributeImages();
    const ZEPH10AttributeImages::Key key{buffer.customerId(), buffer.mediaId(), buffer.number()};
    const std::string volume = buffer.volumeId();
    // A held listing answers without a round trip. There, found false means the volume lacks the
    // attribute.
    if (images.Find(key, volume, value, found)) return true;
    std::vector<std::pair<std::string, std::string>> values;
    const ZEPH10CatalogueOutcome listed = ListAttributeValues(api, buffer, values);
    if (!listed.ok()) {
        error = CodeText(listed.code);
        return false;
    }
    // Keep leaves a listing another session kept meanwhile untouched, so the second Find reads
    // whichever listing is held.
    images.Keep(key, std::move(values));
    if (images.Find(key, volume, value, found)) return true;
    error = "the listing was not kept";  // only when many sessions list more media than are held
    return false;
}

void JournalAttribute(ZEPH10APIControl* api, const ZEPH10AttributeWriteBuffer& buffer, bool preview,
                      const std::function<ZEPH10JournalAnswer()>& send) {
    std::string value, error;
    bool found = false;
    // The before-value is read before send runs, so it reflects the catalogue ahead of this write.
    const bool read = AttributeBefore(api, buffer, value, found, error);
    // For a write, send performs Put-Attribute. For a preview it returns ZEPH10JournalAnswer{}.
    // The shared listing then takes the new value after a successful or unsent write, so a failed
    // write leaves it unchanged.
    const ZEPH10JournalAnswer answer = send();
    ZEPH10ChangeJournal& journal = *api->journal;
    // What the catalogue holds now: the written value, or (a preview) what a run would have left.
    if (!answer.sent || answer.code == 0)
        journal.attributeImages().Wrote({buffer.customerId(), buffer.mediaId(), buffer.number()}, buffer.volumeId(),
                                        buffer.value());
    // An absent attribute and an empty one read alike.
    if (read && value == buffer.value()) return;
    // Reaching this line means the value differs or could not be read. The before-value is passed
    // only when it was both read and found; otherwise null goes with any error text.
    journal.Append(ZEPH10Journal_AttributeLine(journal.program(), buffer, read && found ? &value : nullptr, error,
                                               answer, preview || journal.preview()));
}

}  // namespace

ZEPH10CatalogueOutcome ZEPH10Catalogue_UpdateVolume(ZEPH10APIControl* api, const ZEPH10VolumeUpdateBuffer& buffer,
                                                    const ZEPH10VolumeBody* before) {
    // Without a journal the update is sent at once, with no before-image read.
    if (!JournalOf(api)) return Change(api, ZEPH10FN_UPDATE_VOLUME, buffer.data(), buffer.size());
    ZEPH10VolumeBody read;
    std::string error;
    const ZEPH10VolumeBody* image = BeforeImage(api, buffer, before, read, error);
    const ZEPH10CatalogueOutcome out = Change(api, ZEPH10FN_UPDATE_VOLUME, buffer.data(), buffer.size());
    // The journal line carries sent true and the server's code, whether or not the update
    // succeeded.
    JournalVolume(api, "Update-Volume", buffer, image, error, {true, out.code}, false);
    return out;
}

ZEPH10CatalogueOutcome ZEPH10Catalogue_AddVolume(ZEPH10APIControl* api, const ZEPH10VolumeUpdateBuffer& buffer) {
    const ZEPH10CatalogueOutcome out = Change(api, ZEPH10FN_ADD_VOLUME, buffer.data(), buffer.size());
    // Add-Volume has no before-image: null and an empty error are passed, so a journal line is
    // always appended.
    if (JournalOf(api)) JournalVolume(api, "Add-Volume", buffer, nullptr, std::string(), {true, out.code}, false);
    return out;
}

ZEPH10CatalogueOutcome ZEPH10Catalogue_PutAttribute(ZEPH10APIControl* api, const ZEPH10AttributeWriteBuffer& buffer) {
    if (!JournalOf(api)) return Change(api, ZEPH10FN_PUT_ATTRIBUTE, buffer.data(), buffer.size());
    ZEPH10CatalogueOutcome out;
    // The lambda sends the write from inside JournalAttribute, after the before-value is read. It
    // stores the outcome in out by reference.
    JournalAttribute(api, buffer, false, [&] {
        out = Change(api, ZEPH10FN_PUT_ATTRIBUTE, buffer.data(), buffer.size());
        return ZEPH10JournalAnswer{true, out.code};
    });
    return out;
}

ZEPH10CatalogueOutcome ZEPH10Catalogue_ReadAttribute(ZEPH10APIControl* api, const ZEPH10AttributeWriteBuffer& buffer,
                                                     std::string& value, bool& found) {
    // value and found are reset first, so a failed listing or an absent volume gives an empty
    // value with found false.
    value.clear();
    found = false;
    std::vector<std::pair<std::string, std::string>> values;
    // Each read lists the whole media. It neither consults nor fills the run's shared listing.
    const ZEPH10CatalogueOutcome listed = ListAttributeValues(api, buffer, values);
    const std::string volume = buffer.volumeId();
    for (const auto& [listedVolume, listedValue] : values) {
        if (listedVolume != volume) continue;
        value = listedValue;
        found = true;
        break;
    }
    // The listing's outcome is returned even when the volume is not among its records.
    return listed;
}

void ZEPH10Catalogue_PreviewUpdateVolume(ZEPH10APIControl* api, const ZEPH10VolumeUpdateBuffer& buffer,
                                         const ZEPH10VolumeBody* before) {
    if (!JournalOf(api)) return;
    ZEPH10VolumeBody read;
    std::string error;
    const ZEPH10VolumeBody* image = BeforeImage(api, buffer, before, read, error);
    // Nothing is sent: an empty answer and preview true go into the journal line.
    JournalVolume(api, "Update-Volume", buffer, image, error, {}, true);
}

void ZEPH10Catalogue_PreviewAddVolume(ZEPH10APIControl* api, const ZEPH10VolumeUpdateBuffer& buffer) {
    if (JournalOf(api)) JournalVolume(api, "Add-Volume", buffer, nullptr, std::string(), {}, true);
}

void ZEPH10Catalogue_PreviewPutAttribute(ZEPH10APIControl* api, const ZEPH10AttributeWriteBuffer& buffer) {
    // No request is sent, yet JournalAttribute still lets the shared listing take the would-be
    // value, as a real write would.
    if (JournalOf(api)) JournalAttribute(api, buffer, true, [] { return ZEPH10JournalAnswer{}; });
}

ZEPH10CatalogueOutcome ZEPH10Catalogue_AddRepository(ZEPH10APIControl* api, const ZEPH10RepositoryWriteBuffer& buffer) {
    // Repository and customer writes go straight through Change, with no journaling.
    return Change(api, ZEPH10FN_ADD_REPOSITORY, buffer.data(), buffer.size());
}

ZEPH10CatalogueOutcome ZEPH10Catalogue_UpdateRepository(ZEPH10APIControl* api,
                                                        const ZEPH10RepositoryWriteBuffer& buffer) {
    return Change(api, ZEPH10FN_UPDATE_REPOSITORY, buffer.data(), buffer.size());
}

ZEPH10CatalogueOutcome ZEPH10Catalogue_AddCustomer(ZEPH10APIControl* api, const ZEPH10CustomerRecord& record) {
    return Change(api, ZEPH10FN_ADD_CUSTOMER, record.data(), record.size());
}

ZEPH10CatalogueOutcome ZEPH10Catalogue_UpdateCustomer(ZEPH10APIControl* api, const ZEPH10CustomerRecord& record) {
    return Change(api, ZEPH10FN_UPDATE_CUSTOMER, record.data(), record.size());
}
