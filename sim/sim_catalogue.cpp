/*
 * Builds and keeps the emulator's catalogue in memory. LoadText parses a JSON document section by
 * section into the keyed maps. Generate fills the same maps from a short size spec. ToJson and
 * Save write the maps back in the shape LoadText reads. Every map key joins fixed-width,
 * NUL-padded parts made by Pad, so std::map ordering groups each record under its customer and
 * media. Records get filler in their uninterpreted bytes from FillGaps, seeded from the record
 * kind and key, and GapsIntact can recompute it later. Sections must be read in order, because
 * media need their customer and repositories and volumes need their media.
 */
#include "sim_catalogue.h"

#include <arpa/inet.h>
#include <cjson/cJSON.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "runtime/flags.h"
#include "runtime/replace_file.h"

namespace sim {

// Copies at most width bytes and stops early at a NUL inside value, leaving the rest NUL.
// Pad("AB", 4) is "AB\0\0" and Pad("ABCDE", 4) is "ABCD". The result always has exactly width
// bytes, which keeps each key part at a fixed offset.
std::string Pad(std::string_view value, size_t width) {
    std::string out(width, '\0');
    size_t n = value.size() < width ? value.size() : width;
    for (size_t i = 0; i < n && value[i]; ++i) out[i] = value[i];
    return out;
}

// Undoes Pad: Unpad of "AB\0\0" is "AB". A field with no NUL is returned whole, so a full-width
// value survives the round trip.
std::string Unpad(std::string_view field) {
    size_t n = field.find('\0');
    return std::string(field.substr(0, n == std::string_view::npos ? field.size() : n));
}

// Eight bytes: the customer, then the media id, each padded to 4. This is also the prefix of every
// repository, volume and attribute key of that media.
std::string Catalogue::MediaKey(std::string_view customer, std::string_view mediaId) {
    return Pad(customer, 4) + Pad(mediaId, 4);
}
std::string Catalogue::VolumeKey(std::string_view customer, std::string_view mediaId, std::string_view volume) {
    return Pad(customer, 4) + Pad(mediaId, 4) + Pad(volume, 10);
}
// Twenty-six bytes: the media key, then the number as 8 lowercase hex digits at offset 8, then the
// volume padded to 10 at offset 16. Putting the number before the volume sorts one media's
// attributes by number first.
std::string Catalogue::AttributeKey(std::string_view customer, std::string_view mediaId, uint32_t number,
                                    std::string_view volume) {
    // Nine bytes hold the 8 digits and snprintf's terminating NUL. Because the width is fixed, 26
    // becomes "0000001a".
    char n[9];
    std::snprintf(n, sizeof n, "%08x", number);
    return Pad(customer, 4) + Pad(mediaId, 4) + n + Pad(volume, 10);
}

bool Catalogue::VolumeHasAttributeData(std::string_view customer, std::string_view mediaId,
                                       std::string_view volume) const {
    // Keys are customer, media, attribute number (8 hex digits), volume: scan the media's range.
    const std::string media = MediaKey(customer, mediaId), id = Pad(volume, 10);
    // lower_bound on the 8-byte prefix lands on the media's first key, since longer keys with that
    // prefix sort after it. The loop ends at the first key whose first 8 bytes differ, so only
    // this media's attributes are visited, whatever their number. An attribute with an empty value
    // does not count.
    for (auto it = attributes.lower_bound(media); it != attributes.end() && it->first.compare(0, 8, media) == 0; ++it)
        if (it->first.compare(16, 10, id) == 0 && !it->second.empty()) return true;
    return false;
}

// --- filler ------------------------------------------------------------------------------

uint32_t FillerSeed(std::string_view kind, std::string_view key) {
    // zlib's crc32 chains, so feeding kind and then key gives the CRC of their concatenation.
    // Including kind gives a customer and a media with the same key bytes different filler.
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(kind.data()), static_cast<uInt>(kind.size()));
    crc = crc32(crc, reinterpret_cast<const Bytef*>(key.data()), static_cast<uInt>(key.size()));
    return static_cast<uint32_t>(crc);
}

// The filler byte depends only on seed and index, so FillGaps and GapsIntact compute the same
// value independently. Mixing the index into the seed makes neighbouring bytes differ.
uint8_t FillerByte(uint32_t seed, size_t index) {
    uint32_t x = seed ^ static_cast<uint32_t>(index * 2654435761u);
    x ^= x >> 15;
    x *= 0x2c1b3c6dU;
    x ^= x >> 12;
    uint8_t b = static_cast<uint8_t>(x);
    // A zero result is replaced by 0xA5, so no filler byte ever equals the NUL a cleared field
    // would hold.
    return b ? b : 0xA5;
}

