#include "text/glob_match.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <list>
#include <memory>
#include <utility>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// How it works. The matcher walks the pattern text the way fnmatch does, character by character,
// and recurses only at a star followed by something that has to be searched for, and at extended
// groups. A group "@(x|y)rest" (and "?(...)") is matched by matching the texts "xrest" and "yrest"
// as patterns, exactly as fnmatch glues them, so that odd alternatives (one ending in a backslash
// or an unclosed bracket) join the rest the same way. "*(...)" and "+(...)" are evaluated as a set
// of subject positions reachable by repetitions, and "!(...)" by trying every split point.
//
// fnmatch takes exponential time because it evaluates the same (pattern text, subject range)
// again and again. Here every evaluation of a text that holds a group is remembered per subject
// range, and every text is interned, so each one is computed once: the work is polynomial in the
// lengths of pattern and subject.

namespace {

constexpr int kMatch = 0;
constexpr int kNoMatch = 1;
constexpr int kNotAGroup = -1;  // "X(" without its ")": the X is an ordinary character

// Groups nested deeper than this are refused (the whole match is no match), and so is a chain
// of recursion deeper than kMaxFrames (hundreds of groups and stars in a row). Each level costs
// stack; these bound it for any input.
constexpr int kMaxNesting = 32;
constexpr int kMaxFrames = 1500;
// fnmatch gives up on a class name this long.
constexpr size_t kClassNameLimit = 2048;

enum CharClass { kAlnum, kAlpha, kBlank, kCntrl, kDigit, kGraph, kLower, kPrint, kPunct, kSpace, kUpper, kXdigit };

int ClassNamed(const std::string& name) {
    static const char* const names[] = {"alnum", "alpha", "blank", "cntrl", "digit", "graph",
                                        "lower", "print", "punct", "space", "upper", "xdigit"};
    for (int i = 0; i < 12; ++i)
        if (name == names[i]) return i;
    return -1;
}

// The classes of the C locale: ASCII only.
bool InClass(int cls, unsigned c) {
    const bool upper = c >= 'A' && c <= 'Z', lower = c >= 'a' && c <= 'z', digit = c >= '0' && c <= '9';
    const bool print = c >= 0x20 && c <= 0x7E;
    switch (cls) {
        case kAlnum: return upper || lower || digit;
        case kAlpha: return upper || lower;
        case kBlank: return c == ' ' || c == '\t';
        case kCntrl: return c < 0x20 || c == 0x7F;
        case kDigit: return digit;
        case kGraph: return print && c != ' ';
        case kLower: return lower;
        case kPrint: return print;
        case kPunct: return print && c != ' ' && !upper && !lower && !digit;
        case kSpace: return c == ' ' || (c >= '\t' && c <= '\r');
        case kUpper: return upper;
        case kXdigit: return digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    }
    return false;
}

struct StarStop {  // where a segment after a star reached the next star
    bool set = false;
    size_t p = 0;
    size_t n = 0;
};

struct Group {
    bool wellFormed = false;
    bool tooDeep = false;
    std::vector<uint32_t> alternatives;  // text ids
    std::vector<uint32_t> joined;        // alternative + rest, built when first needed
    size_t rest = 0;                     // offset just after ")"
    // For a subject position q (once asked): every r such that some alternative matches
    // subject[q, r). An alternative sees only its own range, so this holds for every caller.
    std::vector<std::vector<uint32_t>> spans;
    std::vector<char> spansKnown;
    uint64_t generation = 0;  // the subject the spans belong to
};

struct MemoKey {
    uint32_t text;
    uint32_t p;
    uint32_t n;
    uint32_t end;
    bool stop;
    bool operator==(const MemoKey& o) const {
        return text == o.text && p == o.p && n == o.n && end == o.end && stop == o.stop;
    }
};

struct MemoKeyHash {
    size_t operator()(const MemoKey& k) const {
        uint64_t h = (uint64_t{k.text} << 32 | k.p) * 0x9E3779B97F4A7C15ull;
        h ^= (uint64_t{k.n} << 33 | uint64_t{k.end} << 1 | k.stop) + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
        return static_cast<size_t>(h ^ (h >> 29));
    }
};

struct MemoValue {
    int result;
    StarStop stop;
};

enum class BracketResult { In, Out, Fail, Literal };

class GlobMatcher {
    struct Info {
        explicit Info(std::string_view t) : text(t) {
            const size_t paren = t.rfind('(');
            lastParen = paren == std::string_view::npos ? -1 : static_cast<long>(paren);
        }
        std::string_view text;
        long lastParen;  // -1: no "(" at all
    };

public:
    // What is learnt about the pattern (its texts, groups and group ends) does not depend on the
    // subject and is kept for the next subject; what is learnt about a subject is not.
    GlobMatcher(std::string pattern, bool caretNegates)
        : pattern_(std::move(pattern)), caretNegates_(caretNegates), top_(pattern_) {}
    GlobMatcher(const GlobMatcher&) = delete;
    GlobMatcher& operator=(const GlobMatcher&) = delete;

