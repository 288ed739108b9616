// The import engine at run time: reading text records, cutting and cleaning the fields,
// translating them and handing every body record to the program.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "definitions/command_value.h"
#include "definitions/import.h"
#include "definitions/secret_command.h"
#include "definitions/time_cache.h"
#include "runtime/file.h"
#include "runtime/program.h"
#include "text/format.h"
#include "text/pattern_match.h"

extern char** environ;

namespace {

// Reads records from a stream through one large buffer: a record is a line with its line end,
// cut at a maximum length (the rest of a longer line is the next record). Lines may hold NUL
// bytes (UTF-16 input), so lengths are counted, never taken from a terminator. In UTF-16 a line
// ends at the 16-bit line feed only: a character with a 0x0A byte belongs to its line.
// A read that fails ends the input like its end does, but is kept (error()): the complete lines
// read before it are still handed out, the line it cut short is not.
class LineReader {
public:
    enum Units : uint8_t { kBytes, kUtf16LittleEndian, kUtf16BigEndian };

    explicit LineReader(FILE* stream) : stream_(stream), buffer_(kSize) {}

    // The first n bytes still to be read, without taking them; nullptr when the input has fewer.
    const unsigned char* Head(size_t n) {
        while (end_ - begin_ < n && !atEnd_) Refill();
        return end_ - begin_ >= n ? reinterpret_cast<const unsigned char*>(buffer_.data() + begin_) : nullptr;
    }
    void Skip(size_t n) { begin_ += std::min(n, end_ - begin_); }
    void SetUnits(Units units) { units_ = units; }

    // beforeMove runs before the characters of earlier lines are overwritten.
    template <class BeforeMove>
    bool Next(const char*& data, size_t& length, size_t maximum, BeforeMove&& beforeMove) {
        // A line of 16-bit units is cut between two units.
        if (units_ != kBytes) maximum &= ~size_t(1);
        for (;;) {
            const size_t available = end_ - begin_;
            const char* start = buffer_.data() + begin_;
            const size_t lineEnd = LineEnd(start, std::min(available, maximum));
            if (lineEnd) return Take(data, length, lineEnd);
            if (available >= maximum) return Take(data, length, maximum);
            if (atEnd_) return error_ == 0 && available > 0 && Take(data, length, available);
            beforeMove();
            memmove(buffer_.data(), start, available);
            begin_ = 0;
            end_ = available;
            Refill();
        }
    }

    // The system's error number of a read that failed, 0 when none did.
    int error() const { return error_; }

private:
    static constexpr size_t kSize = 1 << 18;

    void Refill() {
        errno = 0;
        const size_t n = fread(buffer_.data() + end_, 1, buffer_.size() - end_, stream_);
        end_ += n;
        if (n == 0 || ferror(stream_)) atEnd_ = true;
        if (ferror(stream_) && error_ == 0) error_ = errno != 0 ? errno : EIO;
    }
    // The length of the line that starts at the bytes, with its line feed; 0 when none of the
    // bytes ends a line.
    size_t LineEnd(const char* bytes, size_t size) const {
        if (units_ == kBytes) {
            const void* lineFeed = memchr(bytes, '\n', size);
            return lineFeed ? static_cast<const char*>(lineFeed) - bytes + 1 : 0;
        }
        // The byte 0x0A at the low byte of a unit whose high byte is 0.
        const size_t low = units_ == kUtf16LittleEndian ? 0 : 1;
        for (size_t at = 0; at < size;) {
            const void* hit = memchr(bytes + at, '\n', size - at);
            if (!hit) break;
            at = static_cast<size_t>(static_cast<const char*>(hit) - bytes);
            if (at % 2 == low) {
                const size_t high = low == 0 ? at + 1 : at - 1;
                if (high < size && bytes[high] == 0) return std::max(at, high) + 1;
            }
            ++at;
        }
        return 0;
    }
    bool Take(const char*& data, size_t& length, size_t n) {
        data = buffer_.data() + begin_;
        length = n;
        begin_ += n;
        return true;
    }
    FILE* stream_;
    std::vector<char> buffer_;
    size_t begin_ = 0;
    size_t end_ = 0;
    bool atEnd_ = false;
    int error_ = 0;
    Units units_ = kBytes;
};

bool IsSpace(char c) { return static_cast<unsigned char>(c) <= ' '; }

// Whether every byte is a printable character (space to tilde), many bytes at a time.
bool AllPrintable(const unsigned char* bytes, size_t length) {
    constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    size_t i = 0;
#if defined(__SSE2__)
    // Thirty-two bytes a round; as signed bytes, the printable ones are those above 0x1F and
    // below 0x7F (bytes from 0x80 are negative).
    const __m128i belowSpace = _mm_set1_epi8(0x1F), delete_ = _mm_set1_epi8(0x7F);
    for (; i + 32 <= length; i += 32) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + 16));
        const __m128i ok = _mm_and_si128(_mm_and_si128(_mm_cmpgt_epi8(a, belowSpace), _mm_cmplt_epi8(a, delete_)),
                                         _mm_and_si128(_mm_cmpgt_epi8(b, belowSpace), _mm_cmplt_epi8(b, delete_)));
        if (_mm_movemask_epi8(ok) != 0xFFFF) return false;
    }