// known must be sorted by begin, non-overlapping and end-exclusive, because k only moves forward
// past ranges that end at or before i. With known {{0,4},{40,80}} and size 100, bytes 0-3 and
// 40-79 keep their values, while bytes 4-39 and 80-99 are overwritten.
void FillGaps(uint8_t* data, size_t size, const std::vector<Range>& known, uint32_t seed) {
    size_t k = 0;
    for (size_t i = 0; i < size; ++i) {
        while (k < known.size() && known[k].end <= i) ++k;
        if (k < known.size() && i >= known[k].begin) continue;
        data[i] = FillerByte(seed, i);
    }
}

// Walks the ranges exactly as FillGaps does and stops at the first gap byte that differs from the
// filler. Bytes inside known ranges are never compared, so any value there passes.
bool GapsIntact(const uint8_t* data, size_t size, const std::vector<Range>& known, uint32_t seed) {
    size_t k = 0;
    for (size_t i = 0; i < size; ++i) {
        while (k < known.size() && known[k].end <= i) ++k;
        if (k < known.size() && i >= known[k].begin) continue;
        if (data[i] != FillerByte(seed, i)) return false;
    }
    return true;
}

// Each table below lists half-open byte ranges, ascending and without overlap, as FillGaps and
// GapsIntact require. The function-local static is built on the first call and returned by
// reference afterwards.
const std::vector<Range>& VolumeKnownRanges() {
    static const std::vector<Range> r = {{0, 12},    {48, 52},   {56, 58},   {60, 76},   {88, 96},
                                         {132, 140}, {176, 180}, {204, 208}, {228, 240}, {244, 256},
                                         {264, 268}, {276, 280}, {284, 288}};
    return r;
}
const std::vector<Range>& CustomerKnownRanges() {
    static const std::vector<Range> r = {{0, 4}, {40, 80}, {300, 308}, {312, 317}, {320, 321}};
    return r;
}
const std::vector<Range>& MediaKnownRanges() {
    static const std::vector<Range> r = {{0, 8}, {44, 64}};
    return r;
}
const std::vector<Range>& RepositoryKnownRanges() {
    static const std::vector<Range> r = {{0, 4}, {40, 60}, {64, 68}};
    return r;
}

// --- flag letters ------------------------------------------------------------------------

std::string FlagLetters(uint32_t flags) { return OBQFlags_Letters(flags); }

// Each letter is looked up alone and OR-ed in, so order and repeats do not matter, and an empty
// string gives 0 with success. A zero bit marks a letter with no flag: the function returns false
// at once, with flags holding only the letters before it.
bool ParseFlagLetters(const std::string& letters, uint32_t& flags) {
    flags = 0;
    for (char c : letters) {
        const uint32_t bit = OBQFlags_Bit(c);
        if (!bit) return false;
        flags |= bit;
    }
    return true;
}

// --- users -------------------------------------------------------------------------------

const User* Catalogue::FindUser(std::string_view userId) const {
    // Searches linearly in insertion order, so with duplicate user-ids the first one wins. The
    // pointer points into the vector and is invalidated by a later push_back to users.
    for (const User& u : users)
        if (u.userId == userId) return &u;
    return nullptr;
}
User* Catalogue::FindUser(std::string_view userId) {
    for (User& u : users)
        if (u.userId == userId) return &u;
    return nullptr;
}

// Stores a copy under a key built from the record's own volume id, replacing any volume already
// there. LoadText checks for duplicates itself before calling this.
ZEPH10VolumeRecord& Catalogue::PutVolume(std::string_view customer, std::string_view mediaId,
                                         const ZEPH10VolumeRecord& v) {
    std::string key = VolumeKey(customer, mediaId, v.volumeId());
    ZEPH10VolumeRecord& stored = volumes[key] = v;
    // The field is cleared on the stored copy, not on v. FillGaps then overwrites only the bytes
    // outside the known volume ranges.
    stored.SetU16(ZEPH10VolumeRecord::kReserved, 0);
    FillGaps(stored.data(), stored.size(), VolumeKnownRanges(), FillerSeed("volume", key));
    // std::map never moves its elements, so this reference stays valid while other volumes are
    // added.
    return stored;
}

