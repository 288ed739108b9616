/*
 * Takes back a run's journal. ReadJournal reads every line first and rejects the whole file if any
 * whole line cannot be parsed, comes from a preview, or belongs to another program; an incomplete
 * last line is dropped with a warning. ZEPH10Undo_Run then passes all lines to Undo::Know, so that
 * each change can see the earlier changes of the same volume or attribute. It then calls Take on
 * the lines from last to first and stops at the first session failure. Each Take reads the current
 * state, or in a preview what an earlier previewed restore left, decides between restore, already,
 * conflict and refused, and writes one report row. The counts decide the return code.
 */
#include "volumes/undo_journal.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>

#include "reports/report.h"
#include "runtime/flags.h"
#include "runtime/preview_notice.h"
#include "runtime/program.h"
#include "server/catalogue_client.h"
#include "server/code_tables.h"
#include "server/journal_entry.h"
#include "server/session_failure.h"
#include "volumes/volume_identity.h"
#include "volumes/volume_read_update.h"

namespace {

using L = ZEPH10VolumeBodyLayout;

// `number` is the 1-based physical line of the journal file, including skipped blank lines, so
// that report rows and messages point into the file.
struct Line {
    unsigned number;
    ZEPH10JournalEntry entry;
};

std::string CodeText(int code) {
    char text[ZEPH10_CODE_TEXT_SIZE];
    return ZEPH10API_ReturnCodeText(static_cast<unsigned>(code), text);
}

// An empty flag set is shown as "(none)", so neither side of "a > b" in a report row is ever
// blank.
std::string Letters(uint32_t flags) {
    const std::string letters = OBQFlags_Letters(flags);
    return letters.empty() ? "(none)" : letters;
}

// How the fields a run changed stand now.
struct Comparison {
    std::vector<const ZEPH10JournalField*> toRestore;  // still as the run left them
    uint32_t flagsToRestore = 0;                       // bits still as the run left them
    std::string restored;                              // what restoring them writes
    std::string conflicts;                             // fields that hold a third value
};

// Puts "; " between parts, with no separator before the first.
void Note(std::string& text, const std::string& more) {
    if (!text.empty()) text += "; ";
    text += more;
}

// `earlier`: the before-images of the run's earlier changes of the same volume; a field that holds
// one of them has been taken back further than this change already.
Comparison Compare(const ZEPH10VolumeBody& before, const ZEPH10VolumeBody& after, const ZEPH10VolumeBody& now,
                   const std::vector<const ZEPH10VolumeBody*>& earlier) {
    Comparison c;
    for (const ZEPH10JournalField& field : ZEPH10Journal_VolumeFields()) {
        // Flags are compared bit by bit rather than as one field, so a bit someone else changed
        // since the run never blocks restoring the other bits and never counts as a conflict.
        if (field.offset == L::kFlags) {
            // Each flag is a field of its own: a bit is either as the run left it or as before.
            const uint32_t changed = before.flags() ^ after.flags();
            // Example: before 0011, after 0101 gives changed 0110; with now 0100, now^after is
            // 0001, so both changed bits are still as the run left them and flagsToRestore is
            // 0110, while bit 0, which the run never touched, stays out.
            c.flagsToRestore = changed & ~(now.flags() ^ after.flags());
            if (c.flagsToRestore)
                Note(c.restored, "flags " + Letters(now.flags() & c.flagsToRestore) + " > " +
                                     Letters(before.flags() & c.flagsToRestore));
            continue;
        }
        // Fields the run did not change are skipped and keep their current value.
        if (ZEPH10Journal_FieldEqual(field, before, after)) continue;
        const std::string was = ZEPH10Journal_FieldText(field, before);
        const std::string left = ZEPH10Journal_FieldText(field, after);
        const std::string is = ZEPH10Journal_FieldText(field, now);
        // Fields are compared as text; a field that still holds what the run left is restored to
        // `was`.
        if (is == left) {
            c.toRestore.push_back(&field);
            Note(c.restored, std::string(field.name) + " " + left + " > " + was);
        } else if (is != was && std::none_of(earlier.begin(), earlier.end(), [&](const ZEPH10VolumeBody* b) {
                       return ZEPH10Journal_FieldText(field, *b) == is;
                   })) {
            Note(c.conflicts, std::string(field.name) + " is " + is + ", the run left " + left);
        }
    }
    return c;
}

class Undo {
public:
    Undo(ZEPH10APIControl& api, OBQProgram& program, bool preview, ZEPH10UndoCounts& counts)
        : api_(api), program_(program), preview_(preview), counts_(counts) {}