#endif
    // Sixteen bytes a round; the answer is looked at once a round.
    for (; i + 16 <= length; i += 16) {
        uint64_t x, y;
        memcpy(&x, bytes + i, 8);
        memcpy(&y, bytes + i + 8, 8);
        const uint64_t below = ((x - ones * 0x20) & ~x) | ((y - ones * 0x20) & ~y);  // a byte under 0x20
        const uint64_t above = (x + ones * (127 - 126)) | x | (y + ones * (127 - 126)) | y;  // a byte over 0x7E
        if ((below | above) & highs) return false;
    }
    for (; i + 8 <= length; i += 8) {
        uint64_t x;
        memcpy(&x, bytes + i, 8);
        const uint64_t below = (x - ones * 0x20) & ~x & highs;  // a byte under 0x20
        const uint64_t above = ((x + ones * (127 - 126)) | x) & highs;  // a byte over 0x7E
        if (below | above) return false;
    }
    for (; i < length; ++i)
        if (bytes[i] < ' ' || bytes[i] > '~') return false;
    return true;
}

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ && defined(__GNUC__)
// The high bit of every byte of the word that is above the space (as unsigned char); the first
// byte in memory is the lowest of the word.
uint64_t AboveSpace(uint64_t word) {
    constexpr uint64_t lows = 0x7F7F7F7F7F7F7F7Full, highs = 0x8080808080808080ull;
    return (((word & lows) + 0x5F5F5F5F5F5F5F5Full) | word) & highs;
}

// The text without characters up to the space at either end. Fields cut from fixed columns
// mostly end in a run of spaces, skipped eight at a time; the last characters of the value are
// found in the first word that is not all spaces.
inline __attribute__((always_inline)) std::string_view Trimmed(std::string_view text) {
    constexpr uint64_t kEightSpaces = 0x2020202020202020ull;
    const char* data = text.data();
    size_t end = text.size();
    uint64_t word = kEightSpaces;
    while (end >= 8) {
        memcpy(&word, data + end - 8, 8);
        if (word != kEightSpaces) break;
        end -= 8;
    }
    const uint64_t kept = end >= 8 ? AboveSpace(word) : 0;
    if (kept != 0) {
        end = end - 8 + static_cast<size_t>(63 - __builtin_clzll(kept)) / 8 + 1;
    } else {
        while (end > 0 && IsSpace(data[end - 1])) --end;
    }
    size_t start = 0;
    while (start < end && IsSpace(data[start])) ++start;
    return text.substr(start, end - start);
}
#else
// The text without characters up to the space at either end.
std::string_view Trimmed(std::string_view text) {
    size_t end = text.size();
    while (end > 0 && IsSpace(text[end - 1])) --end;
    size_t start = 0;
    while (start < end && IsSpace(text[start])) ++start;
    return text.substr(start, end - start);
}
#endif

void TrimInPlace(std::string& value) {
    const std::string_view kept = Trimmed(value);
    const size_t start = static_cast<size_t>(kept.data() - value.data()), length = kept.size();
    if (start > 0) value.erase(0, start);
    value.resize(length);
}

bool IsPrintable(char c) { return c >= ' ' && c <= '~'; }

bool IsGlobSpecial(const char* pattern, size_t size, size_t at) {
    const char c = pattern[at];
    if (c == '*' || c == '?' || c == '[' || c == '\\') return true;
    return (c == '+' || c == '@' || c == '!') && at + 1 < size && pattern[at + 1] == '(';
}