// --- JSON --------------------------------------------------------------------------------

namespace {

// Lets a unique_ptr own a cJSON tree, so cJSON_Delete frees the whole tree on every early return.
struct JsonDeleter {
    void operator()(cJSON* j) const { cJSON_Delete(j); }
};
using Json = std::unique_ptr<cJSON, JsonDeleter>;

// Member lookup is case-sensitive. A missing member or a non-string gives fallback, but a present
// empty string gives "".
std::string Text(const cJSON* object, const char* name, const std::string& fallback = "") {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, name);
    return cJSON_IsString(item) ? std::string(item->valuestring) : fallback;
}

// Numbers up to 2^32 - 1, or negative ones for signed fields (slots).
double Number(const cJSON* object, const char* name, double fallback = 0) {
    // A JSON true or false reads as 1 or 0. Any other type, or a missing member, gives fallback.
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, name);
    if (cJSON_IsNumber(item)) return item->valuedouble;
    if (cJSON_IsBool(item)) return cJSON_IsTrue(item) ? 1 : 0;
    return fallback;
}

uint32_t U32(const cJSON* o, const char* name, uint32_t fallback = 0) {
    double d = Number(o, name, fallback);
    // A negative double goes through int64_t and so wraps in two's complement: -1 becomes
    // 4294967295. Fractions are dropped in both branches, so 3.9 gives 3.
    return d < 0 ? static_cast<uint32_t>(static_cast<int64_t>(d)) : static_cast<uint32_t>(d);
}

// A packed date: bits 31 and 30 set, day in bits 24-29, month in bits 16-19, year in bits 0-15.
bool PackDate(const std::string& text, uint32_t& out) {
    int y = 0, m = 0, d = 0;
    char tail = 0;
    // sscanf returns 4 when any character follows the day, so requiring exactly 3 rejects trailing
    // text. The day is checked only against 31, not against the month.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3) return false;
    if (m < 1 || m > 12 || d < 1 || d > 31 || y < 1 || y > 9999) return false;
    // A day of at most 31 fits bits 24-28 and a month of at most 12 fits bits 16-19, so neither
    // reaches the marker bits. Day 5 and month 3 give 0xC5030000 plus the year in the low 16 bits.
    out = 0xC0000000u | static_cast<uint32_t>(d) << 24 | static_cast<uint32_t>(m) << 16 | static_cast<uint32_t>(y);
    return true;
}

// A date field: a plain number (time value or raw field) or "YYYY-MM-DD" (packed).
bool DateField(const cJSON* o, const char* name, uint32_t& out, std::string& error) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(o, name);
    // out is reset first, so a missing field stores 0 and counts as success. A number is stored
    // raw, with fractions dropped.
    out = 0;
    if (!item) return true;
    if (cJSON_IsNumber(item)) {
        out = static_cast<uint32_t>(item->valuedouble);
        return true;
    }
    // A string that PackDate rejects falls through, as does any other JSON type. error is set only
    // on this failing path.
    if (cJSON_IsString(item) && PackDate(item->valuestring, out)) return true;
    error = std::string("field \"") + name + "\" must be a number or a date YYYY-MM-DD";
    return false;
}

// A field with both top bits set is read as a packed date and written as "YYYY-MM-DD", which
// LoadText packs back to the same value for fields that PackDate made. Any other field is written
// as a plain number.
cJSON* DateJson(uint32_t field) {
    if ((field & 0xC0000000u) == 0xC0000000u) {
        char text[16];
        std::snprintf(text, sizeof text, "%04u-%02u-%02u", field & 0xFFFF, (field >> 16) & 0xF, (field >> 24) & 0x3F);
        return cJSON_CreateString(text);
    }
    return cJSON_CreateNumber(field);
}

template <class F>
std::string EachIn(const cJSON* root, const char* name, F f) {
    const cJSON* list = cJSON_GetObjectItemCaseSensitive(root, name);
    if (!list) return "";
    if (!cJSON_IsArray(list)) return std::string("\"") + name + "\" must be a list";
    int index = 0;
    const cJSON* item;
    cJSON_ArrayForEach(item, list) {
        if (!cJSON_IsObject(item)) return std::string("\"") + name + "\" entries must be objects";
        std::string error = f(item);
        if (!error.empty()) return std::string(name) + "[" + std::to_string(index) + "]: " + error;
        ++index;
    }
    return "";
}