    const std::string& Pattern() const { return pattern_; }
    bool CaretNegatesFlag() const { return caretNegates_; }

    bool Run(const unsigned char* subject, size_t length) {
        subject_ = subject;
        length_ = length;
        abandoned_ = false;
        frames_ = 0;
        ++generation_;
        const int result = Match(0, 0, 0, length_, nullptr);
        if (memo_.size() > 4096) {
            std::unordered_map<MemoKey, MemoValue, MemoKeyHash> released;
            memo_.swap(released);
        } else {
            memo_.clear();
        }
        return !abandoned_ && result == kMatch;
    }

private:
    const Info& InfoOf(uint32_t id) const { return id == 0 ? top_ : more_[id - 1]; }
    std::string_view Text(uint32_t id) const { return InfoOf(id).text; }
    bool CaretNegates() const { return caretNegates_; }

    static unsigned At(std::string_view t, size_t i) { return i < t.size() ? static_cast<unsigned char>(t[i]) : 0u; }

    uint32_t Intern(std::string text) {
        auto found = ids_.find(text);
        if (found != ids_.end()) return found->second;
        const uint32_t id = static_cast<uint32_t>(more_.size() + 1);
        owned_.push_back(std::move(text));
        more_.push_back(Info{owned_.back()});
        ids_.emplace(owned_.back(), id);
        return id;
    }

    // A text with no "(" from p on holds no group; its matching is quick (linear per star
    // segment) and is not remembered.
    int Match(uint32_t text, size_t p, size_t n, size_t end, StarStop* stop) {
        if (abandoned_) return kNoMatch;
        if (++frames_ > kMaxFrames) {
            abandoned_ = true;
            --frames_;
            return kNoMatch;
        }
        int result;
        if (InfoOf(text).lastParen < static_cast<long>(p)) {
            result = Walk(text, p, n, end, stop);
        } else {
            const MemoKey key{text, static_cast<uint32_t>(p), static_cast<uint32_t>(n), static_cast<uint32_t>(end),
                              stop != nullptr};
            auto found = memo_.find(key);
            if (found != memo_.end()) {
                if (stop) *stop = found->second.stop;
                --frames_;
                return found->second.result;
            }
            StarStop local;
            result = Walk(text, p, n, end, stop ? &local : nullptr);
            if (stop) *stop = local;
            if (!abandoned_) memo_.emplace(key, MemoValue{result, local});
        }
        --frames_;
        return result;
    }

