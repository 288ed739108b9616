// The emulator's catalogue: users, server identity, customers, media, repositories, volumes,
// attributes, attribute types, data clusters and containers. Records are kept in the layouts the
// client reads, so replies are built by copying; fields the programs do not interpret are filled
// with deterministic non-zero bytes ("filler") so that a client that does not send a record back
// unchanged is caught.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "server/records/attribute.h"
#include "server/records/container.h"
#include "server/records/customer.h"
#include "server/records/media.h"
#include "server/records/repository.h"
#include "server/records/volume.h"

namespace sim {

// A fixed-width, NUL-padded key part (the same bytes as the record's field).
std::string Pad(std::string_view value, size_t width);
// The value of a fixed-width field: up to its first NUL or its width.
std::string Unpad(std::string_view field);

struct User {
    std::string userId;          // or a principal with "@"
    std::string password;        // plain password (digest and plain-password logons)
    std::string passwordDigest;  // optional: 32 hexadecimal digits, accepted as the digest
    bool inherit = false;        // may inherit the access of another user-id
    uint32_t previousLogonTime = 0;
    std::string previousLogonAddress = "0.0.0.0";
};

struct ServerIdentity {
    std::string name = "SPOOLMARK-SIM";
    uint32_t startTime = 0;
    std::string version = "Spoolmark Server emulator";
};

struct AttributeType {
    uint32_t number = 0;
    std::string name;
};

// Bytes of one entry of the attribute type table: number (LE 32) and name (40 characters).
constexpr size_t kAttributeTypeEntrySize = 44;
// Record size of the data cluster records in List-Cluster replies.
constexpr size_t kClusterRecordSize = 160;

class Catalogue {
public:
    ServerIdentity server;
    std::vector<User> users;
    std::map<std::string, ZEPH10CustomerRecord> customers;           // Pad(customer, 4)
    std::map<std::string, ZEPH10MediaRecord> media;                  // customer4 + media4
    std::map<std::string, ZEPH10RepositoryRecord> repositories;      // customer4 + media4 + repository4
    std::map<std::string, ZEPH10VolumeRecord> volumes;               // customer4 + media4 + volume10
    std::map<std::string, std::string> attributes;                   // AttributeKey(...) -> value
    std::map<std::string, std::vector<AttributeType>> attributeTypes;  // customer4
    std::map<std::string, std::map<uint32_t, std::string>> clusters;   // customer4 -> number -> name
    std::map<uint32_t, ZEPH10ContainerRecord> containers;

    // Reads a catalogue file (JSON). Returns "" or the reason it cannot be used.
    std::string Load(const std::string& path);
    std::string LoadText(const std::string& text);
    // Writes the catalogue in the same form. Returns "" or the reason.
    std::string Save(const std::string& path) const;
    std::string ToJson() const;
    // "customers=N,media=M,volumes=V[,seed=S]": a large deterministic catalogue for benchmarks.
    std::string Generate(const std::string& spec);

    const User* FindUser(std::string_view userId) const;
    User* FindUser(std::string_view userId);

    // Keys.
    static std::string MediaKey(std::string_view customer, std::string_view mediaId);
    static std::string VolumeKey(std::string_view customer, std::string_view mediaId, std::string_view volume);
    static std::string AttributeKey(std::string_view customer, std::string_view mediaId, uint32_t number,
                                    std::string_view volume);

    // True when some attribute of the volume holds a value (flag N of the volume).
    bool VolumeHasAttributeData(std::string_view customer, std::string_view mediaId, std::string_view volume) const;

    // Adds a record with its filler; used by the loader, the generator and Add-Volume.
    ZEPH10VolumeRecord& PutVolume(std::string_view customer, std::string_view mediaId, const ZEPH10VolumeRecord& v);
};

// Filler: byte i of a record of type `kind` with key `key`. Never zero.
uint8_t FillerByte(uint32_t seed, size_t index);
uint32_t FillerSeed(std::string_view kind, std::string_view key);

// Writes filler into every byte of `data` (size bytes) outside the known ranges.
struct Range {
    size_t begin, end;
};
void FillGaps(uint8_t* data, size_t size, const std::vector<Range>& known, uint32_t seed);
// True when every byte outside the known ranges holds its filler.
bool GapsIntact(const uint8_t* data, size_t size, const std::vector<Range>& known, uint32_t seed);

// Known ranges (record offsets) of each record type.
const std::vector<Range>& VolumeKnownRanges();
const std::vector<Range>& CustomerKnownRanges();
const std::vector<Range>& MediaKnownRanges();
const std::vector<Range>& RepositoryKnownRanges();

// Flag words as the letters of the volume flag table, and back (unknown letters are an error).
std::string FlagLetters(uint32_t flags);
bool ParseFlagLetters(const std::string& letters, uint32_t& flags);

}  // namespace sim
