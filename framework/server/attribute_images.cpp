/*
 * Caches media-wide attribute listings as a most-recently-used list under one mutex. Find and
 * Wrote look a key up through Locate, which moves a hit to the front. Keep adds a new listing at
 * the front and drops the back one once more than kKeys are held. A listing exists only after
 * Keep, and Wrote changes only listings already held.
 */
#include "server/attribute_images.h"

// A linear search of at most kKeys entries. splice relinks the found node without copying it, so
// list order records recency.
std::list<ZEPH10AttributeImages::Listing>::iterator ZEPH10AttributeImages::Locate(const Key& key) {
    for (auto it = listings_.begin(); it != listings_.end(); ++it) {
        if (!(it->key == key)) continue;
        if (it != listings_.begin()) listings_.splice(listings_.begin(), listings_, it);
        return listings_.begin();
    }
    return listings_.end();
}

bool ZEPH10AttributeImages::Find(const Key& key, const std::string& volumeId, std::string& value, bool& found) {
    std::lock_guard<std::mutex> hold(lock_);
    const auto listing = Locate(key);
    if (listing == listings_.end()) return false;
    const auto it = listing->values.find(volumeId);
    found = it != listing->values.end();
    value = found ? it->second : std::string();
    return true;
}

void ZEPH10AttributeImages::Keep(const Key& key, std::vector<std::pair<std::string, std::string>> values) {
    std::lock_guard<std::mutex> hold(lock_);
    if (Locate(key) != listings_.end()) return;
    Listing listing;
    listing.key = key;
    listing.values.reserve(values.size());
    for (auto& [volume, value] : values) listing.values.emplace(std::move(volume), std::move(value));
    listings_.push_front(std::move(listing));
    // With kKeys 64, keeping a 65th distinct key evicts the least recently used listing at the
    // back.
    if (listings_.size() > kKeys) listings_.pop_back();
}

void ZEPH10AttributeImages::Wrote(const Key& key, const std::string& volumeId, const std::string& value) {
    std::lock_guard<std::mutex> hold(lock_);
    const auto listing = Locate(key);
    if (listing != listings_.end()) listing->values[volumeId] = value;
}
