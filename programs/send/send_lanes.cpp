// Send with several sessions: each media is walked (its volumes listed and decided) on a lane of
// its own session and context; its sections reach the file here, in the order of the serial walk;
// only then does its lane mark the volumes they list as requested.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "send_context.h"
#include "volumes/traversal_lanes.h"

namespace {

// The sections travel to the writer with their entry count in front, in 10 digits.
constexpr size_t kCountWidth = 10;

// A media's walk is its volume list and little else (the marks come after the write), so walks
// overlap only while the lists they hold stay within this, or within the largest list seen: small
// media side by side, large ones one at a time as a serial run holds them, and memory near the
// serial run's whatever the sessions.
constexpr uint64_t kListingFloorBytes = uint64_t(2) << 20;

}  // namespace

int ZEPH10IRMSend_WalkOnLanes(ZEPH10Traversal& t, ZEPH10IRMSend_Context& c,
                              const std::vector<ZEPH10APIControl*>& sessions) {
    ZEPH10TraversalLanes lanes(t, sessions);
    lanes.LimitListings(kListingFloorBytes);
    std::vector<std::unique_ptr<ZEPH10IRMSend_Context>> contexts;
    for (size_t i = 0; i < lanes.size(); ++i) {
        auto lane = std::make_unique<ZEPH10IRMSend_Context>();
        lane->destinationFilter = c.destinationFilter;
        lane->forceOnsiteFilter = c.forceOnsiteFilter;
        lane->editPattern = c.editPattern;
        lane->customerMap = c.customerMap;
        lane->flags = c.flags;
        lane->output = nullptr;  // only the run's context writes
        ZEPH10Traversal& walk = lanes.Lane(i);
        walk.userContext = lane.get();
        walk.VolumeSubroutine = t.VolumeSubroutine;
        walk.CheckVolume = t.CheckVolume;
        // The lane's media sub-routine stays the plain listing of the volumes.
        contexts.push_back(std::move(lane));
    }
    const auto collect = [&contexts](size_t index, ZEPH10Traversal& walk, ZEPH10TraversalLanes::AfterWrite& afterWrite) {
        ZEPH10IRMSend_Context& lane = *contexts[index];
        std::vector<ZEPH10IRMSend_VolumeId> toMark;
        toMark.swap(lane.toMark);
        // A media whose walk broke off is not written (and nothing of it marked).
        if (ZEPH10Traversal_SessionLost(walk)) {
            lane.picking.clear();
            lane.distribution.clear();
            return std::string();
        }
        uint32_t written = 0;
        const std::string sections = ZEPH10IRMSend_MediaSections(walk, lane, written);
        if (!toMark.empty())
            afterWrite = [marks = std::move(toMark)](ZEPH10Traversal& on) { return ZEPH10IRMSend_MarkVolumes(on, marks); };
        char count[kCountWidth + 1];
        std::snprintf(count, sizeof count, "%010u", written);
        return std::string(count) + sections;
    };
    const auto write = [&c, &t](const std::string& text) {
        if (text.size() < kCountWidth) return true;  // a media that broke off
        const uint32_t written = static_cast<uint32_t>(std::strtoul(text.substr(0, kCountWidth).c_str(), nullptr, 10));
        return ZEPH10IRMSend_WriteSections(c, t.log, text.substr(kCountWidth), written);
    };
    return lanes.Run(collect, write);
}
