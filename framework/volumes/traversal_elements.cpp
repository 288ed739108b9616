// Element selection over the "traversal" group of the configuration, translations and the
// volume check. An element is selected when at least one of its criteria is present and every
// present criterion matches; the first selected element of a list wins. A criterion is present
// when its key exists with the right type (a key of another type counts as absent).
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/program.h"
#include "runtime/side_output.h"
#include "server/code_tables.h"
#include "server/records/byte_order.h"
#include "text/clock.h"
#include "text/format.h"
#include "text/packed_date.h"
#include "text/pattern_match.h"
#include "volumes/date_range.h"
#include "volumes/traversal.h"
#include "volumes/traversal_internal.h"
#include "server/records/volume.h"

namespace {

// Gives the member's text only when the key exists and holds a string. A null element, a missing
// key or a key of another type all give nullptr, and every criterion treats nullptr as "absent".
const char* StringKey(config_setting_t* element, const char* name) {
    config_setting_t* s = element ? config_setting_get_member(element, name) : nullptr;
    return s && config_setting_type(s) == CONFIG_TYPE_STRING ? config_setting_get_string(s) : nullptr;
}

// Writes value only when a boolean key is found, and the return says whether it was. Callers can
// therefore tell a present false (still a criterion) from an absent key.
bool BoolKey(config_setting_t* element, const char* name, bool& value) {
    config_setting_t* s = element ? config_setting_get_member(element, name) : nullptr;
    if (!s || config_setting_type(s) != CONFIG_TYPE_BOOL) return false;
    value = config_setting_get_bool(s) != 0;
    return true;
}

// Gives nullptr unless the member is a group, so MoveCriteria treats a "move" key of any other
// type as absent.
config_setting_t* GroupKey(config_setting_t* element, const char* name) {
    config_setting_t* s = element ? config_setting_get_member(element, name) : nullptr;
    return s && config_setting_is_group(s) ? s : nullptr;
}

// A list of elements: a libconfig list (of groups).
config_setting_t* ListKey(config_setting_t* element, const char* name) {
    // A null element, such as an unselected customer, gives nullptr. SelectFrom then traces "no
    // element found" and selects nothing.
    config_setting_t* s = element ? config_setting_get_member(element, name) : nullptr;
    return s && config_setting_is_list(s) ? s : nullptr;
}

bool Tracing(const ZEPH10Traversal& t) { return (t.flags & ZEPH10TRAV_TRACE) != 0; }

// The pattern's length comes from strlen. The field's length is what zeph10::FieldLength reports
// within width bytes, so the fixed-width field needs no terminator.
bool Match(const char* pattern, const char* field, size_t width) {
    return ZEPH10Pattern_Match(pattern, field, std::strlen(pattern), zeph10::FieldLength(
                                                                         reinterpret_cast<const uint8_t*>(field), width));
}

// The criteria of one element, evaluated in order until one fails.
class Criteria {
public:
    // Starts with no present criterion and not failed, so an element whose keys are all unknown or
    // of the wrong type is never selected. It keeps a reference to the traversal and must not
    // outlive it.
    Criteria(ZEPH10Traversal& t, config_setting_t* element) : t_(t), element_(element) {}

    bool failed() const { return failed_; }
    // A failed criterion also counts as present, so this checks both conditions: at least one
    // criterion present and none failed.
    bool selected() const { return !failed_ && present_ > 0; }
    config_setting_t* element() const { return element_; }

    // Records the outcome of a present criterion whose trace line (if any) has been written.
    void Outcome(bool matched, bool traced = true) {
        // The count goes up before the result is known, so a failing criterion still counts as
        // present. Rejection comes through failed_.
        ++present_;
        // The caller has already printed the trace prefix, and this completes that line. With
        // traced false (the move group), no second line is written.
        if (traced && Tracing(t_)) std::fprintf(OBQSideOutput(), "%s\n", matched ? "true" : "false");
        if (!matched) failed_ = true;
    }