// The answer for a pattern whose literal start already decides it (1 or 0), or -1 when the
// matcher must decide. Patterns are matched against every record, most often against the whole
// 2047-character padded record, and most of them fail on their first characters: deciding
// those here keeps the engine fast without changing any answer of the matcher. A literal
// character that differs from the subject's decides "no match" at once: the matcher compares
// the literal start of a pattern character by character too, and a character it would show
// as hex digits later in the pattern cannot make a match out of an earlier difference.
int QuickMatch(const std::string& pattern, const char* subject, size_t length) {
    const size_t size = pattern.size();
    if (size == 0) return -1;
    const char* p = pattern.data();
    // Named lists and fuzzy patterns are the matcher's alone.
    const char first = p[0];
    if (first == 'F' && size >= 6 && memcmp(p, "FUZZY:", 6) == 0) return -1;
    if (first == '*') {
        if (size == 1) return 1;
        if ((size >= 5 && memcmp(p, "*REG:", 5) == 0) || (size >= 6 && memcmp(p, "*LIST:", 6) == 0)) return -1;
    }
    size_t literal = 0;  // characters that must stand as they are at the start of the subject
    for (; literal < size; ++literal) {
        const char c = p[literal];
        if (!IsPrintable(c)) return -1;
        if (IsGlobSpecial(p, size, literal)) break;
        if (literal >= length || subject[literal] == '\0') return 0;
        if (!IsPrintable(subject[literal])) return -1;
        if (subject[literal] != c) return 0;
    }
    // The literal start matched: a star that ends the pattern takes whatever follows.
    if (literal + 1 == size && p[literal] == '*') return 1;
    if (literal < size) return -1;
    // A pattern without wildcards matches only the same text.
    return literal == length || subject[literal] == '\0' ? 1 : 0;
}

int Match(const std::string& pattern, const char* subject, size_t length) { return OBQImport_Match(pattern, subject, length); }

}  // namespace

int OBQImport_Match(const std::string& pattern, const char* subject, size_t length) {
    const int quick = QuickMatch(pattern, subject, length);
    if (quick >= 0) return quick;
    return ZEPH10Pattern_Match(pattern.c_str(), subject, pattern.size(), length);
}

// The forms QuickMatch decides whatever the subject: "*", a literal text, a literal start and
// one closing star (literal characters: printable and not special to the matcher).
OBQPatternPlan OBQImport_PlanPattern(const std::string& pattern) {
    OBQPatternPlan plan;
    const size_t size = pattern.size();
    if (size == 0) return plan;
    const char* p = pattern.data();
    if (size >= 6 && memcmp(p, "FUZZY:", 6) == 0) return plan;
    if (p[0] == '*' && size == 1) {
        plan.form = OBQPatternPlan::kAny;
        return plan;
    }
    size_t literal = 0;
    for (; literal < size; ++literal) {
        if (!IsPrintable(p[literal])) return plan;
        if (IsGlobSpecial(p, size, literal)) break;
    }
    if (literal == size) plan.form = OBQPatternPlan::kExact;
    else if (literal + 1 == size && p[literal] == '*') plan.form = OBQPatternPlan::kPrefix;
    else return plan;
    plan.literal = literal;
    return plan;
}

namespace {

// OBQImport_Match with a plan, in line where the engine matches.
inline __attribute__((always_inline)) int PlannedMatch(const std::string& pattern, const OBQPatternPlan& plan,
                                                       const char* subject, size_t length) {
    if (plan.form == OBQPatternPlan::kAny) return 1;
    if (plan.form == OBQPatternPlan::kMatcher) return OBQImport_Match(pattern, subject, length);
    // Equal characters are the pattern's: printable, never NUL. At the first other one the
    // answer is what QuickMatch gives there.
    const size_t n = plan.literal;
    const size_t common = std::min(n, length);
    const char* p = pattern.data();
    size_t i = 0;
    while (i < common && subject[i] == p[i]) ++i;
    if (i < n) {
        if (i >= length || subject[i] == '\0') return 0;
        if (!IsPrintable(subject[i])) return ZEPH10Pattern_Match(pattern.c_str(), subject, pattern.size(), length);
        return 0;
    }
    if (plan.form == OBQPatternPlan::kPrefix) return 1;
    return n == length || subject[n] == '\0' ? 1 : 0;
}

}  // namespace

