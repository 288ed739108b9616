// The volume filter of a traversal: "customer.media.volume@repository+flags", every part optional.
// Patterns are slices of the record's own copy of the filter string; a record without a pattern
// for a field lets every value of that field through.
#pragma once
#include <cstddef>
#include <cstdint>

class OBQProgram;

struct ZEPH10VolumeFilter {
    ZEPH10VolumeFilter();
    // Copies keep their patterns pointing into their own text.
    ZEPH10VolumeFilter(const ZEPH10VolumeFilter& other);
    ZEPH10VolumeFilter& operator=(const ZEPH10VolumeFilter& other);

    char text[512];                           // working copy, at most 511 characters
    const char* customerPattern = nullptr;    // nullptr: no pattern
    size_t customerLength = 0;
    const char* mediaPattern = nullptr;
    size_t mediaLength = 0;
    const char* volumePattern = nullptr;
    size_t volumeLength = 0;
    const char* repositoryPattern = nullptr;  // matched against the current repository-id
    size_t repositoryLength = 0;
    const char* flagText = nullptr;           // the flag letters as written
    size_t flagLength = 0;
    uint32_t requiredFlags = 0;               // all must be set
    uint32_t excludedFlags = 0;               // all must be clear
    // No operation slots: nothing replaces parsing or matching, so they are the plain functions
    // below.

private:
    void Rebase(const ZEPH10VolumeFilter& other);
};

// Replaces every pattern and both flag masks by those of filter (nullptr counts as empty) and,
// with a log, writes the interpretation (severity 3, number 1).
void ZEPH10VolumeFilter_Parse(ZEPH10VolumeFilter& filter, const char* text, OBQProgram* log);
// The field is read up to its width (customer-id 4, media-id 4, volume-id 10, repository-id 4).
int ZEPH10VolumeFilter_MatchCustomer(const ZEPH10VolumeFilter& filter, const char* customerId);
int ZEPH10VolumeFilter_MatchMedia(const ZEPH10VolumeFilter& filter, const char* mediaId);
int ZEPH10VolumeFilter_MatchVolume(const ZEPH10VolumeFilter& filter, const char* volumeId);
int ZEPH10VolumeFilter_MatchRepository(const ZEPH10VolumeFilter& filter, const char* repositoryId);
// The flag word as stored in the record (its value, already read little-endian).
int ZEPH10VolumeFilter_MatchFlags(const ZEPH10VolumeFilter& filter, uint32_t flags);