    // A string-pattern criterion against a fixed-width field.
    void Pattern(const char* key, const char* field, size_t width, const char* traceName) {
        // After one failure, later criteria are neither looked up nor traced. This keeps cache and
        // scan-file lookups from running for an element that is already rejected.
        if (failed_) return;
        const char* pattern = StringKey(element_, key);
        if (!pattern) return;
        if (Tracing(t_))
            std::fprintf(OBQSideOutput(), "TRACE: Element(%s) Filter(%s) Value(%.*s): ", traceName, pattern, static_cast<int>(width), field);
        Outcome(Match(pattern, field, width));
    }

    // A string-pattern criterion against a text (terminated).
    void PatternText(const char* key, const std::string& value, const char* traceName) {
        if (failed_) return;
        const char* pattern = StringKey(element_, key);
        if (!pattern) return;
        if (Tracing(t_)) std::fprintf(OBQSideOutput(), "TRACE: Element(%s) Filter(%s) Value(%s): ", traceName, pattern, value.c_str());
        // The matcher gets explicit lengths: strlen of the pattern and size() of the string.
        Outcome(ZEPH10Pattern_Match(pattern, value.c_str(), std::strlen(pattern), value.size()));
    }

    ZEPH10Traversal& traversal() { return t_; }

private:
    ZEPH10Traversal& t_;
    config_setting_t* element_;
    int present_ = 0;
    bool failed_ = false;
};

// Tries the elements of list in order with `evaluate`; the first selected one is returned.
template <class Evaluate>
config_setting_t* SelectFrom(ZEPH10Traversal& t, config_setting_t* list, const char* what, Evaluate evaluate) {
    if (Tracing(t)) std::fprintf(OBQSideOutput(), "TRACE: Looking for element '%s'\n", what);
    // A null list (key absent, wrong type, or no configuration) selects nothing.
    if (!list) {
        if (Tracing(t)) std::fprintf(OBQSideOutput(), "TRACE: no '%s' element found\n", what);
        return nullptr;
    }
    const int n = config_setting_length(list);
    if (Tracing(t)) std::fprintf(OBQSideOutput(), "TRACE: There are %u items in the '%s' element\n", static_cast<unsigned>(n), what);
    for (int i = 0; i < n; ++i) {
        config_setting_t* element = config_setting_get_elem(list, static_cast<unsigned>(i));
        // Items that are not groups are skipped; they neither fail nor count.
        if (!element || !config_setting_is_group(element)) continue;
        // Each element gets a fresh Criteria, so present and failed state never carries over from
        // the previous element.
        Criteria c(t, element);
        evaluate(c);
        // The first selected element wins and later ones are not evaluated, so the order in the
        // configuration is the priority.
        if (c.selected()) return element;
    }
    return nullptr;
}

// Without a log there is no configuration, so no element is selected at any level and no
// translation happens.
bool ConfigurationLoaded(const ZEPH10Traversal& t) { return t.log && t.log->configurationLoaded; }

// A date range from text, fresh for every evaluation (so an offset file is read each time). Its
// interpretation is written to the log once per text: a walk over thousands of volumes would
// otherwise repeat the same lines for every volume, while a text that does not parse still gets
// its error message.
bool ParseRange(ZEPH10Traversal& t, const char* text, OBQDateRange& range) {
    OBQProgram* log = nullptr;
    // The log is handed to the parser only when insert reports the text as new. Repeated parses of
    // the same text run with a null log.
    if (t.log && t.loggedRanges.insert(text).second) log = t.log;
    range.log = log;
    // Only a result of exactly 1 counts as parsed.
    return OBQDateRange_Parse(range, text) == 1;
}

// Date criteria: a packed date field (movedate, expirydate).
void DateCriterion(Criteria& c, const char* key, uint32_t field) {
    if (c.failed()) return;
    const char* text = StringKey(c.element(), key);
    if (!text) return;
    ZEPH10Traversal& t = c.traversal();
    // The packed date is formatted for the trace only; the comparison uses the raw field.
    if (Tracing(t)) std::fprintf(OBQSideOutput(), "TRACE: Element(%s) Filter(%s) Value(%s): ", key, text, OBQDate_Format(field, "%A, %B %d, %Y"));
    OBQDateRange range;
    // A range that does not parse counts as a non-match, so a bad text rejects the element instead
    // of being ignored.
    bool inside = ParseRange(t, text, range) && OBQDateRange_CheckDate(range, field) == 1;
    c.Outcome(inside);
}

// Time criteria: a time value field (lastreadtime, lastwritetime, lastmounttime).
void TimeCriterion(Criteria& c, const char* key, uint32_t field) {
    if (c.failed()) return;
    const char* text = StringKey(c.element(), key);
    if (!text) return;
    ZEPH10Traversal& t = c.traversal();
    if (Tracing(t))
        std::fprintf(OBQSideOutput(), "TRACE: Element(%s) Filter(%s) Value(%s): ", key, text,
                    OBQFormat_Time(static_cast<time_t>(field), "%A, %B %d, %Y"));
    OBQDateRange range;
    // As with dates, an unparsable range rejects the element.
    bool inside = ParseRange(t, text, range) && OBQDateRange_CheckTime(range, static_cast<time_t>(field)) == 1;
    c.Outcome(inside);
}

// "min:max" minutes; either bound may be left out ("min", "min:", ":max"). False when the text
// holds something other than whole numbers.
bool ParseMinutes(const char* text, bool& hasMin, long& min, bool& hasMax, long& max) {
    // Both flags are reset first, so an omitted bound never keeps a caller's earlier value.
    hasMin = hasMax = false;
    std::string s(text);
    size_t colon = s.find(':');
    // With no colon the whole text is the low part and the high part is empty. So "30" gives min
    // 30 only, and ":45" gives max 45 only.
    std::string low = s.substr(0, colon), high = colon == std::string::npos ? std::string() : s.substr(colon + 1);
    auto number = [](const std::string& part, bool& has, long& value) {
        std::string trimmed = OBQFormat_Trim(part);
        // An empty part after trimming is an omitted bound, not an error.
        if (trimmed.empty()) return true;
        char* end = nullptr;
        value = std::strtol(trimmed.c_str(), &end, 10);
        has = true;
        // strtol must consume the whole trimmed part. "12x" fails, and " 12 " passes because it is
        // trimmed first.
        return end && *end == '\0';
    };
    // At least one bound is required, so "" and ":" both fail.
    return number(low, hasMin, min) && number(high, hasMax, max) && (hasMin || hasMax);
}

void MoveCriteria(Criteria& c, const ZEPH10VolumeRecord& v) {
    if (c.failed()) return;
    config_setting_t* move = GroupKey(c.element(), "move");
    if (!move) return;
    ZEPH10Traversal& t = c.traversal();
    const uint32_t flags = v.flags();
    // A volume without flag M fails the group at once; none of its inner keys are traced.
    if (!(flags & ZEPH10VOLFLAG_M)) {
        // Only moving volumes can satisfy a move group.
        c.Outcome(false);
        return;
    }
    // The group itself is a criterion: it is satisfied by any moving volume.
    Criteria inner(t, move);
    if (!(flags & ZEPH10VOLFLAG_I)) {
        if (const char* text = StringKey(move, "time")) {
            // Minutes since the move started, using integer division. For example, 150 seconds
            // gives 2.
            long long elapsed = (static_cast<long long>(OBQClock_Now()) - static_cast<long long>(v.moveStartTime())) / 60;
            if (Tracing(t)) std::fprintf(OBQSideOutput(), "TRACE: Element(move.time) Filter(%s) Value(%i): ", text, static_cast<int>(elapsed));
            bool hasMin = false, hasMax = false;
            long min = 0, max = 0;
            bool ok = ParseMinutes(text, hasMin, min, hasMax, max);
            // Both bounds are exclusive. "5:10" accepts elapsed 6 through 9, and elapsed 5 or 10
            // fails. A text that does not parse also fails.
            if (ok && hasMin && !(elapsed > min)) ok = false;
            if (ok && hasMax && !(elapsed < max)) ok = false;
            inner.Outcome(ok);
        }
    }
    // Pattern returns at once when inner has already failed.
    inner.Pattern("repository", v.targetRepositoryField(), ZEPH10_REPOSITORY_ID_WIDTH, "move.repository");
    if (!inner.failed()) {
        std::string user = v.moveUser();
        const char* pattern = StringKey(move, "userid");
        if (pattern) {
            // The trace shows at most 16 characters of the user; the match uses the whole string.
            if (Tracing(t)) std::fprintf(OBQSideOutput(), "TRACE: Element(move.userid) Filter(%s) Value(%.*s): ", pattern, 16, user.c_str());
            inner.Outcome(ZEPH10Pattern_Match(pattern, user.c_str(), std::strlen(pattern), user.size()));
        }
    }
    if (!inner.failed()) {
        char name[ZEPH10_CODE_TEXT_SIZE];
        // The program code is turned into its name in a fixed buffer and matched as text.
        ZEPH10API_ProgramName(v.moveProgram(), name);
        inner.PatternText("program", name, "move.program");
    }
    // The outcome of the group: every present key inside matched (an empty group only asks for
    // a moving volume). Its own line is not traced; the keys inside were.
    c.Outcome(!inner.failed(), false);
}

// Writes only when the traversal has a log. width bounds both texts, so fixed-width identifiers
// need no terminator.
void LogTranslation(ZEPH10Traversal& t, const char* what, const char* before, const char* after, int width) {
    if (t.log)
        t.log->Message(OBQ_EVENT, 0, "Translating %s from '%.*s' to '%.*s'", what, width, before, width, after);
}

}  // namespace

