// A walk whose media are walked on several sessions at once (-j). The run's own traversal first
// lists the customers and their media on its session (a few requests) and keeps where each
// media stands; then each media is handed to a lane: a traversal of its own on one of the
// sessions, with the program's slots and context, placed on that customer and media, which calls
// the media sub-routine there (listing the volumes and calling the volume sub-routines). What a media gives (the text `Collect` takes from its lane
// once the media is done) is handed to `Write` on the caller's thread, in the order of the
// serial walk. A lane whose session fails stops the others: no media is started after it.
//
// Lanes are used only where the walk has no state that one traversal would have to share with
// the others: no scan file named by the configuration's "traversal" group and no trace on
// standard output (Usable tells; the program then walks serially).
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "volumes/listing_budget.h"
#include "volumes/traversal.h"

struct ZEPH10APIControl;

class ZEPH10TraversalLanes {
public:
    // What is left to do for a media once its text is written, on its lane placed on it again;
    // false when the session failed.
    using AfterWrite = std::function<bool(ZEPH10Traversal& traversal)>;
    // Takes what the media just walked on `lane` gave; the lane's traversal is still placed on it.
    // May set `afterWrite`.
    using Collect = std::function<std::string(size_t lane, ZEPH10Traversal& traversal, AfterWrite& afterWrite)>;
    // The text of one media, in walk order; false stops the walk (a failed write).
    using Write = std::function<bool(const std::string& text)>;

    // One lane per session, each a traversal set up on it (caches, attribute control 0), without
    // the configuration's scan file. `run` is the run's traversal, set up already (Init); it has
    // listed the customers and media before the lanes start, so its session may be one of them.
    ZEPH10TraversalLanes(ZEPH10Traversal& run, const std::vector<ZEPH10APIControl*>& sessions);
    ~ZEPH10TraversalLanes();

    // Whether the run's walk can be spread over lanes (see above).
    static bool Usable(const ZEPH10Traversal& run);

    size_t size() const { return lanes_.size(); }
    // A lane's traversal: the program sets its slots and user context as on the run's.
    ZEPH10Traversal& Lane(size_t index) { return *lanes_[index]; }

    // Walks: ZEPH10Traversal_Run on the run's traversal for the customers and media, then each
    // media on a lane. Returns 0 when the lists or a lane failed (as Run does for a serial walk),
    // else 1.
    int Run(const Collect& collect, const Write& write);

    // Whether a lane's session failed.
    bool LaneFailed() const { return laneFailed_; }

    // Media walks overlap only within a budget of list bytes held at once (ZEPH10ListingBudget,
    // with this floor), for a program whose walk is mostly the list it holds and whose requests
    // per volume come after (Send marks once the sections are written). Without it every lane
    // may hold its media's list at once.
    void LimitListings(uint64_t floorBytes) { budget_ = std::make_unique<ZEPH10ListingBudget>(floorBytes); }

private:
    ZEPH10Traversal& run_;
    std::vector<std::unique_ptr<ZEPH10Traversal>> lanes_;
    std::unique_ptr<ZEPH10ListingBudget> budget_;
    bool laneFailed_ = false;
};