    // The pattern text from p against subject[n, end). With stop given, a plain "*" ends the walk
    // with a match and records where (the caller goes on from there).
    int Walk(uint32_t id, size_t p, size_t n, size_t end, StarStop* stop) {
        const std::string_view t = Text(id);
        const unsigned char* s = subject_;
        for (;;) {
            if (abandoned_) return kNoMatch;
            unsigned c = At(t, p);
            if (c == 0) break;
            ++p;
            switch (c) {
                case '?':
                    if (At(t, p) == '(') {
                        const int r = ExtGroup('?', id, p, n, end);
                        if (r != kNotAGroup) return r;
                    }
                    if (n == end) return kNoMatch;
                    break;
                case '\\':
                    c = At(t, p++);
                    if (c == 0) return kNoMatch;  // a trailing backslash matches nothing
                    if (n == end || s[n] != c) return kNoMatch;
                    break;
                case '*': {
                    if (At(t, p) == '(') {
                        const int r = ExtGroup('*', id, p, n, end);
                        if (r != kNotAGroup) return r;
                    } else if (stop) {
                        stop->set = true;
                        stop->p = p - 1;
                        stop->n = n;
                        return kMatch;
                    }
                    // Further stars and question marks; "?(...)" and "*(...)" right after a star
                    // add nothing and are skipped.
                    for (c = At(t, p++); c == '?' || c == '*'; c = At(t, p++)) {
                        if (At(t, p) == '(') {
                            const size_t after = GroupEnd(id, p, 0);
                            if (abandoned_) return kNoMatch;
                            if (after != p) {
                                p = after;
                                continue;
                            }
                        }
                        if (c == '?') {
                            if (n == end) return kNoMatch;
                            ++n;
                        }
                    }
                    if (c == 0) return kMatch;
                    // Search the subject for where the rest starts. Like fnmatch, the rest is
                    // never tried at the very end of the subject, even when it could match empty.
                    const bool anyStart = c == '[' || ((c == '@' || c == '+' || c == '!') && At(t, p) == '(');
                    const unsigned first = c == '\\' ? At(t, p) : c;
                    --p;
                    StarStop next;
                    bool found = false;
                    for (; n < end; ++n) {
                        if (!anyStart && s[n] != first) continue;
                        if (Match(id, p, n, end, &next) == kMatch) {
                            found = true;
                            break;
                        }
                        if (abandoned_) return kNoMatch;
                    }
                    if (!found) return kNoMatch;
                    if (!next.set) return kMatch;
                    p = next.p;
                    n = next.n;
                    continue;
                }
                case '[': {
                    if (n == end) return kNoMatch;
                    const size_t open = p;
                    bool negate = false;
                    const BracketResult r = Bracket(t, p, s[n], negate);
                    if (r == BracketResult::Fail) return kNoMatch;
                    if (r == BracketResult::Literal) {
                        p = open;
                        if (s[n] != '[') return kNoMatch;
                        break;
                    }
                    if ((r == BracketResult::In) == negate) return kNoMatch;
                    break;
                }
                case '+':
                case '@':
                case '!':
                    if (At(t, p) == '(') {
                        const int r = ExtGroup(static_cast<char>(c), id, p, n, end);
                        if (r != kNotAGroup) return r;
                    }
                    if (n == end || s[n] != c) return kNoMatch;
                    break;
                default:
                    if (n == end || s[n] != c) return kNoMatch;
                    break;
            }
            ++n;
        }
        return n == end ? kMatch : kNoMatch;
    }

    // A bracket expression; p is just after "[" and is left after its "]" (In or Out).
    BracketResult Bracket(std::string_view t, size_t& p, unsigned fn, bool& negate) const {
        negate = At(t, p) == '!' || (CaretNegates() && At(t, p) == '^');
        if (negate) ++p;
        unsigned c = At(t, p++);
        for (;;) {
            bool member = false;  // c is an ordinary member character
            unsigned low = 0;     // the start of a possible range
            bool haveLow = false;
            if (c == '\\') {
                if (At(t, p) == 0) return BracketResult::Fail;
                c = At(t, p++);
                member = true;
            } else if (c == '[' && At(t, p) == ':') {
                const size_t start = p;
                std::string name;
                bool isClass = true;
                for (;;) {
                    if (name.size() == kClassNameLimit) return BracketResult::Fail;
                    c = At(t, ++p);
                    if (c == ':' && At(t, p + 1) == ']') {
                        p += 2;
                        break;
                    }
                    if (c < 'a' || c >= 'z') {  // cannot be a class name: "[" is a member
                        p = start;
                        c = '[';
                        isClass = false;
                        break;
                    }
                    name += static_cast<char>(c);
                }
                if (isClass) {
                    const int cls = ClassNamed(name);
                    if (cls < 0) return BracketResult::Fail;  // an unknown class matches nothing
                    if (InClass(cls, fn)) return SkipRest(t, p);
                    c = At(t, p++);
                } else {
                    member = true;
                }
            } else if (c == '[' && At(t, p) == '=') {
                const size_t start = p;
                const unsigned equal = At(t, ++p);
                if (equal == 0 || At(t, p + 1) != '=' || At(t, p + 2) != ']') {
                    p = start;
                    c = '[';
                    member = true;
                } else {
                    p += 3;
                    if (fn == equal) return SkipRest(t, p);
                    c = At(t, p++);
                }
            } else if (c == 0) {
                return BracketResult::Literal;  // no "]": the "[" is an ordinary character
            } else if (c == '[' && At(t, p) == '.') {
                unsigned symbol = 0;
                if (!CollatingSymbol(t, p, symbol)) return BracketResult::Fail;
                const bool isRange = At(t, p) == '-' && At(t, p + 1) != 0;
                if (!isRange && fn == symbol) return SkipRest(t, p);
                low = symbol;
                haveLow = true;
                c = At(t, p++);
            } else {
                member = true;
            }
            if (member) {
                const bool isRange = At(t, p) == '-' && At(t, p + 1) != 0 && At(t, p + 1) != ']';
                if (!isRange && c == fn) return SkipRest(t, p);
                low = c;
                haveLow = true;
                c = At(t, p++);
            }
            if (haveLow && c == '-' && At(t, p) != ']') {
                unsigned high = At(t, p++);
                if (high == '[' && At(t, p) == '.') {
                    if (!CollatingSymbol(t, p, high)) return BracketResult::Fail;
                } else {
                    if (high == '\\') high = At(t, p++);
                    if (high == 0) return BracketResult::Fail;
                }
                if (low <= fn && fn <= high) return SkipRest(t, p);  // the C locale orders by byte
                c = At(t, p++);
            }
            if (c == ']') return BracketResult::Out;
        }
    }