config_setting_t* ZEPH10Traversal_SelectCustomer(ZEPH10Traversal& t, const ZEPH10CustomerRecord& customer) {
    config_setting_t* list = nullptr;
    // The lookup happens only with a loaded configuration. Otherwise list stays null and no
    // customer is selected.
    if (ConfigurationLoaded(t)) list = config_lookup(t.log->configuration, "traversal.customer");
    // A "traversal.customer" that is not a list counts as absent.
    if (list && !config_setting_is_list(list)) list = nullptr;
    return SelectFrom(t, list, "customer", [&](Criteria& c) {
        c.Pattern("id", customer.Field(ZEPH10CustomerRecord::kCustomerId), ZEPH10_CUSTOMER_ID_WIDTH, "id");
        c.Pattern("description", customer.Field(ZEPH10CustomerRecord::kDescription),
                  ZEPH10CustomerRecord::kDescriptionWidth, "description");
        // The category is matched as decimal text: category 7 matches the pattern "7".
        c.PatternText("category", std::to_string(customer.category()), "category");
    });
}

config_setting_t* ZEPH10Traversal_SelectMedia(ZEPH10Traversal& t, config_setting_t* customerElement,
                                              const ZEPH10MediaRecord& media) {
    // Media elements are looked up only inside the selected customer element, so without a
    // customer element no media element is selected.
    return SelectFrom(t, ListKey(customerElement, "media"), "media", [&](Criteria& c) {
        c.Pattern("id", media.Field(ZEPH10MediaRecord::kMediaId), ZEPH10_MEDIA_ID_WIDTH, "id");
        c.Pattern("description", media.Field(ZEPH10MediaRecord::kDescription), ZEPH10MediaRecord::kDescriptionWidth,
                  "description");
    });
}

