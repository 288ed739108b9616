#include "volumes/traversal_lanes.h"

#include <cstring>

#include "runtime/program.h"
#include "server/api_control.h"
#include "server/keyed_lanes.h"

namespace {

constexpr uint32_t kTranslated =
    ZEPH10TRAV_CUSTOMER_TRANSLATED | ZEPH10TRAV_MEDIA_TRANSLATED | ZEPH10TRAV_VOLUME_TRANSLATED;

// Where the serial walk stands when it calls the media sub-routine; the records are copies, as the
// walk's own are valid only during that call.
struct MediaPosition {
    ZEPH10CustomerRecord customer;
    ZEPH10MediaRecord media;
    char customerId[4] = {}, mediaId[4] = {}, customerLevelId[4] = {};
    bool customerLevelTranslated = false;
    uint32_t translated = 0;
    config_setting_t* customerElement = nullptr;
    config_setting_t* mediaElement = nullptr;
    uint32_t customerCount = 0, customerIndex = 0, mediaCount = 0, mediaIndex = 0;
};

MediaPosition Capture(const ZEPH10Traversal& t) {
    MediaPosition p;
    p.customer = *t.currentCustomer;
    p.media = *t.currentMedia;
    std::memcpy(p.customerId, t.customerId, 4);
    std::memcpy(p.mediaId, t.mediaId, 4);
    std::memcpy(p.customerLevelId, t.customerLevelId, 4);
    p.customerLevelTranslated = t.customerLevelTranslated;
    p.translated = t.flags & kTranslated;
    p.customerElement = t.customerElement;
    p.mediaElement = t.mediaElement;
    p.customerCount = t.customerCount;
    p.customerIndex = t.customerIndex;
    p.mediaCount = t.mediaCount;
    p.mediaIndex = t.mediaIndex;
    return p;
}

void Enter(ZEPH10Traversal& t, const MediaPosition& p) {
    t.currentCustomer = &p.customer;
    t.currentMedia = &p.media;
    t.currentVolume = nullptr;
    std::memcpy(t.customerId, p.customerId, 4);
    std::memcpy(t.mediaId, p.mediaId, 4);
    std::memset(t.volumeId, 0, sizeof t.volumeId);
    std::memcpy(t.customerLevelId, p.customerLevelId, 4);
    t.customerLevelTranslated = p.customerLevelTranslated;
    t.flags = (t.flags & ~kTranslated) | p.translated;
    t.customerElement = p.customerElement;
    t.mediaElement = p.mediaElement;
    t.volumeElement = nullptr;
    t.customerCount = p.customerCount;
    t.customerIndex = p.customerIndex;
    t.mediaCount = p.mediaCount;
    t.mediaIndex = p.mediaIndex;
}

void Leave(ZEPH10Traversal& t) {
    t.currentCustomer = nullptr;
    t.currentMedia = nullptr;
    t.currentVolume = nullptr;
    t.customerElement = t.mediaElement = t.volumeElement = nullptr;
}


// Plain bytes a session has received so far (what arrived plus what decompression added); the
// counters wrap, differences of them do not go wrong within 4 GiB.
uint32_t PlainReceived(const ZEPH10Traversal& t) {
    return t.api ? static_cast<uint32_t>(t.api->bytesReceived + t.api->savedOnReceive) : 0;
}

// A media's walk inside the listing budget, when there is one: entered before the walk, left
// with what the walk received, however it ends.
class BudgetedWalk {
public:
    BudgetedWalk(ZEPH10ListingBudget* budget, size_t sequence, const ZEPH10Traversal& lane)
        : budget_(budget), lane_(lane) {
        if (!budget_) return;
        counted_ = budget_->Enter(sequence);
        start_ = PlainReceived(lane_);
    }
    ~BudgetedWalk() {
        if (budget_) budget_->Leave(counted_, static_cast<uint32_t>(PlainReceived(lane_) - start_));
    }
    BudgetedWalk(const BudgetedWalk&) = delete;
    BudgetedWalk& operator=(const BudgetedWalk&) = delete;

private:
    ZEPH10ListingBudget* budget_;
    const ZEPH10Traversal& lane_;
    uint64_t counted_ = 0;
    uint32_t start_ = 0;
};

}  // namespace