int OBQImport_Match(const std::string& pattern, const OBQPatternPlan& plan, const char* subject, size_t length) {
    return PlannedMatch(pattern, plan, subject, length);
}

int OBQImport::StringMatch(uint8_t type) const {
    if (stringCounts[type] == 0) return 0;
    if (planned_) {
        for (const OBQImportItem* item : strings_[type])
            if (PlannedMatch(item->text, item->plan, record + item->offset, kRecordLength - item->offset)) return 1;
        return 0;
    }
    for (const OBQImportItem& item : items) {
        if (item.type != type) continue;
        if (PlannedMatch(item.text, item.plan, record + item.offset, kRecordLength - item.offset)) return 1;
    }
    return 0;
}

namespace {

// The seconds of a date text read with the item's time format and their decimal text: from the
// item's date cache (the text then stays readable until the cache takes another date) or, for a
// text too long to be held, written at scratch (room for 24 characters).
std::string_view ConvertedDate(OBQImportItem& item, std::string_view text, long long& seconds, char* scratch) {
    if (!item.timeCache) item.timeCache = std::make_unique<OBQTimeCache>();
    std::string_view decimal;
    if (item.timeCache->Lookup(text, seconds, decimal)) return decimal;
    seconds = 0;  // a value that does not parse is 0
    const std::string terminated(text);
    struct tm parts {};  // every field 0: daylight saving off
    if (strptime(terminated.c_str(), item.timeFormat.c_str(), &parts)) seconds = static_cast<long long>(mktime(&parts));
    decimal = item.timeCache->Store(text, seconds);
    if (decimal.empty()) decimal = std::string_view(scratch, OBQFormat_Decimal(seconds, scratch));
    return decimal;
}

// The item's value shown from its own text.
void ShowOwnText(OBQImportItem& item) {
    item.value = item.text;
    item.valueHome = OBQVALUE_OWN;
}

}  // namespace

void OBQImport::ConvertTime(OBQImportItem& item, std::string_view text, std::string& value) {
    const bool ownText = &value == &item.text;
    if (!ownText && item.valueHome == OBQVALUE_CACHE) {
        // The cache may take this date in the place of the one the value shows.
        item.text.assign(item.value.data(), item.value.size());
        ShowOwnText(item);
    }
    long long seconds = 0;
    if (text.empty()) {
        value = "0";
    } else {
        char scratch[24];
        const std::string_view decimal = ConvertedDate(item, text, seconds, scratch);
        value.assign(decimal.data(), decimal.size());
    }
    if (ownText) {
        item.seconds = seconds;
        item.secondsValid = true;
    }
}

void OBQImport::SetTimeValue(OBQImportItem& item, std::string_view raw) {
    long long seconds = 0;
    if (raw.empty()) {
        item.value = "0";
        item.valueHome = OBQVALUE_OWN;
    } else {
        char scratch[24];
        const std::string_view decimal = ConvertedDate(item, raw, seconds, scratch);
        if (decimal.data() == scratch) {
            item.text.assign(decimal.data(), decimal.size());
            ShowOwnText(item);
        } else {
            item.value = decimal;
            item.valueHome = OBQVALUE_CACHE;
        }
    }
    item.seconds = seconds;
    item.secondsValid = true;
    if (item.value.size() > item.length) {
        item.value = item.value.substr(0, item.length);
        item.secondsValid = false;  // the text no longer shows those seconds
    }
}

void OBQImport::CleanValue(OBQImportItem& item, std::string& value) {
    const bool ownText = &value == &item.text;
    if (ownText) {
        item.secondsValid = false;
        ShowOwnText(item);  // shown again once the text is clean
    }
    if (item.flags & OBQITEMF_TRIM) TrimInPlace(value);
    if (item.caseMode) OBQFormat_Case(value, item.caseMode);
    if (!item.truncation.empty() && !value.empty()) {
        // The first truncation character (in the set's own order) that occurs cuts the value.
        for (char c : item.truncation) {
            const size_t at = value.find(c);
            if (at == std::string::npos) continue;
            value.resize(at);
            break;
        }
    }
    if (!item.removal.empty())
        value.erase(std::remove_if(value.begin(), value.end(),
                                   [&](char c) { return item.removal.find(c) != std::string::npos; }),
                    value.end());
    if (!item.timeFormat.empty()) ConvertTime(item, value, value);
    if (value.size() > item.length) {
        value.resize(item.length);
        if (ownText) item.secondsValid = false;  // the text no longer shows those seconds
    }
    if (ownText) ShowOwnText(item);
}