config_setting_t* ZEPH10Traversal_SelectVolume(ZEPH10Traversal& t, config_setting_t* mediaElement,
                                               const ZEPH10VolumeRecord& v) {
    return SelectFrom(t, ListKey(mediaElement, "volume"), "volume", [&](Criteria& c) {
        const uint32_t flags = v.flags();
        c.Pattern("id", v.volumeIdField(), ZEPH10_VOLUME_ID_WIDTH, "id");

        bool wanted = false;
        // The scan-file lookup runs only when the key is present and nothing has failed. With
        // scanfile = false, only volumes absent from the scan-file match.
        if (!c.failed() && BoolKey(c.element(), "scanfile", wanted)) {
            if (Tracing(t)) std::fprintf(OBQSideOutput(), "TRACE: Element(scanfile) Value(%s): ", wanted ? "true" : "false");
            c.Outcome(ZEPH10TraversalLookup_InScanFile(t, v) == wanted);
        }

        if (!c.failed() && BoolKey(c.element(), "iscontainer", wanted)) {
            const bool container = (flags & ZEPH10VOLFLAG_B) != 0;
            if (Tracing(t)) std::fprintf(OBQSideOutput(), "TRACE: Element(iscontainer) Value(%s): ", wanted ? "true" : "false");
            c.Outcome(container == wanted);
            // contentcount counts only when iscontainer is true and has matched. The count is
            // matched as decimal text, so 3 matches "3".
            const char* count = StringKey(c.element(), "contentcount");
            if (!c.failed() && wanted && count) {
                if (Tracing(t)) std::fprintf(OBQSideOutput(), "TRACE: Element(contentcount) Value(%s): ", count);
                std::string text = std::to_string(v.contentCount());
                c.Outcome(ZEPH10Pattern_Match(count, text.c_str(), std::strlen(count), text.size()));
            }
        }

        c.Pattern("repository", v.currentRepositoryField(), ZEPH10_REPOSITORY_ID_WIDTH, "repository");

        // Without flag N the value stays empty and the pattern is matched against "". The trace
        // shows at most 256 characters.
        if (!c.failed() && StringKey(c.element(), "description")) {
            std::string value;
            if (flags & ZEPH10VOLFLAG_N) ZEPH10TraversalLookup_Description(t, v, value);
            const char* pattern = StringKey(c.element(), "description");
            if (Tracing(t))
                std::fprintf(OBQSideOutput(), "TRACE: Element(description) Filter(%s) Value(%.*s): ", pattern, 256, value.c_str());
            c.Outcome(ZEPH10Pattern_Match(pattern, value.c_str(), std::strlen(pattern), value.size()));
        }

        if (!c.failed() && StringKey(c.element(), "datacluster")) {
            std::string name;
            // Cluster number 0 leaves the name empty, and so does a failed lookup; the pattern is
            // then matched against "".
            if (v.dataCluster()) ZEPH10TraversalLookup_ClusterName(t, v.dataCluster(), name);
            const char* pattern = StringKey(c.element(), "datacluster");
            if (Tracing(t))
                std::fprintf(OBQSideOutput(), "TRACE: Element(datacluster) Filter(%s) Value(%.*s): ", pattern, 80, name.c_str());
            c.Outcome(ZEPH10Pattern_Match(pattern, name.c_str(), std::strlen(pattern), name.size()));
        }

        // A container volume is never matched by the container it lies in: the key is ignored.
        if (!c.failed() && !(flags & ZEPH10VOLFLAG_B) && StringKey(c.element(), "container")) {
            std::string identity;
            if (v.container()) ZEPH10TraversalLookup_ContainerIdentity(t, v.container(), identity);
            // Only the first 21 characters of the identity are matched and traced.
            if (identity.size() > 21) identity.resize(21);
            const char* pattern = StringKey(c.element(), "container");
            if (Tracing(t))
                std::fprintf(OBQSideOutput(), "TRACE: Element(container) Filter(%s) Value(%.*s): ", pattern, 21, identity.c_str());
            c.Outcome(ZEPH10Pattern_Match(pattern, identity.c_str(), std::strlen(pattern), identity.size()));
        }

        // The move date means something only while the volume has one (flag D).
        if (flags & ZEPH10VOLFLAG_D) DateCriterion(c, "movedate", v.nextMoveDate());
        // Each of these returns at once once the element has failed, so their order is the
        // evaluation order.
        DateCriterion(c, "expirydate", v.expiryDate());
        TimeCriterion(c, "lastreadtime", v.lastReadTime());
        TimeCriterion(c, "lastwritetime", v.lastWriteTime());
        TimeCriterion(c, "lastmounttime", v.lastMountTime());
        MoveCriteria(c, v);
    });
}

