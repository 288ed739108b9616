// The two halves of an export run side by side: the reading thread (the import engine) hands
// every volume's values over in batches, and a writing thread encodes the export records and
// writes the report rows, in the order the volumes were read.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// One inventory line as the writing side needs it. The texts are views: valid while the writer
// runs for this line only.
struct ZEPH10ExportLine {
    uint64_t sequence = 0;  // the engine's record index
    int64_t in = 0, out = 0, move = 0;
    std::string_view customer, media, volume, description;
};

class ZEPH10ExportPipeline {
public:
    // Writes one line; false stops the writing (the file cannot be written any more): the lines
    // after it are dropped.
    using Writer = std::function<bool(const ZEPH10ExportLine&)>;

    explicit ZEPH10ExportPipeline(Writer writer);
    ~ZEPH10ExportPipeline() { Finish(); }
    ZEPH10ExportPipeline(const ZEPH10ExportPipeline&) = delete;
    ZEPH10ExportPipeline& operator=(const ZEPH10ExportPipeline&) = delete;

    // Queues a copy of the line; false once the writer has stopped (reading should stop too).
    bool Add(const ZEPH10ExportLine& line);
    // Hands over what is queued, waits until it is written and ends the writing thread. Safe to
    // call more than once.
    void Finish();
    bool stopped() const { return stopped_.load(std::memory_order_relaxed); }

    static constexpr size_t kBatchLines = 2048;
    static constexpr size_t kBatches = 4;

private:
    // A line's texts are kept back to back in the batch's text, by offset, so a batch never
    // holds pointers into a buffer that grows.
    struct Entry {
        uint64_t sequence;
        int64_t in, out, move;
        uint32_t at;  // where the customer text starts; the others follow it
        uint16_t customer, media, volume, description;
    };
    struct Batch {
        std::vector<Entry> entries;
        std::unique_ptr<char[]> text;  // kBatchText bytes
        size_t used = 0;
    };
    // A batch is handed over when its lines or its text are full; a line's texts take at most
    // kLineText bytes.
    static constexpr size_t kLineText = 4 * 65535;
    static constexpr size_t kBatchText = 1 << 20;

    void Hand(std::unique_ptr<Batch> batch);
    void Write();

    Writer writer_;
    std::unique_ptr<Batch> current_;  // being filled by the reading thread
    std::mutex mutex_;
    std::condition_variable filled_, emptied_;
    std::deque<std::unique_ptr<Batch>> full_, free_;
    bool finishing_ = false;
    std::atomic<bool> stopped_{false};
    std::thread thread_;
};
