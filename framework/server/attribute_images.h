// The attribute values a run's journal takes its before-images from. The server lists attributes
// a whole media at a time (one attribute number of every volume), so reading one value before
// each write would list the media once per write: a run writing every volume of a large media
// would read it over and over. Instead a media's values are listed once, when its first write
// comes, and kept current with the run's own writes (and a preview's would-be writes), so each
// before-image is the value as the catalogue holds it after what this run has done. Shared by the
// sessions of a run (one lock); at most `kKeys` listings are kept, the least recently used go.
#pragma once
#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class ZEPH10AttributeImages {
public:
    static constexpr size_t kKeys = 64;

    struct Key {
        std::string customerId, mediaId;
        uint32_t number = 0;
        bool operator==(const Key& other) const {
            return number == other.number && customerId == other.customerId && mediaId == other.mediaId;
        }
    };

    // The value of `volumeId` when the key's listing is held: true, with `found` false when the
    // volume has no such attribute. False when the key must be listed first.
    bool Find(const Key& key, const std::string& volumeId, std::string& value, bool& found);
    // Keeps a listing just read (volume-id, value pairs). A listing already held is kept: it has
    // this run's writes since.
    void Keep(const Key& key, std::vector<std::pair<std::string, std::string>> values);
    // A write of this run: the held listing, if any, takes the new value.
    void Wrote(const Key& key, const std::string& volumeId, const std::string& value);

private:
    struct Listing {
        Key key;
        std::unordered_map<std::string, std::string> values;
    };
    std::list<Listing>::iterator Locate(const Key& key);  // end() when not held; else moved to the front

    std::mutex lock_;
    std::list<Listing> listings_;  // most recently used first
};