    // A collating symbol "[.x.]" whose "[" was just read, p at the "." after it: in the C locale
    // only a single character. Leaves p after ".]"; false when it is unclosed or not one character.
    static bool CollatingSymbol(std::string_view t, size_t& p, unsigned& symbol) {
        const size_t start = p;
        size_t count = 0;
        for (;;) {
            const unsigned c = At(t, ++p);
            if (c == '.' && At(t, p + 1) == ']') {
                p += 2;
                break;
            }
            if (c == 0) return false;
            ++count;
        }
        if (count != 1) return false;
        symbol = At(t, start + 1);
        return true;
    }

    // After a member matched: find the closing "]" the way fnmatch does.
    static BracketResult SkipRest(std::string_view t, size_t& p) {
        unsigned c;
        do {
            c = At(t, p++);
            if (c == 0) return BracketResult::Fail;
            if (c == '\\') {
                if (At(t, p) == 0) return BracketResult::Fail;
                ++p;
            } else if (c == '[' && At(t, p) == ':') {
                const size_t start = p;
                size_t count = 0;
                bool isName = true;
                for (;;) {
                    c = At(t, ++p);
                    if (++count == kClassNameLimit) return BracketResult::Fail;
                    if (c == ':' && At(t, p + 1) == ']') break;
                    if (c < 'a' || c >= 'z') {
                        isName = false;
                        break;
                    }
                }
                if (!isName) {
                    p = start;
                    c = 0;  // go on with the ":" after "["
                    continue;
                }
                p += 2;  // and go on after the "]"
            } else if (c == '[' && At(t, p) == '=') {
                if (At(t, ++p) == 0) return BracketResult::Fail;
                c = At(t, ++p);
                if (c != '=' || At(t, p + 1) != ']') return BracketResult::Fail;
                p += 2;  // and go on after the "]"
            } else if (c == '[' && At(t, p) == '.') {
                for (;;) {
                    c = At(t, ++p);
                    if (c == 0) return BracketResult::Fail;
                    if (c == '.' && At(t, p + 1) == ']') break;
                }
                p += 2;  // and go on after the "]"
            }
        } while (c != ']');
        return BracketResult::In;
    }

    // The end of the group whose "(" is at open, as the star's skipping sees it: the offset after
    // its ")", or open itself when the group is not closed. This mirrors fnmatch, which steps over
    // the character after a nested group's ")" (so "**(a*(b))" is not taken as a group).
    size_t GroupEnd(uint32_t id, size_t open, int depth) {
        int height = 0;
        const size_t result = GroupEndAndHeight(id, open, height);
        if (depth + height > kMaxNesting) abandoned_ = true;
        return abandoned_ ? open : result;
    }