void OBQImport::SetCleanValue(OBQImportItem& item, std::string_view raw) {
    // Spaces around the value and the text of a date are never copied, nor a plain value that
    // the input being read holds as it is: this runs for every field of every record.
    item.secondsValid = false;
    if (item.flags & OBQITEMF_TRIM) raw = Trimmed(raw);
    if (item.caseMode || !item.truncation.empty() || !item.removal.empty()) {
        item.text.assign(raw.data(), raw.size());
        CleanValue(item, item.text);
        return;
    }
    if (!item.timeFormat.empty()) {
        SetTimeValue(item, raw);
        return;
    }
    SetPlainValue(item, raw);
}

inline void OBQImport::SetPlainValue(OBQImportItem& item, std::string_view raw) {
    const size_t length = std::min(raw.size(), item.length);
    if (inputLine_ && raw.data() >= record && raw.data() + length <= record + recordLength) {
        item.value = std::string_view(inputLine_ + (raw.data() - record), length);
        item.valueHome = OBQVALUE_INPUT;
        return;
    }
    item.text.assign(raw.data(), length);
    ShowOwnText(item);
}

void OBQImport::KeepInputValues() {
    for (OBQImportItem& item : items) {
        if (item.valueHome != OBQVALUE_INPUT) continue;
        item.text.assign(item.value.data(), item.value.size());
        ShowOwnText(item);
    }
}

void OBQImport::ExtractFields() {
    const bool body = pageIndex > headerCount;
    if (planned_ && !csvDelimiter) {
        for (const PlannedExtract& extract : extracts_) {
            OBQImportItem& item = *extract.item;
            if (!((item.headerIndex == 0 && body) || item.headerIndex == pageIndex)) continue;
            std::string_view raw(record + item.offset, std::min(item.length, kRecordLength - item.offset));
            if (extract.kind == PlannedExtract::kCleaned) {
                SetCleanValue(item, raw);
                continue;
            }
            item.secondsValid = false;
            if (item.flags & OBQITEMF_TRIM) raw = Trimmed(raw);
            if (extract.kind == PlannedExtract::kDate) SetTimeValue(item, raw);
            else SetPlainValue(item, raw);
        }
        return;
    }
    bool split = false;
    for (OBQImportItem& item : items) {
        if (item.type != OBQITEM_FIELD || (item.flags & OBQITEMF_LITERAL)) continue;
        if (!((item.headerIndex == 0 && body) || item.headerIndex == pageIndex)) continue;
        std::string_view raw;
        if (csvDelimiter) {
            if (!split) {
                OBQCSV_Split(csvFields, record, kRecordLength, csvDelimiter);
                split = true;
            }
            if (item.offset == 0) {
                raw = std::string_view(record, std::min(item.length, kRecordLength));
            } else {
                const std::string_view csv = csvFields.Field(item.offset);
                raw = csv.substr(0, std::min(item.length, csv.size()));
            }
        } else {
            raw = std::string_view(record + item.offset, std::min(item.length, kRecordLength - item.offset));
        }
        SetCleanValue(item, raw);
    }
}