    // Knows every line of the journal first: a volume the run changed more than once passed
    // through the states its earlier lines hold.
    void Know(const std::vector<Line>& lines) {
        // Stores pointers into `lines`, so that vector must stay unchanged for as long as the Undo
        // is used, as it does in ZEPH10Undo_Run.
        for (const Line& line : lines)
            // An attribute the volume did not have reads as empty, as its before-image says.
            if (line.entry.hasBefore || (line.entry.isAttribute && line.entry.beforeError.empty()))
                earlier_[KeyOf(line.entry)].push_back(&line);
    }

    // One change; false when the session failed and nothing more can be taken back.
    bool Take(const Line& line) {
        // The key, line and request are set first, so that every Row written for this change names
        // it.
        const ZEPH10JournalEntry& e = line.entry;
        key_ = ZEPH10Volume_Identity(e.customer.c_str(), e.media.c_str(), e.volume.c_str());
        line_ = line.number;
        request_ = e.isAttribute ? "Put-Attribute " + std::to_string(e.attribute) : e.request;
        // A change that was never sent, or that the server refused, left nothing to take back.
        if (!e.sent || !ZEPH10API_ChangeSucceeded(static_cast<unsigned>(e.code))) {
            ++counts_.notApplied;
            Row("not applied", "the server had refused it (" + CodeText(e.code) + ")");
            return true;
        }
        // An added volume has no before-image to return to; it is counted and named to the
        // operator, but never removed.
        if (e.request == "Add-Volume") {
            ++counts_.added;
            program_.Message(OBQ_WARNING, 0, "Volume (%s) was added by the run and stays: remove it at the server "
                                             "if it should not be there", key_.c_str());
            Row("added, stays", "no request removes a volume: remove it at the server");
            return true;
        }
        // With no before-image and a recorded read error, there is nothing to restore to, so the
        // change is counted as a conflict.
        if (!e.hasBefore && !e.beforeError.empty()) {
            ++counts_.conflicts;
            Row("conflict", "the run could not read it before its write (" + e.beforeError + ")");
            return true;
        }
        return e.isAttribute ? TakeAttribute(e) : TakeVolume(e);
    }

private:
    // The key of a volume (and of one of its attributes) among what a preview would have restored.
    static std::string KeyOf(const ZEPH10JournalEntry& e) {
        // The NUL separators keep ("AB","C") distinct from ("A","BC"); the attribute number is
        // empty for a volume change, so a volume and its attributes get different keys.
        return e.customer + '\0' + e.media + '\0' + e.volume + '\0' +
               (e.isAttribute ? std::to_string(e.attribute) : std::string());
    }