    // height: how many levels of groups the scan went through below this one.
    size_t GroupEndAndHeight(uint32_t id, size_t open, int& height) {
        const uint64_t key = uint64_t{id} << 32 | open;
        auto found = groupEnds_.find(key);
        if (found != groupEnds_.end()) {
            height = found->second.second;
            return found->second.first;
        }
        if (++endDepth_ > kMaxNesting + 1) {  // deep enough to be refused whatever lies below
            --endDepth_;
            height = kMaxNesting + 1;
            return open;
        }
        const std::string_view t = Text(id);
        size_t p = open;
        size_t result = open;
        height = 0;
        for (;;) {
            const unsigned c = At(t, ++p);
            if (c == 0) break;
            if (c == '[') {
                if (At(t, ++p) == '!' || (CaretNegates() && At(t, p) == '^')) ++p;
                if (At(t, p) == ']') ++p;
                bool closed = true;
                while (At(t, p) != ']')
                    if (At(t, p++) == 0) {
                        closed = false;
                        break;
                    }
                if (!closed) break;
            } else if ((c == '?' || c == '*' || c == '+' || c == '@' || c == '!') && At(t, p + 1) == '(') {
                int inner = 0;
                p = GroupEndAndHeight(id, p + 1, inner);
                if (inner + 1 > height) height = inner + 1;
                if (At(t, p) == 0) break;
            } else if (c == ')') {
                result = p + 1;
                break;
            }
        }
        --endDepth_;
        // Kept whatever the height: a scan cut short below reports a height over the limit, so
        // every later use of this entry is refused as well, and nothing is ever scanned twice.
        groupEnds_.emplace(key, std::make_pair(result, height));
        return result;
    }

    // The alternatives of the group whose "(" is at open, split at "|" outside nested groups and
    // brackets (where fnmatch sees no escapes).
    Group& ParseGroup(uint32_t id, size_t open) {
        const uint64_t key = uint64_t{id} << 32 | open;
        auto found = groups_.find(key);
        if (found != groups_.end()) return found->second;
        Group group;
        const std::string_view t = Text(id);
        int level = 0;
        int deepest = 0;
        size_t start = open + 1;
        size_t p = open + 1;
        bool wellFormed = true;
        std::vector<std::string> pieces;
        for (; level >= 0; ++p) {
            const unsigned c = At(t, p);
            if (c == 0) {
                wellFormed = false;
                break;
            }
            if (c == '[') {
                if (At(t, ++p) == '!' || (CaretNegates() && At(t, p) == '^')) ++p;
                if (At(t, p) == ']') ++p;
                while (At(t, p) != ']')
                    if (At(t, p++) == 0) {
                        wellFormed = false;
                        break;
                    }
                if (!wellFormed) break;
            } else if ((c == '?' || c == '*' || c == '+' || c == '@' || c == '!') && At(t, p + 1) == '(') {
                ++level;
                if (level > deepest) deepest = level;
            } else if (c == ')') {
                if (level-- == 0) pieces.emplace_back(t.substr(start, p - start));
            } else if (c == '|' && level == 0) {
                pieces.emplace_back(t.substr(start, p - start));
                start = p + 1;
            }
        }
        group.wellFormed = wellFormed;
        if (wellFormed) {
            group.tooDeep = deepest + 1 > kMaxNesting;
            group.rest = p;
            for (std::string& piece : pieces) group.alternatives.push_back(Intern(std::move(piece)));
            group.joined.assign(group.alternatives.size(), UINT32_MAX);
        }
        return groups_.emplace(key, std::move(group)).first->second;
    }

    const std::vector<uint32_t>& Spans(Group& group, size_t q) {
        if (group.generation != generation_) {
            group.generation = generation_;
            group.spansKnown.assign(length_ + 1, 0);
            if (group.spans.size() < length_ + 1) group.spans.resize(length_ + 1);
        }
        if (!group.spansKnown[q]) {
            std::vector<uint32_t>& found = group.spans[q];  // alternatives never reach this group
            found.clear();
            for (size_t r = q; r <= length_ && !abandoned_; ++r)
                for (uint32_t alternative : group.alternatives)
                    if (Match(alternative, 0, q, r, nullptr) == kMatch) {
                        found.push_back(static_cast<uint32_t>(r));
                        break;
                    }
            group.spansKnown[q] = 1;
        }
        return group.spans[q];
    }