namespace {

// A field's value before translation: its item's value, or none without an item.
void SetUntranslated(OBQImport& engine, OBQImportField& field) {
    field.matchedTranslation = 0;
    field.value = field.item < 0 ? nullptr : &engine.items[static_cast<size_t>(field.item)].value;
}

// The translation's edit of value becomes the item's translated value. The edit is written
// into room kept for it; value may be the translated value itself.
void SetTranslated(OBQImportItem& item, const OBQImportTranslation& translation, std::string_view value,
                   std::string& editInput) {
    if (value.data() >= item.translated.data() && value.data() < item.translated.data() + item.translated.size()) {
        editInput.assign(value.data(), value.size());
        value = editInput;
    }
    if (item.translated.size() != OBQImport::kMaxTranslated) item.translated.resize(OBQImport::kMaxTranslated);
    size_t n;
    if (translation.constant) {
        // An edit pattern without edit characters gives itself.
        n = std::min(translation.newValue.size(), OBQImport::kMaxTranslated);
        memcpy(&item.translated[0], translation.newValue.data(), n);
    } else {
        n = OBQFormat_EditTo(value, translation.newValue, &item.translated[0], OBQImport::kMaxTranslated);
    }
    item.translatedValue = std::string_view(item.translated.data(), n);
}

// Pass 1: the field against its own value.
void TranslateOwnValue(OBQImport& engine, OBQImportField& field, std::string& editInput) {
    SetUntranslated(engine, field);
    if (field.item < 0) return;
    OBQImportItem& item = engine.items[static_cast<size_t>(field.item)];
    for (size_t i = 0; i < field.translations.size(); ++i) {
        const OBQImportTranslation& translation = field.translations[i];
        if (translation.compare) continue;
        if (!PlannedMatch(translation.pattern, translation.plan, item.value.data(), item.value.size())) continue;
        field.matchedTranslation = static_cast<uint32_t>(i + 1);
        SetTranslated(item, translation, item.value, editInput);
        field.value = &item.translatedValue;
        break;
    }
}

// Pass 2: translations that look at another field's value.
void TranslateByOtherValue(OBQImport& engine, OBQImportField& field, std::string& editInput) {
    if (field.item < 0) return;
    OBQImportItem& item = engine.items[static_cast<size_t>(field.item)];
    for (size_t i = 0; i < field.translations.size(); ++i) {
        const OBQImportTranslation& translation = field.translations[i];
        if (!translation.compare) continue;
        const std::string_view compared = OBQImport::ValueOf(translation.compare);
        if (!PlannedMatch(translation.pattern, translation.plan, compared.data(), compared.size())) continue;
        field.matchedTranslation = static_cast<uint32_t>(i + 1);
        SetTranslated(item, translation, *field.value, editInput);
        field.value = &item.translatedValue;
        break;
    }
}

bool Excludes(const OBQImportField& field) {
    const std::string_view value = OBQImport::ValueOf(&field);
    for (const std::string& pattern : field.exclusions)
        if (Match(pattern, value.data(), value.size())) return true;
    return false;
}

}  // namespace

void OBQImport::PlanFields() {
    translatingFields_.clear();
    comparingFields_.clear();
    excludingFields_.clear();
    extracts_.clear();
    for (auto& list : strings_) list.clear();
    for (OBQImportItem& item : items) {
        if (item.type != OBQITEM_FIELD) {
            item.plan = OBQImport_PlanPattern(item.text);
            if (item.type < 8) strings_[item.type].push_back(&item);
        } else if (!(item.flags & OBQITEMF_LITERAL)) {
            uint8_t kind = PlannedExtract::kCleaned;
            if (!item.caseMode && item.truncation.empty() && item.removal.empty())
                kind = item.timeFormat.empty() ? PlannedExtract::kPlain : PlannedExtract::kDate;
            extracts_.push_back({&item, kind});
        }
    }
    for (auto& field : fields) {
        SetUntranslated(*this, *field);
        bool compares = false;
        for (OBQImportTranslation& translation : field->translations) {
            translation.plan = OBQImport_PlanPattern(translation.pattern);
            const std::string& edit = translation.newValue;
            translation.constant = edit != "#" && edit.find_first_of("*~^\\") == std::string::npos;
            if (translation.compare) compares = true;
        }
        if (field->item >= 0 && !field->translations.empty()) translatingFields_.push_back(field.get());
        if (field->item >= 0 && compares) comparingFields_.push_back(field.get());
        if (!field->exclusions.empty()) excludingFields_.push_back(field.get());
    }
}

void OBQImport::Translate() {
    if (planned_) {
        for (OBQImportField* field : translatingFields_) TranslateOwnValue(*this, *field, editInput_);
        for (OBQImportField* field : comparingFields_) TranslateByOtherValue(*this, *field, editInput_);
        return;
    }
    for (auto& field : fields) TranslateOwnValue(*this, *field, editInput_);
    for (auto& field : fields) TranslateByOtherValue(*this, *field, editInput_);
}