// A missing member, a non-string and an empty string all give the same "missing" error. The width
// check counts bytes, so an id too long for its key part is refused rather than cut by Pad.
std::string Required(const cJSON* o, const char* name, std::string& out, size_t width) {
    out = Text(o, name);
    if (out.empty()) return std::string("missing \"") + name + "\"";
    if (out.size() > width) return std::string("\"") + name + "\" is longer than " + std::to_string(width);
    return "";
}

void Add(cJSON* o, const char* name, const std::string& v) { cJSON_AddStringToObject(o, name, v.c_str()); }
void Add(cJSON* o, const char* name, double v) { cJSON_AddNumberToObject(o, name, v); }

}  // namespace

// Reads the whole file in binary mode, so cJSON sees the bytes unchanged. Only a failure to open
// is reported here; parse errors come from LoadText.
std::string Catalogue::Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "cannot open catalogue " + path;
    std::stringstream text;
    text << in.rdbuf();
    return LoadText(text.str());
}

std::string Catalogue::LoadText(const std::string& text) {
    // cJSON_Parse returns null on malformed text. A valid array or scalar at the top level is
    // refused too.
    Json root(cJSON_Parse(text.c_str()));
    if (!root || !cJSON_IsObject(root.get())) return "catalogue is not a JSON object";
    const cJSON* r = root.get();
    std::string error;

    // Each server field keeps its current value when absent or of the wrong type, because that
    // value is passed as the fallback.
    if (const cJSON* s = cJSON_GetObjectItemCaseSensitive(r, "server")) {
        server.name = Text(s, "name", server.name);
        server.startTime = U32(s, "start_time", server.startTime);
        server.version = Text(s, "version", server.version);
    }
    // Users are appended, so a repeated user_id is kept as a second entry and FindUser finds the
    // first.
    error = EachIn(r, "users", [&](const cJSON* o) -> std::string {
        User u;
        u.userId = Text(o, "user_id");
        if (u.userId.empty()) return "missing \"user_id\"";
        u.password = Text(o, "password");
        u.passwordDigest = Text(o, "password_md5");
        // Accepts a JSON boolean or a number; any non-zero number counts as true.
        u.inherit = Number(o, "inherit") != 0;
        u.previousLogonTime = U32(o, "previous_logon_time");
        u.previousLogonAddress = Text(o, "previous_logon_address", "0.0.0.0");
        // inet_pton returns 1 only for valid dotted IPv4 text. The parsed address in check is then
        // discarded.
        in_addr check;
        if (inet_pton(AF_INET, u.previousLogonAddress.c_str(), &check) != 1)
            return "\"previous_logon_address\" must be a dotted IPv4 address";
        users.push_back(u);
        return "";
    });
    if (!error.empty()) return error;

    // Customers come before media because the media section looks them up. A repeated customer_id
    // replaces the earlier record.
    error = EachIn(r, "customers", [&](const cJSON* o) -> std::string {
        std::string id;
        if (std::string e = Required(o, "customer_id", id, 4); !e.empty()) return e;
        ZEPH10CustomerRecord c;
        c.setCustomerId(id);
        c.setDescription(Text(o, "description"));
        c.setFirstCount(U32(o, "first_count"));
        c.setSecondCount(U32(o, "second_count"));
        c.setIronMountainAccount(U32(o, "account"));
        c.setCategory(static_cast<uint8_t>(U32(o, "category")));
        c.setListFlags(static_cast<uint8_t>(U32(o, "list_flags")));
        // Seeding with the padded id gives the same filler Generate writes for the same id.
        FillGaps(c.data(), c.size(), CustomerKnownRanges(), FillerSeed("customer", Pad(id, 4)));
        customers[Pad(id, 4)] = c;
        return "";
    });
    if (!error.empty()) return error;

    error = EachIn(r, "media", [&](const cJSON* o) -> std::string {
        std::string cu, me;
        if (std::string e = Required(o, "customer_id", cu, 4); !e.empty()) return e;
        if (std::string e = Required(o, "media_id", me, 4); !e.empty()) return e;
        if (!customers.count(Pad(cu, 4))) return "unknown customer " + cu;
        ZEPH10MediaRecord m;
        m.setCustomerId(cu);
        m.setMediaId(me);
        m.setDescription(Text(o, "description"));
        FillGaps(m.data(), m.size(), MediaKnownRanges(), FillerSeed("media", MediaKey(cu, me)));
        media[MediaKey(cu, me)] = m;
        return "";
    });
    if (!error.empty()) return error;

    // A repository record holds no customer or media, so its 12-byte key carries them and ToJson
    // reads them back from there.
    error = EachIn(r, "repositories", [&](const cJSON* o) -> std::string {
        std::string cu, me, id;
        if (std::string e = Required(o, "customer_id", cu, 4); !e.empty()) return e;
        if (std::string e = Required(o, "media_id", me, 4); !e.empty()) return e;
        if (std::string e = Required(o, "repository_id", id, 4); !e.empty()) return e;
        if (!media.count(MediaKey(cu, me))) return "unknown media " + cu + "." + me;
        ZEPH10RepositoryRecord p;
        p.setRepositoryId(id);
        p.setName(Text(o, "name"));
        p.setRepositoryFlags(U32(o, "flags"));
        std::string key = MediaKey(cu, me) + Pad(id, 4);
        FillGaps(p.data(), p.size(), RepositoryKnownRanges(), FillerSeed("repository", key));
        repositories[key] = p;
        return "";
    });
    if (!error.empty()) return error;

    error = EachIn(r, "volumes", [&](const cJSON* o) -> std::string {
        std::string cu, me, id;
        if (std::string e = Required(o, "customer_id", cu, 4); !e.empty()) return e;
        if (std::string e = Required(o, "media_id", me, 4); !e.empty()) return e;
        if (std::string e = Required(o, "volume_id", id, 10); !e.empty()) return e;
        if (!media.count(MediaKey(cu, me))) return "unknown media " + cu + "." + me;
        ZEPH10VolumeRecord v;
        v.setVolumeId(id);
        uint32_t flags = 0;
        if (!ParseFlagLetters(Text(o, "flags"), flags)) return "\"flags\" holds a letter that is not a volume flag";
        v.setFlags(flags);
        v.setMoveProgram(static_cast<uint16_t>(U32(o, "move_program")));
        v.setMoveUser(Text(o, "move_user"));
        v.setTargetRepository(Text(o, "target_repository"));
        // The slots go through Number rather than U32 and are cast to int32_t, so negative slots
        // are kept.
        v.setTargetSlot(static_cast<int32_t>(Number(o, "target_slot")));
        v.setCurrentRepository(Text(o, "current_repository"));
        v.setCurrentSlot(static_cast<int32_t>(Number(o, "current_slot")));
        v.setThirdRepository(Text(o, "third_repository"));
        v.setLastReadTime(U32(o, "last_read_time"));
        v.setMoveStartTime(U32(o, "move_start_time"));
        // date and dateError serve both date fields, and DateField resets date on each call.
        uint32_t date = 0;
        std::string dateError;
        if (!DateField(o, "next_move_date", date, dateError)) return dateError;
        v.setNextMoveDate(date);
        v.setRequestedTime(U32(o, "requested_time"));
        if (!DateField(o, "expiry_date", date, dateError)) return dateError;
        v.setExpiryDate(date);
        v.setDataCluster(U32(o, "data_cluster"));
        v.setLastWriteTime(U32(o, "last_write_time"));
        v.setLastMountTime(U32(o, "last_mount_time"));
        v.setContainer(U32(o, "container"));
        v.setContentCount(U32(o, "content_count"));
        // A volume repeated in the file is an error, unlike a repeated customer, media or
        // repository, which replaces the earlier one.
        if (volumes.count(VolumeKey(cu, me, id))) return "duplicate volume " + cu + "." + me + "." + id;
        PutVolume(cu, me, v);
        return "";
    });
    if (!error.empty()) return error;

    error = EachIn(r, "attributes", [&](const cJSON* o) -> std::string {
        std::string cu, me, vol;
        if (std::string e = Required(o, "customer_id", cu, 4); !e.empty()) return e;
        if (std::string e = Required(o, "media_id", me, 4); !e.empty()) return e;
        if (std::string e = Required(o, "volume_id", vol, 10); !e.empty()) return e;
        // Attributes are not checked against loaded volumes or media. A repeated key replaces the
        // value, and the value is cut to 256 bytes.
        attributes[AttributeKey(cu, me, U32(o, "number"), vol)] = Text(o, "value").substr(0, 256);
        return "";
    });
    if (!error.empty()) return error;

    error = EachIn(r, "attribute_types", [&](const cJSON* o) -> std::string {
        std::string cu;
        if (std::string e = Required(o, "customer_id", cu, 4); !e.empty()) return e;
        // Types are appended per customer, so a repeated number stays as two entries. Names are
        // cut to 40 bytes, the name width of a table entry.
        attributeTypes[Pad(cu, 4)].push_back({U32(o, "number"), Text(o, "name").substr(0, 40)});
        return "";
    });
    if (!error.empty()) return error;

    error = EachIn(r, "data_clusters", [&](const cJSON* o) -> std::string {
        std::string cu;
        if (std::string e = Required(o, "customer_id", cu, 4); !e.empty()) return e;
        // A repeated number within one customer replaces the name, and names are cut to 80 bytes.
        clusters[Pad(cu, 4)][U32(o, "number")] = Text(o, "name").substr(0, 80);
        return "";
    });
    if (!error.empty()) return error;

    error = EachIn(r, "containers", [&](const cJSON* o) -> std::string {
        ZEPH10ContainerRecord c;
        uint32_t number = U32(o, "number");
        // Containers are keyed by number alone, so 0 is refused and a repeat replaces the earlier
        // one. Their customer, media and volume are stored as given, without lookup.
        if (number == 0) return "\"number\" must not be 0";
        c.setNumber(number);
        c.setCustomerId(Text(o, "customer_id"));
        c.setMediaId(Text(o, "media_id"));
        c.setVolumeId(Text(o, "volume_id"));
        containers[number] = c;
        return "";
    });
    return error;
}