ZEPH10TraversalLanes::ZEPH10TraversalLanes(ZEPH10Traversal& run, const std::vector<ZEPH10APIControl*>& sessions)
    : run_(run) {
    // The customers' attribute types are read once for all the lanes, as a serial walk reads them.
    const auto typeTables = std::make_shared<ZEPH10AttributeTypeTables>();
    for (ZEPH10APIControl* session : sessions) {
        auto lane = std::make_unique<ZEPH10Traversal>();
        ZEPH10Traversal_Init(*lane, *session);
        ZEPH10Traversal_InitAttributeControl(*lane, 0);
        if (ZEPH10AttributeCache* descriptions = lane->AttributeControl(0)) descriptions->typeTables = typeTables;
        lanes_.push_back(std::move(lane));
    }
}

ZEPH10TraversalLanes::~ZEPH10TraversalLanes() {
    for (auto& lane : lanes_) ZEPH10Traversal_Close(*lane);
}

bool ZEPH10TraversalLanes::Usable(const ZEPH10Traversal& run) {
    if (run.flags & ZEPH10TRAV_TRACE) return false;
    if (!run.log || !run.log->configurationLoaded || !run.log->configuration) return true;
    return config_lookup(run.log->configuration, "traversal.scanfile") == nullptr;
}

int ZEPH10TraversalLanes::Run(const Collect& collect, const Write& write) {
    // First the run's own walk lists the customers and their media (a few requests) and keeps
    // where each media stands; then the lanes walk the media, every session among them.
    std::vector<std::shared_ptr<MediaPosition>> positions;
    const ZEPH10Traversal::Subroutine mediaSubroutine = run_.MediaSubroutine;
    bool settled = false;
    run_.MediaSubroutine = [&](ZEPH10Traversal& t) {
        if (!settled) {
            // The filter is parsed when the walk starts; the lanes select as the run does.
            for (auto& lane : lanes_) {
                lane->filter = t.filter;
                lane->flags = (lane->flags & ZEPH10TRAV_TRACE) | (t.flags & ~(kTranslated | ZEPH10TRAV_TRACE));
                lane->volumeListArgument = t.volumeListArgument;
                lane->dataClusterFilter = t.dataClusterFilter;
            }
            settled = true;
        }
        positions.push_back(std::make_shared<MediaPosition>(Capture(t)));
        return 1;
    };
    const int listed = ZEPH10Traversal_Run(run_);
    run_.MediaSubroutine = mediaSubroutine;
    // A list that failed is no empty catalogue: no media is walked (the failure was told).
    if (!listed) return 0;

    ZEPH10KeyedLanes lanes(lanes_.size(), write);
    size_t media = 0;
    for (const std::shared_ptr<MediaPosition>& position : positions) {
        auto afterWrite = std::make_shared<AfterWrite>();
        const size_t sequence = media++;
        // Every media its own key: any lane may walk it.
        const bool queued = lanes.Submit(
            std::to_string(sequence),
            [this, position, afterWrite, sequence, &collect](size_t index, std::string& text) {
                ZEPH10Traversal& lane = *lanes_[index];
                Enter(lane, *position);
                int goOn = 1;
                {
                    BudgetedWalk walk(budget_.get(), sequence, lane);
                    if (lane.MediaSubroutine) goOn = lane.MediaSubroutine(lane);
                }
                const bool ok = goOn != 0 && !ZEPH10Traversal_SessionLost(lane);
                // Even a media that broke off gives what it did before (the serial walk's rows).
                if (collect) text = collect(index, lane, *afterWrite);
                Leave(lane);
                return ok;
            },
            [this, position, afterWrite](size_t index) {
                if (!*afterWrite) return true;
                ZEPH10Traversal& lane = *lanes_[index];
                Enter(lane, *position);
                const bool ok = (*afterWrite)(lane) && !ZEPH10Traversal_SessionLost(lane);
                Leave(lane);
                return ok;
            });
        if (!queued) break;
    }
    lanes.Finish();
    laneFailed_ = lanes.Failed();
    if (budget_ && run_.log)
        run_.log->Message(OBQ_NORMAL, 0, "Media walked at once: at most %zu (the largest media's lists: %llu bytes)",
                          budget_->MostAtOnce(), static_cast<unsigned long long>(budget_->Largest()));
    return lanes.Stopped() ? 0 : 1;
}
