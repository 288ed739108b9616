// Work items resolved on several server sessions at once, their results handed on in the order
// the items came in. One thread per session takes the next item that no session has taken; the
// caller's thread reads the items and writes the results, at most a bounded number of items ahead
// of the writing. A session that fails stops every session from taking a new item: the items
// before it that were in flight still finish and are written, the failed item's partial result
// is written, nothing after it is.
#pragma once
#include <functional>
#include <string>
#include <vector>

struct ZEPH10APIControl;

class ZEPH10OrderedLookups {
public:
    // Resolves one item on a session into its result text; false when the session failed.
    using Resolve = std::function<bool(ZEPH10APIControl&, unsigned number, const std::string& item, std::string& text)>;
    // Gives the next item (its number and text); false at the end of the input.
    using Next = std::function<bool(unsigned& number, std::string& item)>;
    // Takes the next result in input order; false to stop (a failed write).
    using Write = std::function<bool(const std::string& text)>;

    // Items in flight per session: enough to keep every session busy while the writer waits
    // for the oldest, few enough that memory stays near the serial run's.
    static constexpr size_t kItemsPerSession = 4;

    ZEPH10OrderedLookups(std::vector<ZEPH10APIControl*> sessions, Resolve resolve);

    // Runs until the input ends, a session fails or a write fails; returns when every session's
    // thread has ended.
    void Run(const Next& next, const Write& write);

    // Whether a session failed during Run.
    bool Failed() const { return failed_; }

private:
    std::vector<ZEPH10APIControl*> sessions_;
    Resolve resolve_;
    bool failed_ = false;
};