// Writes the sections in the order LoadText reads them, so the output loads back. Map-held
// sections come out in key order, not file order; users keep vector order.
std::string Catalogue::ToJson() const {
    Json root(cJSON_CreateObject());
    cJSON* s = cJSON_AddObjectToObject(root.get(), "server");
    Add(s, "name", server.name);
    Add(s, "start_time", server.startTime);
    Add(s, "version", server.version);

    cJSON* list = cJSON_AddArrayToObject(root.get(), "users");
    for (const User& u : users) {
        cJSON* o = cJSON_CreateObject();
        Add(o, "user_id", u.userId);
        // Empty passwords are left out, so such a user loads back with both fields empty.
        if (!u.password.empty()) Add(o, "password", u.password);
        if (!u.passwordDigest.empty()) Add(o, "password_md5", u.passwordDigest);
        cJSON_AddBoolToObject(o, "inherit", u.inherit);
        Add(o, "previous_logon_time", u.previousLogonTime);
        Add(o, "previous_logon_address", u.previousLogonAddress);
        cJSON_AddItemToArray(list, o);
    }
    list = cJSON_AddArrayToObject(root.get(), "customers");
    for (const auto& [key, c] : customers) {
        cJSON* o = cJSON_CreateObject();
        Add(o, "customer_id", c.customerId());
        Add(o, "description", c.description());
        Add(o, "first_count", c.firstCount());
        Add(o, "second_count", c.secondCount());
        Add(o, "account", c.ironMountainAccount());
        Add(o, "category", c.category());
        Add(o, "list_flags", c.listFlags());
        cJSON_AddItemToArray(list, o);
    }
    list = cJSON_AddArrayToObject(root.get(), "media");
    for (const auto& [key, m] : media) {
        cJSON* o = cJSON_CreateObject();
        Add(o, "customer_id", m.customerId());
        Add(o, "media_id", m.mediaId());
        Add(o, "description", m.description());
        cJSON_AddItemToArray(list, o);
    }
    list = cJSON_AddArrayToObject(root.get(), "repositories");
    for (const auto& [key, p] : repositories) {
        cJSON* o = cJSON_CreateObject();
        // The customer and media are cut back out of the first 8 key bytes.
        Add(o, "customer_id", Unpad(key.substr(0, 4)));
        Add(o, "media_id", Unpad(key.substr(4, 4)));
        Add(o, "repository_id", p.repositoryId());
        Add(o, "name", p.name());
        Add(o, "flags", p.repositoryFlags());
        cJSON_AddItemToArray(list, o);
    }
    list = cJSON_AddArrayToObject(root.get(), "volumes");
    for (const auto& [key, v] : volumes) {
        cJSON* o = cJSON_CreateObject();
        Add(o, "customer_id", Unpad(key.substr(0, 4)));
        Add(o, "media_id", Unpad(key.substr(4, 4)));
        Add(o, "volume_id", v.volumeId());
        // Flags are written as letters so they load back through ParseFlagLetters.
        Add(o, "flags", FlagLetters(v.flags()));
        Add(o, "move_program", v.moveProgram());
        Add(o, "move_user", v.moveUser());
        Add(o, "target_repository", v.targetRepository());
        Add(o, "target_slot", v.targetSlot());
        Add(o, "current_repository", v.currentRepository());
        Add(o, "current_slot", v.currentSlot());
        Add(o, "third_repository", v.thirdRepository());
        Add(o, "last_read_time", v.lastReadTime());
        Add(o, "move_start_time", v.moveStartTime());
        cJSON_AddItemToObject(o, "next_move_date", DateJson(v.nextMoveDate()));
        Add(o, "requested_time", v.requestedTime());
        cJSON_AddItemToObject(o, "expiry_date", DateJson(v.expiryDate()));
        Add(o, "data_cluster", v.dataCluster());
        Add(o, "last_write_time", v.lastWriteTime());
        Add(o, "last_mount_time", v.lastMountTime());
        Add(o, "container", v.container());
        Add(o, "content_count", v.contentCount());
        cJSON_AddItemToArray(list, o);
    }
    list = cJSON_AddArrayToObject(root.get(), "attributes");
    for (const auto& [key, value] : attributes) {
        cJSON* o = cJSON_CreateObject();
        Add(o, "customer_id", Unpad(key.substr(0, 4)));
        Add(o, "media_id", Unpad(key.substr(4, 4)));
        // The number is parsed back from the 8 hex digits at offset 8 of the key.
        Add(o, "number", static_cast<double>(std::strtoul(key.substr(8, 8).c_str(), nullptr, 16)));
        Add(o, "volume_id", Unpad(key.substr(16, 10)));
        Add(o, "value", value);
        cJSON_AddItemToArray(list, o);
    }
    list = cJSON_AddArrayToObject(root.get(), "attribute_types");
    for (const auto& [customer, types] : attributeTypes)
        for (const AttributeType& t : types) {
            cJSON* o = cJSON_CreateObject();
            Add(o, "customer_id", Unpad(customer));
            Add(o, "number", t.number);
            Add(o, "name", t.name);
            cJSON_AddItemToArray(list, o);
        }
    list = cJSON_AddArrayToObject(root.get(), "data_clusters");
    for (const auto& [customer, numbers] : clusters)
        for (const auto& [number, name] : numbers) {
            cJSON* o = cJSON_CreateObject();
            Add(o, "customer_id", Unpad(customer));
            Add(o, "number", number);
            Add(o, "name", name);
            cJSON_AddItemToArray(list, o);
        }
    list = cJSON_AddArrayToObject(root.get(), "containers");
    for (const auto& [number, c] : containers) {
        cJSON* o = cJSON_CreateObject();
        Add(o, "number", number);
        Add(o, "customer_id", c.customerId());
        Add(o, "media_id", c.mediaId());
        Add(o, "volume_id", c.volumeId());
        cJSON_AddItemToArray(list, o);
    }
    // cJSON_Print returns a heap string freed here with std::free. A null result becomes "", which
    // Save treats as failure.
    std::unique_ptr<char, decltype(&std::free)> printed(cJSON_Print(root.get()), &std::free);
    return printed ? std::string(printed.get()) + "\n" : std::string();
}

