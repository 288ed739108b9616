/*
 * Parses a filter string into a ZEPH10VolumeFilter and tests volume fields against it. Parse
 * copies the string into the record's text, cuts it in place into NUL-terminated slices and stores
 * a pointer and a length for each. Every pattern therefore lives in the record's own text, and the
 * copy operations move those pointers along with it. The match functions let a field through when
 * its pattern is absent. Otherwise they hand the pattern and the field, bounded by the field's
 * fixed width, to ZEPH10Pattern_Match.
 */
#include "volumes/volume_filter.h"

#include <cstring>

#include "runtime/program.h"
#include "text/pattern_match.h"
#include "server/records/volume.h"

// Zeroing text keeps every slice terminated even before Parse runs; the pointers start null from
// their initializers.
ZEPH10VolumeFilter::ZEPH10VolumeFilter() { std::memset(text, 0, sizeof text); }

ZEPH10VolumeFilter::ZEPH10VolumeFilter(const ZEPH10VolumeFilter& other) { Rebase(other); }

ZEPH10VolumeFilter& ZEPH10VolumeFilter::operator=(const ZEPH10VolumeFilter& other) {
    // Self-assignment is skipped, since Rebase would memcpy text onto itself.
    if (this != &other) Rebase(other);
    return *this;
}

// Each pattern points into text, so it is moved to the same offset in this record's copy; copied
// as they stand, the pointers would stay in the other record's text and dangle once that record
// goes.
void ZEPH10VolumeFilter::Rebase(const ZEPH10VolumeFilter& other) {
    std::memcpy(text, other.text, sizeof text);
    auto moved = [&](const char* p) { return p ? text + (p - other.text) : nullptr; };
    customerPattern = moved(other.customerPattern);
    mediaPattern = moved(other.mediaPattern);
    volumePattern = moved(other.volumePattern);
    repositoryPattern = moved(other.repositoryPattern);
    flagText = moved(other.flagText);
    customerLength = other.customerLength;
    mediaLength = other.mediaLength;
    volumeLength = other.volumeLength;
    repositoryLength = other.repositoryLength;
    flagLength = other.flagLength;
    requiredFlags = other.requiredFlags;
    excludedFlags = other.excludedFlags;
}

void ZEPH10VolumeFilter_Parse(ZEPH10VolumeFilter& f, const char* filter, OBQProgram* log) {
    std::memset(f.text, 0, sizeof f.text);
    // At most 511 characters are taken, and the memset above leaves the last byte NUL.
    std::strncpy(f.text, filter ? filter : "", sizeof f.text - 1);
    f.customerPattern = f.mediaPattern = f.volumePattern = f.repositoryPattern = f.flagText = nullptr;
    f.customerLength = f.mediaLength = f.volumeLength = f.repositoryLength = f.flagLength = 0;
    f.requiredFlags = f.excludedFlags = 0;

    // Each part is cut off the text with a NUL so that every pattern is a terminated slice.
    if (char* plus = std::strchr(f.text, '+')) {
        *plus = '\0';
        // The flags are cut off first, so an '@' or '.' after '+' stays in the flag text. Example:
        // "+M!a" puts M in requiredFlags and a in excludedFlags; a '!' applies only to the next
        // character, and a character with no bit adds 0.
        f.flagText = plus + 1;
        f.flagLength = std::strlen(f.flagText);
        bool excludeNext = false;
        for (const char* c = f.flagText; *c; ++c) {
            if (*c == '!') {
                excludeNext = true;
                continue;
            }
            uint32_t bit = ZEPH10VolumeFlag_Bit(*c);
            (excludeNext ? f.excludedFlags : f.requiredFlags) |= bit;
            excludeNext = false;
        }
    }
    // The repository pattern runs to the end of what is left, so in "ABCD.TAPE.V1@R1+M" it is
    // "R1".
    if (char* at = std::strchr(f.text, '@')) {
        *at = '\0';
        f.repositoryPattern = at + 1;
        f.repositoryLength = std::strlen(f.repositoryPattern);
    }

    // Split at "." the way strtok does: empty parts do not count.
    const char* parts[3] = {};
    size_t lengths[3] = {};
    int count = 0;
    // Example: "A..B" gives two parts, A and B. Parts after the third are dropped, because the
    // loop stops at three.
    for (char* p = f.text; *p && count < 3;) {
        if (*p == '.') {
            ++p;
            continue;
        }
        char* end = std::strchr(p, '.');
        if (end) *end = '\0';
        parts[count] = p;
        lengths[count] = std::strlen(p);
        ++count;
        if (!end) break;
        p = end + 1;
    }
    // One part is the volume and two are customer and volume; with none, every field pattern stays
    // null.
    switch (count) {
        case 1:
            f.volumePattern = parts[0], f.volumeLength = lengths[0];
            break;
        case 2:
            f.customerPattern = parts[0], f.customerLength = lengths[0];
            f.volumePattern = parts[1], f.volumeLength = lengths[1];
            break;
        case 3:
            f.customerPattern = parts[0], f.customerLength = lengths[0];
            f.mediaPattern = parts[1], f.mediaLength = lengths[1];
            f.volumePattern = parts[2], f.volumeLength = lengths[2];
            break;
        default:
            break;
    }

    // Each missing pattern is shown as "*".
    if (log)
        log->Message(3, 1, "Volume filter interpreted as: Customer(%s) Media(%s) Volume(%s) Repository(%s) Flags(%s)",
                     f.customerPattern ? f.customerPattern : "*", f.mediaPattern ? f.mediaPattern : "*",
                     f.volumePattern ? f.volumePattern : "*", f.repositoryPattern ? f.repositoryPattern : "*",
                     f.flagText ? f.flagText : "");
}

namespace {
int MatchField(const char* pattern, size_t patternLength, const char* field, size_t width) {
    // No pattern matches every value; a null field is matched as empty with width 0.
    if (!pattern) return 1;
    return ZEPH10Pattern_Match(pattern, field ? field : "", patternLength, field ? width : 0);
}
}  // namespace

int ZEPH10VolumeFilter_MatchCustomer(const ZEPH10VolumeFilter& f, const char* customerId) {
    return MatchField(f.customerPattern, f.customerLength, customerId, 4);
}

int ZEPH10VolumeFilter_MatchMedia(const ZEPH10VolumeFilter& f, const char* mediaId) {
    return MatchField(f.mediaPattern, f.mediaLength, mediaId, 4);
}

int ZEPH10VolumeFilter_MatchVolume(const ZEPH10VolumeFilter& f, const char* volumeId) {
    return MatchField(f.volumePattern, f.volumeLength, volumeId, 10);
}

int ZEPH10VolumeFilter_MatchRepository(const ZEPH10VolumeFilter& f, const char* repositoryId) {
    return MatchField(f.repositoryPattern, f.repositoryLength, repositoryId, 4);
}

int ZEPH10VolumeFilter_MatchFlags(const ZEPH10VolumeFilter& f, uint32_t flags) {
    // Example: with required M (0x40) and excluded a (0x1), flags 0x41 fail and 0x40 pass.
    if (f.requiredFlags == 0 && f.excludedFlags == 0) return 1;
    return (flags & f.requiredFlags) == f.requiredFlags && (flags & f.excludedFlags) == 0;
}