int OBQImport::Excluded(uint64_t lineCounter) {
    if (planned_) {
        for (const OBQImportField* field : excludingFields_)
            if (Excludes(*field)) return 1;
    } else {
        for (const auto& field : fields)
            if (Excludes(*field)) return 1;
    }
    if (!recordNumberFilter.empty()) {
        char number[24];
        snprintf(number, sizeof number, "%llu", static_cast<unsigned long long>(lineCounter));
        if (Match(recordNumberFilter, number, strlen(number))) {
            Log(OBQ_NORMAL, "Excluding record index %s as it matches value set in SetRecordNumberExclusions", number);
            return 1;
        }
    }
    return 0;
}

int OBQImport::ReadText() {
    OBQFile file;
    file.owner = log;
    FILE* stream = input;  // standard input unless the program gave another stream
    if (flags & OBQIMPF_FILE) {
        stream = OBQFile_Open(&file, inputPath.c_str(), "r", "Import File");
        if (!stream) {
            Log(OBQ_ERROR, "\t Import file %s (SETFILE) cannot be read: %s", inputPath.c_str(), strerror(errno));
            return OBQIMP_INPUT_FAILED;
        }
    }
    input = stream;
    LineReader reader(stream);

    pageIndex = 0;
    recordIndex = 0;
    uint64_t lineCounter = 0;
    int continueValue = 1;
    // A byte-order mark makes the input UTF-16 in that byte order.
    int unicode = 0;  // 1 UTF-16 little-endian, 2 big-endian
    if (const unsigned char* mark = reader.Head(2)) {
        if ((mark[0] == 0xFF && mark[1] == 0xFE) || (mark[0] == 0xFE && mark[1] == 0xFF)) {
            unicode = mark[0] == 0xFF ? 1 : 2;
            Log(OBQ_EVENT, "Input file detected as UNICODE. Records will be converted to ASCII");
            reader.Skip(2);
            reader.SetUnits(unicode == 1 ? LineReader::kUtf16LittleEndian : LineReader::kUtf16BigEndian);
        }
    }
    size_t filled = kRecordLength;  // characters of record that may not be spaces
    const char* data;
    size_t length;
    const auto keepInputValues = [this] { KeepInputValues(); };
    bool inputEnded = false;  // the reader gave no more lines (rather than a stop by the definition or program)
    while (continueValue != 0) {
        if (!reader.Next(data, length, kRecordLength, keepInputValues)) {
            inputEnded = true;
            break;
        }
        const auto* bytes = reinterpret_cast<const unsigned char*>(data);
        // Only printable characters are kept; line ends go with the rest.
        size_t kept = 0;
        inputLine_ = nullptr;
        if (unicode) {
            // The low byte of every 16-bit unit, up to the first that is 0.
            for (size_t i = unicode == 1 ? 0 : 1; i < length; i += 2) {
                const unsigned char c = bytes[i];
                if (c == 0) break;
                if (c >= ' ' && c <= '~') record[kept++] = static_cast<char>(c);
            }
        } else {
            // Most lines are printable text with a line end: copied at once.
            size_t text = length;
            while (text > 0 && (bytes[text - 1] == '\n' || bytes[text - 1] == '\r')) --text;
            if (AllPrintable(bytes, text)) {
                memcpy(record, bytes, text);
                kept = text;
                inputLine_ = reinterpret_cast<const char*>(bytes);
            } else {
                for (size_t i = 0; i < length; ++i) {
                    const unsigned char c = bytes[i];
                    if (c >= ' ' && c <= '~') record[kept++] = static_cast<char>(c);
                }
            }
        }
        recordLength = kept;
        if (flags & OBQIMPF_RAWINPUT) Log(OBQ_DETAIL, "RAWINPUT[%06d][%.*s]", int(kept), int(kept), record);
        // Patterns see the record padded with spaces to its full length.
        if (kept < filled) memset(record + kept, ' ', filled - kept);
        filled = kept;

        if (StringMatch(OBQITEM_TERMINATE)) break;
        if (StringMatch(OBQITEM_HEADER)) pageIndex = 0;
        ++pageIndex;
        ++recordIndex;

        bool skip = false;
        if (waitingForStart) {
            if (StringMatch(OBQITEM_START)) waitingForStart = 0;
            else skip = true;
        } else if (StringMatch(OBQITEM_END)) {
            waitingForStart = 1;
            skip = true;
        }
        if (!skip && stringCounts[OBQITEM_EXCLUSION] && !StringMatch(OBQITEM_INCLUSION) &&
            StringMatch(OBQITEM_EXCLUSION))
            skip = true;
        if (!skip) {
            ExtractFields();
            if (pageIndex > headerCount || (noBodyRecords && pageIndex == headerCount)) {
                Translate();
                ++processedCount;
                if (!Excluded(lineCounter)) {
                    const int result = recordCallback ? recordCallback(*this) : 1;
                    if (result < continueValue) continueValue = result;
                }
            }
        }
        ++lineCounter;
    }
    // Values stay readable after the run, without the input.
    KeepInputValues();
    inputLine_ = nullptr;
    int result = OBQIMP_OK;
    if (inputEnded && reader.error() != 0) {
        // What was read is not the whole input: the program must not take it for that.
        Log(OBQ_ERROR, "Error reading file: %s", strerror(reader.error()));
        result = OBQIMP_INPUT_FAILED;
    }
    if (flags & OBQIMPF_FILE) OBQFile_Close(&file);
    input = stdin;
    return result;
}