std::string Catalogue::Save(const std::string& path) const {
    std::string text = ToJson();
    if (text.empty()) return "cannot render the catalogue";
    // Written beside the target and renamed, so an interrupted save never leaves half a file and
    // nothing planted under the name is written through. It holds the users' passwords: owner only.
    std::string reason;
    if (!OBQReplaceFile_Write(path, text, true, &reason)) return "cannot write " + path + ": " + reason;
    return "";
}

// Parses comma-separated name=value parts over defaults of one customer, one medium, no volumes
// and seed 1. It then builds each customer, each medium with two repositories, and spreads the
// volumes over the customer-media pairs. All variation comes from the seeded generator, so the
// same spec always gives the same catalogue.
std::string Catalogue::Generate(const std::string& spec) {
    unsigned long customersWanted = 1, mediaWanted = 1, volumesWanted = 0, seed = 1;
    std::stringstream parts(spec);
    std::string part;
    // An empty spec yields no parts and keeps the defaults. An empty part, as in
    // "media=3,,seed=2", has no "=" and is refused.
    while (std::getline(parts, part, ',')) {
        size_t eq = part.find('=');
        if (eq == std::string::npos) return "generator part without \"=\": " + part;
        std::string name = part.substr(0, eq);
        char* end = nullptr;
        unsigned long value = std::strtoul(part.c_str() + eq + 1, &end, 10);
        // Rejects trailing text after the digits, as in "media=3x", and an empty value, as in
        // "media=". A later repeat of a name overrides the earlier one.
        if (*end || eq + 1 == part.size()) return "generator value is not a number: " + part;
        if (name == "customers") customersWanted = value;
        else if (name == "media") mediaWanted = value;
        else if (name == "volumes") volumesWanted = value;
        else if (name == "seed") seed = value;
        else return "unknown generator part: " + name;
    }
    // strtoul accepts a leading minus and wraps, so "customers=-1" becomes a huge value and is
    // refused here.
    if (customersWanted < 1 || customersWanted > 9999 || mediaWanted < 1 || mediaWanted > 999 ||
        volumesWanted > 10000000)
        return "generator sizes out of range (customers 1-9999, media 1-999, volumes up to 10,000,000)";

    users.push_back({"batch", "spoolmark", "", true, 0, "127.0.0.1"});
    // Each volume draws four values from this xorshift state in a fixed order, so reordering the
    // draws changes every later volume.
    uint32_t state = static_cast<uint32_t>(seed) * 2654435761u + 1;
    auto next = [&state]() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    // Holds every customer-media pair in creation order. Both counts are at least 1, so the list
    // is never empty when volumes are spread over it.
    std::vector<std::pair<std::string, std::string>> pairs;
    for (unsigned long c = 0; c < customersWanted; ++c) {
        char id[8];
        std::snprintf(id, sizeof id, "C%03lu", c);
        ZEPH10CustomerRecord record;
        record.setCustomerId(id);
        record.setDescription(std::string("Customer ") + id);
        record.setIronMountainAccount(static_cast<uint32_t>(100000 + c));
        FillGaps(record.data(), record.size(), CustomerKnownRanges(), FillerSeed("customer", Pad(id, 4)));
        customers[Pad(id, 4)] = record;
        for (unsigned long m = 0; m < mediaWanted; ++m) {
            char mid[8];
            std::snprintf(mid, sizeof mid, "M%03lu", m);
            ZEPH10MediaRecord mr;
            mr.setCustomerId(id);
            mr.setMediaId(mid);
            mr.setDescription(std::string("Media ") + mid);
            FillGaps(mr.data(), mr.size(), MediaKnownRanges(), FillerSeed("media", MediaKey(id, mid)));
            media[MediaKey(id, mid)] = mr;
            const char* repos[2] = {"LIB", "VLT"};
            for (int k = 0; k < 2; ++k) {
                ZEPH10RepositoryRecord p;
                p.setRepositoryId(repos[k]);
                p.setName(k ? "Offsite vault" : "Library");
                p.setRepositoryFlags(k ? 0xC0 : 0x80);
                std::string key = MediaKey(id, mid) + Pad(repos[k], 4);
                FillGaps(p.data(), p.size(), RepositoryKnownRanges(), FillerSeed("repository", key));
                repositories[key] = p;
            }
            pairs.emplace_back(id, mid);
        }
    }
    for (unsigned long n = 0; n < volumesWanted; ++n) {
        // Volumes go round-robin over the pairs. With customers=2 and media=2 there are four
        // pairs, so volume 4 lands on C000.M000 again.
        const auto& [cu, me] = pairs[n % pairs.size()];
        char vid[16];
        std::snprintf(vid, sizeof vid, "V%07lu", n);
        ZEPH10VolumeRecord v;
        v.setVolumeId(vid);
        // About one volume in three starts in "VLT", and about one in five is marked moving with
        // flag M.
        bool offsite = next() % 3 == 0;
        bool moving = next() % 5 == 0;
        uint32_t flags = 0;
        if (moving) ParseFlagLetters("M", flags);
        v.setFlags(flags);
        v.setCurrentRepository(offsite ? "VLT" : "LIB");
        // A moving volume targets the other repository; a resting one targets the repository it is
        // in.
        v.setTargetRepository(moving ? (offsite ? "LIB" : "VLT") : (offsite ? "VLT" : "LIB"));
        v.setCurrentSlot(static_cast<int32_t>(next() % 1000));
        // Last write times fall between 1700000000 and 1709999999.
        v.setLastWriteTime(1700000000u + next() % 10000000u);
        PutVolume(cu, me, v);
    }
    return "";
}

}  // namespace sim