    bool TakeVolume(const ZEPH10JournalEntry& e) {
        ZEPH10VolumeBody now;
        // In a preview nothing is written, so a volume already previewed is compared with what
        // that preview left rather than with the server.
        const auto previewed = previewVolumes_.find(KeyOf(e));
        if (previewed != previewVolumes_.end()) {
            now = previewed->second;
        } else {
            const int rc = ZEPH10Volume_Read(api_, e.customer.c_str(), e.media.c_str(), e.volume.c_str(), now);
            if (rc != ZEPH10API_RC_OK) return Unreadable(rc);
        }
        std::vector<const ZEPH10VolumeBody*> earlier;
        // Only lines of the same volume with a lower line number count; these are the changes the
        // run made before this one.
        for (const Line* other : Earlier(e, line_)) earlier.push_back(&other->entry.before);
        const Comparison c = Compare(e.before, e.after, now, earlier);
        if (!c.conflicts.empty()) return Conflict(c.conflicts);
        if (c.toRestore.empty() && !c.flagsToRestore) return Already();
        // The restore starts from the current body, so fields outside toRestore keep their present
        // value.
        ZEPH10VolumeBody restored = now;
        for (const ZEPH10JournalField* field : c.toRestore) ZEPH10Journal_CopyField(*field, e.before, restored);
        // With the example bits (now 0100, flagsToRestore 0110, before 0011), this gives 0000 |
        // 0010 = 0010: the restored bits come from before, and the other bits stay as they are
        // now.
        restored.setFlags((now.flags() & ~c.flagsToRestore) | (e.before.flags() & c.flagsToRestore));
        const ZEPH10VolumeUpdateBuffer buffer = ZEPH10VolumeUpdateBuffer::FromBody(e.customer, e.media, e.volume, restored);
        if (preview_) {
            // A later (earlier written) change of the same volume sees it as the undo would leave it.
            ZEPH10Catalogue_PreviewUpdateVolume(&api_, buffer, &now);
            previewVolumes_[KeyOf(e)] = restored;
            return Restored(c.restored);
        }
        // The current body is passed as the before-image, so the undo's own write can itself be
        // taken back.
        return Written(ZEPH10Volume_Update(api_, buffer, &now), c.restored);
    }

    bool TakeAttribute(const ZEPH10JournalEntry& e) {
        ZEPH10AttributeWriteBuffer buffer;
        buffer.setCustomerId(e.customer);
        buffer.setMediaId(e.media);
        buffer.setVolumeId(e.volume);
        buffer.setNumber(e.attribute);
        buffer.setValue(e.beforeValue);  // none before: written empty, which reads as none
        std::string now;
        // A previewed value is used before the server is read, as for volumes.
        const auto previewed = previewValues_.find(KeyOf(e));
        if (previewed != previewValues_.end()) {
            now = previewed->second;
        } else {
            bool found = false;
            const ZEPH10CatalogueOutcome read = ZEPH10Catalogue_ReadAttribute(&api_, buffer, now, found);
            if (!read.ok()) return Unreadable(read.code);
        }
        const auto shown = [](const std::string& value) { return value.empty() ? std::string("(none)") : "\"" + value + "\""; };
        const std::vector<const Line*> earlier = Earlier(e, line_);
        // A value already equal to the before value, or to the before value of any earlier change,
        // needs no write; this check comes before the conflict check.
        if (now == e.beforeValue || std::any_of(earlier.begin(), earlier.end(), [&](const Line* other) {
                return other->entry.beforeValue == now;
            }))
            return Already();
        // Any other value than the one the run left means someone changed it since the run, so it
        // is a conflict.
        if (now != e.afterValue) return Conflict("value is " + shown(now) + ", the run left " + shown(e.afterValue));
        const std::string restoring = "value " + shown(e.afterValue) + " > " + shown(e.beforeValue);
        if (preview_) {
            ZEPH10Catalogue_PreviewPutAttribute(&api_, buffer);
            previewValues_[KeyOf(e)] = e.beforeValue;
            return Restored(restoring);
        }
        const int rc = ZEPH10Volume_PutAttribute(api_, e.customer.c_str(), e.media.c_str(), e.volume.c_str(),
                                                 e.attribute, buffer.data() + ZEPH10AttributeWriteBuffer::kBody);
        return Written(rc, restoring);
    }

    // The lines of the same volume (attribute) written before line `number`.
    std::vector<const Line*> Earlier(const ZEPH10JournalEntry& e, unsigned number) const {
        // Returns only the lines indexed by Know with strictly lower numbers, in journal order; a
        // key Know never saw gives an empty list.
        std::vector<const Line*> out;
        const auto found = earlier_.find(KeyOf(e));
        if (found == earlier_.end()) return out;
        for (const Line* other : found->second)
            if (other->number < number) out.push_back(other);
        return out;
    }

