/*
 * Answers one client connection's decoded requests from the shared catalogue. Handle passes each
 * request to Dispatch, which applies the logon gate and the function table check, then hands it to
 * one handler per function; Handle then stamps the reply's level. Logon sets user_ and, with
 * encryption on, encrypting_, so a Logon must succeed before any function other than Logon or
 * List-SSO gets past the gate. List handlers read catalogue maps whose keys are fixed-width ids
 * (customer 4, media 4, volume 10 characters), and write handlers change those maps in place, so
 * every session sees the others' changes.
 */
#include "sim_session.h"

#include <arpa/inet.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>

#include "server/api_control.h"
#include "server/api_logon.h"
#include "server/functions.h"
#include "server/records/barcode_parse_result.h"
#include "server/records/byte_order.h"
#include "server/records/data_cluster.h"
#include "server/records/list_reply.h"
#include "server/records/request_payloads.h"
#include "server/records/volume_key.h"
#include "text/clock.h"
#include "server/records/volume.h"

namespace sim {

namespace {

// A reply with only a return code and a feedback byte: no payload, and the record counts keep
// their defaults.
Reply Code(uint8_t code, uint8_t feedback = 0) {
    Reply r;
    r.returnCode = code;
    r.feedback = feedback;
    return r;
}

// Encodes the records back to back, each Record::kSize bytes; available counts the excluded ones
// too, so 3 records with 2 excluded give returned 3, available 5 and a payload of 3 * kSize bytes.
template <class Record>
Reply List(const std::vector<const Record*>& records, uint32_t excluded = 0) {
    Reply r;
    r.recordSize = Record::kSize;
    r.returned = static_cast<uint32_t>(records.size());
    r.available = r.returned + excluded;
    r.excluded = excluded;
    r.payload.resize(records.size() * Record::kSize);
    for (size_t i = 0; i < records.size(); ++i) records[i]->Encode(r.payload.data() + i * Record::kSize);
    return r;
}

// Clips the field to the payload instead of reading past it: an offset at or past the end gives
// "", and a 10-byte payload read at offset 8 with width 4 passes just the 2 bytes present.
std::string Field(const std::vector<uint8_t>& p, size_t offset, size_t width) {
    if (offset >= p.size()) return "";
    size_t n = std::min(width, p.size() - offset);
    return zeph10::GetText(p.data() + offset, n);
}

// Reads two hex digits per byte; any length but 32 characters, or a pair sscanf cannot read, gives
// false, and out may by then hold some bytes already.
bool HexDigest(const std::string& hex, uint8_t out[16]) {
    if (hex.size() != 32) return false;
    for (size_t i = 0; i < 16; ++i) {
        unsigned v = 0;
        if (std::sscanf(hex.c_str() + 2 * i, "%2x", &v) != 1) return false;
        out[i] = static_cast<uint8_t>(v);
    }
    return true;
}

}  // namespace

// The level is set after Dispatch, so the Logon that switches encrypting_ on already gets level 4
// on its own reply.
Reply Session::Handle(const Request& request) {
    Reply reply = Dispatch(request);
    reply.level = encrypting_ ? 4 : 3;
    return reply;
}

// Bypasses Dispatch, so neither user_ nor the catalogue is touched, yet the level follows the same
// rule as Handle.
Reply Session::Refuse(uint8_t returnCode) const {
    Reply reply;
    reply.returnCode = returnCode;
    reply.level = encrypting_ ? 4 : 3;
    return reply;
}

// Every request is held to its row of the function table (server/functions.h), the one the
// client builds its requests from: flags (the transport's own left out) and payload size. A
// request its row does not admit is answered with 14, after the logon gate as for any request.
bool Session::Admitted(const Request& q) {
    // A function with no row is never admitted; the transport's flags are masked off first, so
    // they never make a request fail its row.
    const ZEPH10FunctionSpec* row = ZEPH10Function_Find(q.function);
    return row && ZEPH10Function_Admits(*row, q.flags & ~ZEPH10REQ_TRANSPORT_FLAGS, q.payload.size());
}

// Logon and List-SSO come before the logon gate; every other request is checked in this order:
// logged on, known function, admitted. So a client that has not logged on gets the no-logon code
// even for an unknown function, and a function with a row but no case below falls to the default.
Reply Session::Dispatch(const Request& q) {
    if (q.function == ZEPH10FN_LOGON) return Logon(q);
    if (q.function == ZEPH10FN_LIST_SSO) return Admitted(q) ? ListSso(q) : Code(ZEPH10API_RC_INVALID_LENGTH);
    if (!user_) return Code(ZEPH10API_RC_NO_LOGON);
    if (!ZEPH10Function_Find(q.function)) return Code(ZEPH10API_RC_UNKNOWN_COMMAND);
    if (!Admitted(q)) return Code(ZEPH10API_RC_INVALID_LENGTH);
    switch (q.function) {
        case ZEPH10FN_ID_SERVER: return IdServer();
        case ZEPH10FN_INHERIT_ACCESS: return InheritAccess(q);
        case ZEPH10FN_LIST_CUSTOMER: return ListCustomer();
        case ZEPH10FN_LIST_MEDIA: return ListMedia(q);
        case ZEPH10FN_LIST_VOLUME: return ListVolume(q);
        case ZEPH10FN_GET_VOLUME: return GetVolume(q);
        case ZEPH10FN_UPDATE_VOLUME: return UpdateVolume(q, false);
        case ZEPH10FN_ADD_VOLUME: return UpdateVolume(q, true);
        case ZEPH10FN_LIST_REPOSITORY: return ListRepository(q);
        case ZEPH10FN_ADD_REPOSITORY: return WriteRepository(q, true);
        case ZEPH10FN_UPDATE_REPOSITORY: return WriteRepository(q, false);
        case ZEPH10FN_LIST_CLUSTER: return ListCluster(q);
        case ZEPH10FN_LIST_CONTAINER: return ListContainer();
        case ZEPH10FN_LIST_ATTRIBUTES: return ListAttributes(q);
        case ZEPH10FN_GET_ATTRIBUTE_TYPE: return GetAttributeType(q);
        case ZEPH10FN_PUT_ATTRIBUTE: return PutAttribute(q);
        case ZEPH10FN_SPLIT_BARCODE: return SplitBarcode(q);
        case ZEPH10FN_GET_GENERIC_VOLUME: return GetGenericVolume(q);
        case ZEPH10FN_ADD_CUSTOMER: return WriteCustomer(q, true);
        case ZEPH10FN_UPDATE_CUSTOMER: return WriteCustomer(q, false);
        default: return Code(ZEPH10API_RC_UNKNOWN_COMMAND);
    }
}

// --- session -----------------------------------------------------------------------------

Reply Session::Logon(const Request& q) {
    // From the Logon reply on, an encrypting server answers at level 4, whatever the outcome.
    if (encrypt_) encrypting_ = true;
    // Cleared before any check, so a failed or malformed Logon leaves the session logged off even
    // if it was logged on before.
    user_ = nullptr;
    if (!Admitted(q)) return Code(ZEPH10API_RC_INVALID_LENGTH);
    const std::vector<uint8_t>& p = q.payload;
    // The Logon request's layout is the client's (server/api_logon.h).
    using L = ZEPH10LogonLayout;
    // The user-id field is read first and the principal field only when the user-id is empty.
    std::string id = Field(p, L::kUserId, L::kUserIdWidth);
    if (id.empty()) id = Field(p, L::kPrincipal, L::kPrincipalWidth);
    // After single sign-on the Logon names no user and carries no password.
    User* signedOn = SingleSignOnUser(p);
    // A user found by single sign-on takes precedence over any id named in the request.
    User* user = signedOn ? signedOn : catalogue_.FindUser(id);
    // Unknown user and wrong password get the same answer: the reply tells nothing about ids.
    if (!user) return Code(ZEPH10API_RC_AUTHORIZATION);
    // Single sign-on accepts outright; the plain-password flag needs both the full plain field and
    // the short password field to match; otherwise the 16 password bytes must equal the stored hex
    // digest or the MD5 of the stored password.
    bool accepted = false;
    if (signedOn) {
        accepted = true;
    } else if (zeph10::GetLE32(p.data() + L::kLogonFlags) & L::kPlainPasswordFlag) {
        // The password field carries the password's first 16 characters in this mode.
        accepted = !user->password.empty() && Field(p, L::kPlainPassword, L::kPlainPasswordWidth) == user->password &&
                   Field(p, L::kPassword, L::kPasswordWidth) == user->password.substr(0, L::kPasswordWidth);
    } else {
        // The stored digest is tried first; the MD5 of the plain password is computed only when
        // that fails and a plain password is stored, so a user with neither can never log on this
        // way.
        uint8_t expected[16];
        if (HexDigest(user->passwordDigest, expected) && std::memcmp(expected, p.data() + L::kPassword, 16) == 0)
            accepted = true;
        if (!accepted && !user->password.empty()) {
            unsigned int n = 0;
            EVP_Digest(user->password.data(), user->password.size(), expected, &n, EVP_md5(), nullptr);
            accepted = std::memcmp(expected, p.data() + L::kPassword, 16) == 0;
        }
    }
    if (!accepted) return Code(ZEPH10API_RC_AUTHORIZATION);

    // The user record is zero-filled, FillGaps is given the ranges of the fields written below,
    // and the fields are then set from the stored user.
    Reply r;
    using U = ZEPH10UserRecordLayout;
    r.payload.assign(ZEPH10API_USER_RECORD_SIZE, 0);
    uint8_t* u = r.payload.data();
    FillGaps(u, r.payload.size(),
             {{U::kPreviousLogonTime, U::kPreviousLogonTime + 4},
              {U::kPreviousLogonAddress, U::kPreviousLogonAddress + 4},
              {U::kAccessFlags, U::kAccessFlags + 4}},
             FillerSeed("user", user->userId));
    zeph10::PutLE32(u + U::kPreviousLogonTime, user->previousLogonTime);
    // address starts at zero, so when inet_pton cannot parse the stored text the four address
    // bytes are sent as zero.
    in_addr address{};
    inet_pton(AF_INET, user->previousLogonAddress.c_str(), &address);
    std::memcpy(u + U::kPreviousLogonAddress, &address, 4);
    u[U::kInheritByte] = user->inherit ? U::kInheritBit : 0;
    // This logon becomes the previous one of the next.
    user->previousLogonTime = static_cast<uint32_t>(OBQClock_Now());
    user->previousLogonAddress = peer_;
    user_ = user;
    return r;
}

// A fixed 1128-byte identity: name, start time and version are written over the filled bytes; the
// second range runs from the start time through the end of the version, covering both fields and
// anything between them.
Reply Session::IdServer() {
    Reply r;
    r.payload.assign(1128, 0);
    uint8_t* p = r.payload.data();
    using S = ZEPH10ServerIdentityLayout;
    FillGaps(p, r.payload.size(), {{S::kName, S::kName + S::kNameWidth}, {S::kStartTime, S::kVersion + S::kVersionWidth}},
             FillerSeed("server", catalogue_.server.name));
    zeph10::PutText(p + S::kName, S::kNameWidth, catalogue_.server.name);
    zeph10::PutLE32(p + S::kStartTime, catalogue_.server.startTime);
    zeph10::PutText(p + S::kVersion, S::kVersionWidth, catalogue_.server.version);
    return r;
}

Reply Session::InheritAccess(const Request& q) {
    using I = ZEPH10InheritAccessLayout;
    // Only checks rights and that the named user exists; user_ stays the same, and a user without
    // the inherit right gets the security code before the name is looked up.
    if (!user_->inherit) return Code(ZEPH10API_RC_SECURITY);
    if (!catalogue_.FindUser(Field(q.payload, I::kUserId, I::kUserIdWidth))) return Code(ZEPH10API_RC_UNKNOWN_USER);
    return Code(ZEPH10API_RC_OK);
}

// --- lists -------------------------------------------------------------------------------

Reply Session::ListCustomer() {
    // Every customer in the catalogue, in the map's key order.
    std::vector<const ZEPH10CustomerRecord*> records;
    records.reserve(catalogue_.customers.size());
    for (const auto& [key, c] : catalogue_.customers) records.push_back(&c);
    return List(records);
}

Reply Session::ListMedia(const Request& q) {
    // The whole payload is the customer id; unpadding and padding to 4 makes "AB" and "AB  "
    // select the same customer.
    std::string customer(q.payload.begin(), q.payload.end());
    customer = Pad(Unpad(customer), 4);
    if (!catalogue_.customers.count(customer)) return Code(ZEPH10API_RC_UNKNOWN_CUSTOMER);
    std::vector<const ZEPH10MediaRecord*> records;
    // Media keys begin with the 4-character customer, so starting at lower_bound and stopping at
    // the first key with another prefix yields exactly that customer's media in key order.
    for (auto it = catalogue_.media.lower_bound(customer); it != catalogue_.media.end() &&
                                                           it->first.compare(0, 4, customer) == 0;
         ++it)
        records.push_back(&it->second);
    return List(records);
}

template <class Record>
Reply Session::ListUnderMedia(const Request& q, const std::map<std::string, Record>& table) {
    // Unknown customer is reported before unknown media; the 8-character customer-plus-media key
    // then bounds the walk over the table, as in ListMedia.
    ZEPH10CustomerMediaKey key;
    key.Decode(q.payload.data(), q.payload.size());
    if (!catalogue_.customers.count(Pad(key.customerId(), 4))) return Code(ZEPH10API_RC_UNKNOWN_CUSTOMER);
    std::string prefix = Catalogue::MediaKey(key.customerId(), key.mediaId());
    if (!catalogue_.media.count(prefix)) return Code(ZEPH10API_RC_UNKNOWN_MEDIA);
    std::vector<const Record*> records;
    for (auto it = table.lower_bound(prefix); it != table.end() && it->first.compare(0, 8, prefix) == 0; ++it)
        records.push_back(&it->second);
    return List(records);
}

Reply Session::ListVolume(const Request& q) { return ListUnderMedia(q, catalogue_.volumes); }

Reply Session::ListRepository(const Request& q) { return ListUnderMedia(q, catalogue_.repositories); }

Reply Session::ListCluster(const Request& q) {
    // With no cluster entry for a known customer, the reply has a record size but returned and
    // available stay at their defaults with an empty payload.
    std::string customer = Pad(Field(q.payload, 0, 4), 4);
    if (!catalogue_.customers.count(customer)) return Code(ZEPH10API_RC_UNKNOWN_CUSTOMER);
    Reply r;
    r.recordSize = kClusterRecordSize;
    auto found = catalogue_.clusters.find(customer);
    if (found == catalogue_.clusters.end()) return r;
    r.payload.resize(found->second.size() * kClusterRecordSize);
    size_t i = 0;
    for (const auto& [number, name] : found->second) {
        // i counts the records written, so after the loop it is both the returned and the
        // available count.
        uint8_t* p = r.payload.data() + i++ * kClusterRecordSize;
        using C = ZEPH10DataClusterRecord;
        FillGaps(p, kClusterRecordSize, {{C::kNumber, C::kNumber + 4}, {C::kName, C::kName + C::kNameWidth}},
                 FillerSeed("cluster", customer + std::to_string(number)));
        zeph10::PutLE32(p + C::kNumber, number);
        zeph10::PutText(p + C::kName, C::kNameWidth, name);
    }
    r.returned = r.available = static_cast<uint32_t>(i);
    return r;
}

Reply Session::ListContainer() {
    // All containers in number order; the request carries nothing that filters them.
    std::vector<const ZEPH10ContainerRecord*> records;
    for (const auto& [number, c] : catalogue_.containers) records.push_back(&c);
    return List(records);
}

Reply Session::ListAttributes(const Request& q) {
    ZEPH10AttributeListRequest key;
    key.Decode(q.payload.data(), q.payload.size());
    if (!catalogue_.customers.count(Pad(key.customerId(), 4))) return Code(ZEPH10API_RC_UNKNOWN_CUSTOMER);
    if (!catalogue_.media.count(Catalogue::MediaKey(key.customerId(), key.mediaId()))) return Code(ZEPH10API_RC_UNKNOWN_MEDIA);
    // resize keeps the first 16 characters of the key built with an empty volume, padding with NUL
    // if shorter; each matching key holds the volume id in characters 16 to 25.
    std::string prefix = Catalogue::AttributeKey(key.customerId(), key.mediaId(), key.number(), "");
    prefix.resize(16);
    Reply r;
    r.recordSize = ZEPH10AttributeRecord::kSize;
    std::vector<ZEPH10AttributeRecord> records;
    for (auto it = catalogue_.attributes.lower_bound(prefix);
         it != catalogue_.attributes.end() && it->first.compare(0, 16, prefix) == 0; ++it) {
        // Each record is filled, then given the volume id, the requested number and the stored
        // value; the list payload is built by ZEPH10ListReply_Build rather than by List.
        ZEPH10AttributeRecord a;
        FillGaps(a.data(), a.size(), {{0, 16}, {68, 324}}, FillerSeed("attribute", it->first));
        a.setVolumeId(Unpad(it->first.substr(16, 10)));
        a.setNumber(key.number());
        a.setValue(it->second);
        records.push_back(a);
    }
    r.payload = ZEPH10ListReply_Build(records);
    r.returned = r.available = static_cast<uint32_t>(records.size());
    return r;
}

Reply Session::GetAttributeType(const Request& q) {
    std::string customer = Pad(Field(q.payload, 0, 4), 4);
    if (!catalogue_.customers.count(customer)) return Code(ZEPH10API_RC_UNKNOWN_CUSTOMER);
    Reply r;
    auto found = catalogue_.attributeTypes.find(customer);
    if (found == catalogue_.attributeTypes.end()) return r;
    // Each entry is a little-endian number at 0 and a 40-character name at 4; the payload starts
    // zeroed, so any bytes after the name stay zero, and a customer with no types gets an empty
    // reply.
    r.payload.assign(found->second.size() * kAttributeTypeEntrySize, 0);
    for (size_t i = 0; i < found->second.size(); ++i) {
        uint8_t* p = r.payload.data() + i * kAttributeTypeEntrySize;
        zeph10::PutLE32(p, found->second[i].number);
        zeph10::PutText(p + 4, 40, found->second[i].name);
    }
    r.recordSize = kAttributeTypeEntrySize;
    r.returned = r.available = static_cast<uint32_t>(found->second.size());
    return r;
}

// --- volumes -----------------------------------------------------------------------------

Reply Session::GetVolume(const Request& q) {
    ZEPH10VolumeKey key;
    key.Decode(q.payload.data(), q.payload.size());
    // The volume is looked up first; only on a miss are customer and media checked, to report
    // which part of the key is unknown.
    auto found = catalogue_.volumes.find(Catalogue::VolumeKey(key.customerId(), key.mediaId(), key.volumeId()));
    if (found == catalogue_.volumes.end()) {
        if (!catalogue_.customers.count(Pad(key.customerId(), 4))) return Code(ZEPH10API_RC_UNKNOWN_CUSTOMER);
        if (!catalogue_.media.count(Catalogue::MediaKey(key.customerId(), key.mediaId()))) return Code(ZEPH10API_RC_UNKNOWN_MEDIA);
        return Code(ZEPH10API_RC_UNKNOWN_VOLUME);
    }
    Reply r;
    // The reply is the record's body only: the bytes from kBodyOffset to the end of the record.
    r.payload.assign(found->second.data() + ZEPH10VolumeRecord::kBodyOffset,
                     found->second.data() + ZEPH10VolumeRecord::kSize);
    return r;
}

Reply Session::UpdateVolume(const Request& q, bool add) {
    // Checks run customer, media, then an empty volume id (invalid data), before add or update is
    // chosen.
    ZEPH10VolumeUpdateBuffer buffer;
    buffer.Decode(q.payload.data(), q.payload.size());
    std::string customer = buffer.customerId(), mediaId = buffer.mediaId(), volume = buffer.volumeId();
    if (!catalogue_.customers.count(Pad(customer, 4))) return Code(ZEPH10API_RC_UNKNOWN_CUSTOMER);
    if (!catalogue_.media.count(Catalogue::MediaKey(customer, mediaId))) return Code(ZEPH10API_RC_UNKNOWN_MEDIA);
    if (volume.empty()) return Code(ZEPH10API_RC_INVALID_DATA);
    std::string key = Catalogue::VolumeKey(customer, mediaId, volume);
    auto found = catalogue_.volumes.find(key);
    ZEPH10VolumeRecord record = buffer.volumeRecord();
    // An add stores the record through PutVolume with no check of the filled bytes; a second add
    // of the same key gets the already-defined code.
    if (add) {
        if (found != catalogue_.volumes.end()) return Code(ZEPH10API_RC_VOLUME_DEFINED);
        catalogue_.PutVolume(customer, mediaId, record);
        return Code(ZEPH10API_RC_OK);
    }
    // An update replaces the whole stored record, but only if the filled bytes come back intact
    // and the reserved halfword is 0.
    if (found == catalogue_.volumes.end()) return Code(ZEPH10API_RC_UNKNOWN_VOLUME);
    // Whole records only: every byte this server filled must come back as it was sent.
    if (!GapsIntact(record.data(), record.size(), VolumeKnownRanges(), FillerSeed("volume", key)) ||
        record.U16(ZEPH10VolumeRecord::kReserved) != 0)
        return Code(ZEPH10API_RC_INVALID_DATA);
    found->second = record;
    return Code(ZEPH10API_RC_OK);
}

Reply Session::PutAttribute(const Request& q) {
    ZEPH10AttributeWriteBuffer buffer;
    buffer.Decode(q.payload.data(), q.payload.size());
    std::string customer = buffer.customerId(), mediaId = buffer.mediaId(), volume = buffer.volumeId();
    if (!catalogue_.customers.count(Pad(customer, 4))) return Code(ZEPH10API_RC_UNKNOWN_CUSTOMER);
    if (!catalogue_.media.count(Catalogue::MediaKey(customer, mediaId))) return Code(ZEPH10API_RC_UNKNOWN_MEDIA);
    auto target = catalogue_.volumes.find(Catalogue::VolumeKey(customer, mediaId, volume));
    if (target == catalogue_.volumes.end()) return Code(ZEPH10API_RC_UNKNOWN_VOLUME);
    std::string key = Catalogue::AttributeKey(customer, mediaId, buffer.number(), volume);
    // The value is stored even when empty, so an empty write still creates the key and counts as
    // added.
    bool added = !catalogue_.attributes.count(key);
    catalogue_.attributes[key] = buffer.value();
    // Flag N tells whether the volume has attribute data: set by a value, cleared with the last one.
    ZEPH10VolumeRecord& record = target->second;
    // A non-empty value sets N; an empty one keeps N only while VolumeHasAttributeData still
    // reports data for the volume, with this write already in the map.
    const bool hasData = !buffer.value().empty() || catalogue_.VolumeHasAttributeData(customer, mediaId, volume);
    record.setFlags(hasData ? record.flags() | ZEPH10VOLFLAG_N : record.flags() & ~uint32_t(ZEPH10VOLFLAG_N));
    // Feedback: 1 when the attribute was created, 0 when an existing value was replaced.
    return Code(ZEPH10API_RC_OK, added ? 1 : 0);
}

Reply Session::GetGenericVolume(const Request& q) {
    ZEPH10GenericVolumeRequest request;
    request.Decode(q.payload.data(), q.payload.size());
    // Walks the customer's media in key order; the first media holding the volume wins, and the
    // reply is a volume key with the ids as the request gave them and the media id unpadded.
    std::string customer = Pad(request.customerId(), 4);
    if (!catalogue_.customers.count(customer)) return Code(ZEPH10API_RC_UNKNOWN_CUSTOMER);
    std::string volume = Pad(request.volumeId(), 10);
    for (auto it = catalogue_.media.lower_bound(customer);
         it != catalogue_.media.end() && it->first.compare(0, 4, customer) == 0; ++it) {
        if (!catalogue_.volumes.count(it->first + volume)) continue;
        ZEPH10VolumeKey key;
        key.setCustomerId(request.customerId());
        key.setMediaId(Unpad(it->first.substr(4, 4)));
        key.setVolumeId(request.volumeId());
        Reply r;
        r.payload.assign(key.data(), key.data() + key.size());
        return r;
    }
    return Code(ZEPH10API_RC_UNKNOWN_VOLUME);
}

// Split-BarCode. The barcode is the text up to its first NUL with surrounding spaces removed.
// An eight-character LTO label (six characters, "L", a digit) loses its two-character media
// suffix; any other barcode of one to ten printable characters is the volume-id itself; longer
// barcodes are refused (26), empty or unprintable ones too (67). A barcode "CUST.MEDIA.VOLUME"
// carries its own customer-id and media-id. A customer-id or media-id the
// request leaves empty is taken from the first volume of that id in the catalogue (customer,
// then media order); when none is found it stays empty.
Reply Session::SplitBarcode(const Request& q) {
    ZEPH10SplitBarcodeRequest request;
    request.Decode(q.payload.data(), q.payload.size());
    std::string barcode = request.barcode();
    while (!barcode.empty() && barcode.back() == ' ') barcode.pop_back();
    while (!barcode.empty() && barcode.front() == ' ') barcode.erase(barcode.begin());
    if (barcode.empty()) return Code(ZEPH10API_RC_BARCODE_INVALID);
    for (char c : barcode)
        if (!std::isprint(static_cast<unsigned char>(c))) return Code(ZEPH10API_RC_BARCODE_INVALID);
    std::string volume = barcode;
    std::string customer = request.customerId(), mediaId = request.mediaId();
    // A volume identity "customer.media.volume" (as scan files written by the programs carry
    // it) names its customer and media itself.
    size_t firstDot = barcode.find('.'), lastDot = barcode.rfind('.');
    // A barcode with exactly two dots, a customer of 1 to 4 characters and a media of 1 to 4
    // splits: "AB.T1.VOL001" gives customer AB, media T1 and volume VOL001; "A.B" or
    // five-character parts are kept whole as the volume.
    if (firstDot != std::string::npos && firstDot != lastDot && barcode.find('.', firstDot + 1) == lastDot &&
        firstDot > 0 && firstDot <= 4 && lastDot - firstDot - 1 > 0 && lastDot - firstDot - 1 <= 4) {
        customer = barcode.substr(0, firstDot);
        mediaId = barcode.substr(firstDot + 1, lastDot - firstDot - 1);
        volume = barcode.substr(lastDot + 1);
        if (volume.empty()) return Code(ZEPH10API_RC_BARCODE_INVALID);
    }
    // "ABC123L5" becomes "ABC123"; the length check comes after, so an 8-character LTO label
    // passes and "ABCDEFGHIJK" (11) is refused.
    if (volume.size() == 8 && volume[6] == 'L' && std::isdigit(static_cast<unsigned char>(volume[7])))
        volume = volume.substr(0, 6);
    if (volume.size() > 10) return Code(ZEPH10API_RC_UNSUPPORTED_BARCODE);

    // The customer is checked only when one was given or taken from the barcode; an empty one is
    // looked up below instead.
    if (!customer.empty() && !catalogue_.customers.count(Pad(customer, 4))) return Code(ZEPH10API_RC_UNKNOWN_CUSTOMER);
    if (customer.empty() || mediaId.empty()) {
        // Every volume belongs to a media of the catalogue, so looking the volume up under each
        // media (of the given customer, when there is one) in key order finds the same first
        // volume as a walk over all volumes would, at a fraction of the cost.
        const std::string paddedVolume = Pad(volume, 10);
        const bool anyCustomer = customer.empty(), anyMedia = mediaId.empty();
        const std::string paddedCustomer = anyCustomer ? std::string() : Pad(customer, 4);
        const std::string paddedMedia = anyMedia ? std::string() : Pad(mediaId, 4);
        // With no customer, lower_bound of "" starts at the first media, so every customer is
        // searched; with a customer the walk stays within its prefix, and a given media id skips
        // all other media.
        for (auto it = catalogue_.media.lower_bound(paddedCustomer);
             it != catalogue_.media.end() && (anyCustomer || it->first.compare(0, 4, paddedCustomer) == 0); ++it) {
            if (!anyMedia && it->first.compare(4, 4, paddedMedia) != 0) continue;
            if (!catalogue_.volumes.count(it->first + paddedVolume)) continue;
            customer = Unpad(it->first.substr(0, 4));
            mediaId = Unpad(it->first.substr(4, 4));
            break;
        }
    }
    // Parse result: customer-id (4), media-id (4), volume-id (10), then fields of the server's own,
    // and a flag word at 28 that this server leaves 0.
    using B = ZEPH10BarcodeParseResult;
    ZEPH10BarcodeParseResult result;
    // The ranges handed to FillGaps are the id fields written just below and the flag word.
    FillGaps(result.data(), B::kSize, {{B::kCustomerId, B::kVolumeId + ZEPH10_VOLUME_ID_WIDTH}, {B::kFlags, B::kFlags + 4}},
             FillerSeed("barcode", barcode));
    result.setCustomerId(customer);
    result.setMediaId(mediaId);
    result.setVolumeId(volume);
    Reply r;
    r.payload.assign(result.data(), result.data() + B::kSize);
    return r;
}

// --- repositories and customers ----------------------------------------------------------

Reply Session::WriteRepository(const Request& q, bool add) {
    // The repository record sits at kRepositoryRecord inside the write buffer; its key is the
    // media key plus the repository id padded to 4.
    ZEPH10RepositoryWriteBuffer buffer;
    buffer.Decode(q.payload.data(), q.payload.size());
    std::string customer = buffer.customerId(), mediaId = buffer.mediaId();
    if (!catalogue_.customers.count(Pad(customer, 4))) return Code(ZEPH10API_RC_UNKNOWN_CUSTOMER);
    if (!catalogue_.media.count(Catalogue::MediaKey(customer, mediaId))) return Code(ZEPH10API_RC_UNKNOWN_MEDIA);
    ZEPH10RepositoryRecord record;
    record.Decode(q.payload.data() + ZEPH10RepositoryWriteBuffer::kRepositoryRecord, ZEPH10RepositoryRecord::kSize);
    if (record.repositoryId().empty()) return Code(ZEPH10API_RC_INVALID_DATA);
    std::string key = Catalogue::MediaKey(customer, mediaId) + Pad(record.repositoryId(), 4);
    bool exists = catalogue_.repositories.count(key) != 0;
    // Add refuses an existing key and update refuses a missing one; either way the stored record
    // is replaced whole.
    if (add && exists) return Code(ZEPH10API_RC_REPOSITORY_DEFINED);
    if (!add && !exists) return Code(ZEPH10API_RC_UNKNOWN_REPOSITORY);
    catalogue_.repositories[key] = record;
    return Code(ZEPH10API_RC_OK);
}

Reply Session::WriteCustomer(const Request& q, bool add) {
    // The whole payload is the customer record, keyed by its id padded to 4; add refuses an
    // existing customer and update a missing one, and the new record replaces the old whole.
    ZEPH10CustomerRecord record;
    record.Decode(q.payload.data(), q.payload.size());
    if (record.customerId().empty()) return Code(ZEPH10API_RC_INVALID_DATA);
    std::string key = Pad(record.customerId(), 4);
    bool exists = catalogue_.customers.count(key) != 0;
    if (add && exists) return Code(ZEPH10API_RC_CUSTOMER_DEFINED);
    if (!add && !exists) return Code(ZEPH10API_RC_UNKNOWN_CUSTOMER);
    catalogue_.customers[key] = record;
    return Code(ZEPH10API_RC_OK);
}

}  // namespace sim