int OBQImport::RunCommand(const std::string& text, const std::vector<OBQSubstitution>& values) const {
    // What the program wrote so far comes before what the command writes.
    fflush(stdout);
    fflush(stderr);
    // Secrets reach the command through its environment, never its command line (ps shows that).
    const OBQSecretCommand secret = OBQSecretCommand_Make(text, values, parser.secrets);
    std::vector<const char*> environment;
    for (const std::string& entry : secret.environment) environment.push_back(entry.c_str());
    for (char** entry = environ; entry && *entry; ++entry) {
        const bool replaced = std::any_of(secret.environment.begin(), secret.environment.end(), [&](const std::string& s) {
            const size_t nameLength = s.find('=') + 1;
            return strncmp(*entry, s.c_str(), nameLength) == 0;
        });
        if (!replaced) environment.push_back(*entry);
    }
    environment.push_back(nullptr);
    pid_t child = 0;
    const char* argv[] = {"/bin/sh", "-c", secret.command.c_str(), nullptr};
    if (posix_spawn(&child, "/bin/sh", nullptr, nullptr, const_cast<char* const*>(argv),
                    const_cast<char* const*>(environment.data())) != 0)
        return 127;
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return 127;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 1;
}

// Tells, for every value pasted into a command that the shell could read as more than text,
// which variable brought it; true when there is none.
static bool CommandValuesAllowed(const OBQImport& engine, const std::vector<OBQSubstitution>& values) {
    bool allowed = true;
    for (const OBQSubstitution& made : values) {
        const std::string refusal = made.set ? OBQCommandValue_Refusal(made.value) : "is not set";
        if (refusal.empty()) continue;
        engine.Log(OBQ_ERROR, "Command not run: the value of %c%s %s", made.sign, made.name.c_str(), refusal.c_str());
        allowed = false;
    }
    return allowed;
}

int OBQImport::Run() {
    // Both commands are checked before anything runs: a post-command that may not run stops
    // the run before the input is read and handed to the program.
    const bool preAllowed = CommandValuesAllowed(*this, preCommandValues);
    if (!CommandValuesAllowed(*this, postCommandValues) || !preAllowed) return OBQIMP_PRE_FAILED;
    if (!preCommand.empty()) {
        Log(OBQ_NORMAL, "Executing Pre-Synchronization Command: %s", parser.secrets.Mask(preCommand).c_str());
        const int status = RunCommand(preCommand, preCommandValues);
        if (status != 0) {
            Log(OBQ_ERROR, "Command did not return success: %d", status);
            return OBQIMP_PRE_FAILED;
        }
    }
    // The fields' declarations and items stay as they are while the input is read.
    PlanFields();
    planned_ = true;
    struct Unplan {
        bool& planned;
        ~Unplan() { planned = false; }
    } unplan{planned_};
    const int result = (flags & OBQIMPF_ODBC) ? OBQImport_OdbcRun(*this) : ReadText();
    if (result != OBQIMP_OK) return result;
    if (!postCommand.empty()) {
        Log(OBQ_NORMAL, "Executing Post-Synchronization Command: %s", parser.secrets.Mask(postCommand).c_str());
        const int status = RunCommand(postCommand, postCommandValues);
        if (status != 0) {
            Log(OBQ_ERROR, "Command did not return success: %d", status);
            return OBQIMP_POST_FAILED;
        }
    }
    return OBQIMP_OK;
}