    // A failed session returns false and stops the whole undo; any other read error becomes a
    // conflict row, and the undo goes on.
    bool Unreadable(int rc) {
        if (ZEPH10API_SessionFailed(api_)) return false;
        ++counts_.conflicts;
        Row("conflict", "cannot be read now: " + CodeText(rc));
        return true;
    }
    bool Conflict(const std::string& why) {
        ++counts_.conflicts;
        program_.Message(OBQ_WARNING, 0, "Volume (%s) was changed since the run and is left as it is: %s", key_.c_str(),
                         why.c_str());
        Row("conflict", why);
        return true;
    }
    bool Already() {
        ++counts_.already;
        Row("already restored", "as before the run");
        return true;
    }
    // Counts previewed restores as well as written ones; only the row's wording differs.
    bool Restored(const std::string& fields) {
        ++counts_.restored;
        Row(preview_ ? "would restore" : "restored", fields);
        return true;
    }
    // A write the server refused is counted as a conflict but is reported as "refused"; only a
    // session failure stops the undo.
    bool Written(int rc, const std::string& fields) {
        if (ZEPH10API_ChangeSucceeded(static_cast<unsigned>(rc))) return Restored(fields);
        if (ZEPH10API_SessionFailed(api_)) return false;
        ++counts_.conflicts;
        Row("refused", CodeText(rc) + ": " + fields);
        return true;
    }

public:
    // Rows are numbered 1, 2, … in the order the changes are taken back, which is the reverse of
    // journal order, and each row carries the change's journal line number.
    void Row(const std::string& result, const std::string& fields) {
        ++rows_;
        const std::string seq = std::to_string(rows_), line = std::to_string(line_);
        report.RowValues({seq, line, request_, key_, result, fields});
    }

    // Public so that ZEPH10Undo_Run can initialise the report and add its columns after
    // constructing the Undo.
    OBQReport report;

private:
    ZEPH10APIControl& api_;
    OBQProgram& program_;
    bool preview_;
    ZEPH10UndoCounts& counts_;
    std::string key_, request_;
    unsigned line_ = 0, rows_ = 0;
    // A preview sends nothing: what it would have written back, by KeyOf.
    std::map<std::string, ZEPH10VolumeBody> previewVolumes_;
    std::map<std::string, std::string> previewValues_;
    // Filled once by Know and read-only afterwards; it is keyed by KeyOf.
    std::map<std::string, std::vector<const Line*>> earlier_;
};

// Reads every line first: a journal that is not wholly one of this program's runs changes nothing.
bool ReadJournal(OBQProgram& program, const char* programName, const std::string& path, std::vector<Line>& lines) {
    // The whole file is read as binary before any line is parsed; when errno is 0, EIO supplies
    // the message text.
    std::ifstream in(path, std::ios::binary);
    std::string all;
    if (in) all.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!in || in.bad()) {
        program.Message(OBQ_ERROR, 0, "The journal %s cannot be read: %s", path.c_str(), strerror(errno ? errno : EIO));
        return false;
    }
    std::string error;
    unsigned number = 0;
    // The file is split on '\n'; a final piece with no newline is marked as not whole.
    for (size_t start = 0; start < all.size();) {
        const size_t end = all.find('\n', start);
        const bool whole = end != std::string::npos;
        const std::string text = all.substr(start, whole ? end - start : std::string::npos);
        start = whole ? end + 1 : all.size();
        ++number;
        // Blank or whitespace-only lines are skipped, but they still advance `number`.
        if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
        Line line{number, {}};
        if (!ZEPH10Journal_ParseLine(text, line.entry, error)) {
            // Only an unparsable last line without a newline is taken as a write that was cut
            // short: the lines before it are kept; a bad whole line rejects the journal.
            if (!whole) {
                // The run was cut short while writing its last line: what it did before is whole.
                program.Message(OBQ_WARNING, 0, "The last line of %s is incomplete (the run stopped while writing it): "
                                                "its change, if it was made, is not taken back", path.c_str());
                break;
            }
            program.Message(OBQ_ERROR, 0, "Line %u of %s is not a journal line (%s): nothing is taken back", number,
                            path.c_str(), error.c_str());
            return false;
        }
        // Every line is checked, so a single preview line or another program's line makes the
        // whole journal change nothing.
        if (line.entry.preview) {
            program.Message(OBQ_ERROR, 0, "%s is the journal of a preview, whose changes were never made: nothing "
                                          "is taken back", path.c_str());
            return false;
        }
        if (line.entry.program != programName) {
            program.Message(OBQ_ERROR, 0, "%s is a journal of %s, not of %s: take it back with %s --undo", path.c_str(),
                            line.entry.program.c_str(), programName, line.entry.program.c_str());
            return false;
        }
        lines.push_back(std::move(line));
    }
    return true;
}

}  // namespace