    // An extended group: opener is one of ? * + @ !, open the offset of its "(".
    int ExtGroup(char opener, uint32_t id, size_t open, size_t n, size_t end) {
        Group& group = ParseGroup(id, open);
        if (!group.wellFormed) return kNotAGroup;
        if (group.tooDeep) {
            abandoned_ = true;
            return kNoMatch;
        }
        const size_t rest = group.rest;
        switch (opener) {
            case '?':
                if (Match(id, rest, n, end, nullptr) == kMatch) return kMatch;
                [[fallthrough]];
            case '@':
                for (size_t i = 0; i < group.alternatives.size(); ++i) {
                    if (group.joined[i] == UINT32_MAX) {
                        std::string joined(Text(group.alternatives[i]));
                        joined += Text(id).substr(rest);
                        const uint32_t joinedId = Intern(std::move(joined));
                        ParseGroup(id, open).joined[i] = joinedId;
                    }
                    if (Match(ParseGroup(id, open).joined[i], 0, n, end, nullptr) == kMatch) return kMatch;
                    if (abandoned_) return kNoMatch;
                }
                return kNoMatch;
            case '*':
                if (Match(id, rest, n, end, nullptr) == kMatch) return kMatch;
                [[fallthrough]];
            case '+': {
                // One repetition from n may be empty; every further one takes at least one
                // character. reached[i]: subject position n + i ends a repetition.
                std::vector<char> reached(end - n + 1, 0);
                for (uint32_t r : Spans(group, n)) {
                    if (r > end) break;
                    if (r == n) {
                        if (Match(id, rest, n, end, nullptr) == kMatch) return kMatch;
                    } else {
                        reached[r - n] = 1;
                    }
                }
                for (size_t q = n + 1; q <= end; ++q) {
                    if (abandoned_) return kNoMatch;
                    if (!reached[q - n]) continue;
                    if (Match(id, rest, q, end, nullptr) == kMatch) return kMatch;
                    for (uint32_t r : Spans(group, q)) {
                        if (r > end) break;
                        if (r > q) reached[r - n] = 1;
                    }
                }
                return kNoMatch;
            }
            case '!': {
                const std::vector<uint32_t>& spans = Spans(group, n);
                size_t next = 0;  // spans are in increasing order
                for (size_t r = n; r <= end; ++r) {
                    if (abandoned_) return kNoMatch;
                    while (next < spans.size() && spans[next] < r) ++next;
                    const bool excluded = next < spans.size() && spans[next] == r;
                    if (!excluded && Match(id, rest, r, end, nullptr) == kMatch) return kMatch;
                }
                return kNoMatch;
            }
        }
        return kNoMatch;
    }

    std::string pattern_;
    const unsigned char* subject_ = nullptr;
    size_t length_ = 0;
    uint64_t generation_ = 0;
    bool caretNegates_;
    bool abandoned_ = false;
    int frames_ = 0;
    // Text 0 is the caller's pattern; the others (alternatives, alternative + rest) are owned.
    Info top_;
    std::vector<Info> more_;
    std::list<std::string> owned_;
    std::unordered_map<std::string_view, uint32_t> ids_;
    std::unordered_map<uint64_t, Group> groups_;
    std::unordered_map<uint64_t, std::pair<size_t, int>> groupEnds_;  // end, height
    int endDepth_ = 0;
    std::unordered_map<MemoKey, MemoValue, MemoKeyHash> memo_;
};

}  // namespace

int OBQGlob_Match(const char* pattern, size_t patternLength, const char* subject, size_t subjectLength) {
    if (!pattern) pattern = "";
    if (!subject) subject = "";
    patternLength = strnlen(pattern, patternLength);
    subjectLength = strnlen(subject, subjectLength);
    // "^" negates a bracket like "!" unless POSIXLY_CORRECT is set; it only matters with a "[".
    const bool caretNegates = memchr(pattern, '[', patternLength) == nullptr || getenv("POSIXLY_CORRECT") == nullptr;
    // The few patterns in use at a time (a filter's parts, an import's field filters) keep what
    // was learnt about them between calls.
    constexpr size_t kKept = 8;
    thread_local std::vector<std::unique_ptr<GlobMatcher>> kept;
    thread_local size_t nextSlot = 0;
    const std::string_view wanted(pattern, patternLength);
    GlobMatcher* matcher = nullptr;
    for (const auto& candidate : kept)
        if (candidate->CaretNegatesFlag() == caretNegates && candidate->Pattern() == wanted) {
            matcher = candidate.get();
            break;
        }
    if (!matcher) {
        auto created = std::make_unique<GlobMatcher>(std::string(wanted), caretNegates);
        matcher = created.get();
        if (kept.size() < kKept) {
            kept.push_back(std::move(created));
        } else {
            kept[nextSlot] = std::move(created);
            nextSlot = (nextSlot + 1) % kKept;
        }
    }
    return matcher->Run(reinterpret_cast<const unsigned char*>(subject), subjectLength) ? 1 : 0;
}