// Uses the first group item that has both string keys "filter" and "value" and whose filter
// matches the current text. Its OBQFormat_Edit result is written back into the fixed-width buffer
// and 1 is returned. A missing or non-list/array key, or no matching item, returns 0 and leaves
// the buffer unchanged.
int ZEPH10Traversal_Translate(const char* name, config_setting_t* element, char* buffer, size_t width) {
    config_setting_t* list = element ? config_setting_get_member(element, name) : nullptr;
    if (!list || !(config_setting_is_list(list) || config_setting_is_array(list))) return 0;
    // The text to match is the buffer up to the length FieldLength reports within width.
    const size_t length = zeph10::FieldLength(reinterpret_cast<const uint8_t*>(buffer), width);
    const std::string current(buffer, length);
    const int n = config_setting_length(list);
    for (int i = 0; i < n; ++i) {
        config_setting_t* item = config_setting_get_elem(list, static_cast<unsigned>(i));
        if (!item || !config_setting_is_group(item)) continue;
        const char* filter = StringKey(item, "filter");
        const char* value = StringKey(item, "value");
        // Items lacking either string are skipped and do not stop the search.
        if (!filter || !value) continue;
        if (!ZEPH10Pattern_Match(filter, current.c_str(), std::strlen(filter), current.size())) continue;
        zeph10::PutText(reinterpret_cast<uint8_t*>(buffer), width, OBQFormat_Edit(current, value));
        return 1;
    }
    return 0;
}