int ZEPH10Undo_Run(ZEPH10APIControl& api, OBQProgram& program, const char* programName, const std::string& path,
                   bool preview, ZEPH10UndoCounts* counts) {
    ZEPH10UndoCounts own;
    // With no counts passed in, a local set collects them, so they are still available for the
    // closing message and the return code.
    ZEPH10UndoCounts& n = counts ? *counts : own;
    std::vector<Line> lines;
    // A rejected journal returns 1 before any report is opened.
    if (!ReadJournal(program, programName, path, lines)) return 1;
    program.Message(OBQ_EVENT, 0, "Taking back the %zu change(s) of the journal %s, the last one first", lines.size(),
                    path.c_str());

    Undo undo(api, program, preview, n);
    // Know must run before the first Take, because Take relies on the index of earlier lines.
    undo.Know(lines);
    OBQReport& report = undo.report;
    OBQReport_Init(&report);
    report.width = 1;
    // The six columns match the six values Row passes, in the same order.
    report.AddColumn(8, "Seq.", OBQCOL_RIGHT);
    report.AddColumn(8, "Line", OBQCOL_RIGHT);
    report.AddColumn(16, "Request", 0);
    report.AddColumn(20, "Barcode", 0);
    report.AddColumn(16, "Result", 0);
    report.AddColumn(60, "Fields", 0);
    report.Header(nullptr, "Undo Report", preview ? "Preview, nothing was changed: %s" : "%s", path.c_str());

    bool sessionHeld = true;
    size_t left = lines.size();
    // Lines are taken from last to first; the loop ends at the first Take that returns false.
    for (auto it = lines.rbegin(); it != lines.rend() && sessionHeld; ++it, --left) sessionHeld = undo.Take(*it);
    if (!sessionHeld)
        program.Message(OBQ_ERROR, 0, "The undo stopped with the session: %zu change(s) of the journal were not taken "
                                      "back (this undo's own journal lists those that were)", left);

    // The closing message is a warning whenever any conflict was counted.
    program.Message(n.conflicts ? OBQ_WARNING : OBQ_EVENT, 0,
                    "Undo %s: %u restored, %u already restored, %u in conflict, %u added volume(s) left in place, "
                    "%u refused change(s) of the run",
                    preview ? "preview" : "ended", n.restored, n.already, n.conflicts, n.added, n.notApplied);
    report.EndSection();
    const bool written = report.Close() != 0;
    // A failed session or report outranks conflicts: the result is 1, else 2 with conflicts, else
    // 0.
    if (!sessionHeld || !written) return 1;
    return n.conflicts ? 2 : 0;
}

OBQRunEnd ZEPH10Undo_Program(ZEPH10ProgramSession& session, const std::string& path, bool preview) {
    OBQProgram& program = session.program;
    const OBQPreviewNotice previewNotice(program, preview);
    // The journal mode is set from the preview flag before logon, so this undo's own writes are
    // journalled as a run's or as a preview's.
    session.KeepJournal(preview);
    if (!session.Logon()) return OBQRunEnd::End(1);
    unsigned rc = static_cast<unsigned>(ZEPH10Undo_Run(session.api, program, program.programName, path, preview));
    // A failed close turns any result into 1; a result of 0 returns normally, and any other code
    // ends the program with it.
    if (session.Close()) rc = 1;
    return rc ? OBQRunEnd::End(rc) : OBQRunEnd::Return(0);
}