int ZEPH10Traversal_CallCheckVolume(ZEPH10Traversal& t) {
    // An empty slot falls back to the default, so a program's replacement is used only when it is
    // set.
    return t.CheckVolume ? t.CheckVolume(t) : ZEPH10Traversal_CheckVolume(t);
}

int ZEPH10Traversal_CallTranslate(ZEPH10Traversal& t, const char* name, config_setting_t* element, char* buffer,
                                  size_t width) {
    return t.Translate ? t.Translate(name, element, buffer, width)
                       : ZEPH10Traversal_Translate(name, element, buffer, width);
}

int ZEPH10Traversal_CheckVolume(ZEPH10Traversal& t) {
    const ZEPH10VolumeRecord* v = t.currentVolume;
    // Without a current volume nothing is accepted.
    if (!v) return 0;
    // The filters run in order: volume-id pattern (unless IGNORE_VOLUME_PATTERN), repository,
    // flags, then data cluster. The first mismatch rejects the volume.
    if (!(t.flags & ZEPH10TRAV_IGNORE_VOLUME_PATTERN) && !ZEPH10VolumeFilter_MatchVolume(t.filter, v->volumeIdField()))
        return 0;
    if (!ZEPH10VolumeFilter_MatchRepository(t.filter, v->currentRepositoryField())) return 0;
    if (!ZEPH10VolumeFilter_MatchFlags(t.filter, v->flags())) return 0;
    if (!t.dataClusterFilter.empty()) {
        std::string name;
        // With a cluster filter set, a volume with no cluster or with an unknown cluster name is
        // rejected.
        if (!v->dataCluster() || !ZEPH10TraversalLookup_ClusterName(t, v->dataCluster(), name)) return 0;
        if (!ZEPH10Pattern_Match(t.dataClusterFilter.c_str(), name.c_str(), t.dataClusterFilter.size(), name.size()))
            return 0;
    }
    // The identifier is copied out, so translation edits t.volumeId and never the record.
    std::memcpy(t.volumeId, v->volumeIdField(), sizeof t.volumeId);
    // Reset for every volume, so an earlier volume's translation flag or element cannot carry over
    // to this one.
    t.flags &= ~ZEPH10TRAV_VOLUME_TRANSLATED;
    t.volumeElement = nullptr;
    if (ConfigurationLoaded(t)) {
        config_setting_t* element = ZEPH10Traversal_SelectVolume(t, t.mediaElement, *v);
        t.volumeElement = element;
        bool skip = false;
        // skip true rejects the volume. volumeElement has already been stored by then.
        if (element && BoolKey(element, "skip", skip) && skip) return 0;
        char before[sizeof t.volumeId];
        // The untranslated identifier is kept so the log can show both forms.
        std::memcpy(before, t.volumeId, sizeof before);
        if (element && ZEPH10Traversal_CallTranslate(t, "translation_id", element, t.volumeId, sizeof t.volumeId)) {
            t.flags |= ZEPH10TRAV_VOLUME_TRANSLATED;
            LogTranslation(t, "Volume-ID", before, t.volumeId, static_cast<int>(sizeof t.volumeId));
        }
    }
    // 1 means accepted, whether or not an element was selected or a translation applied.
    return 1;
}

// Used by the customer and media levels of the walk (traversal.cpp).
int ZEPH10Traversal_ElementSkips(config_setting_t* element) {
    // Only a present boolean true skips; a string "true" or a missing element does not.
    bool skip = false;
    return element && BoolKey(element, "skip", skip) && skip;
}

void ZEPH10Traversal_LogTranslation(ZEPH10Traversal& t, const char* what, const char* before, const char* after,
                                    int width) {
    LogTranslation(t, what, before, after, width);
}
