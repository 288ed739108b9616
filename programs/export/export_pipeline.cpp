/*
 * Each line goes through two threads in order. Add copies the line's texts into the current
 * batch's buffer, and a full batch goes onto full_ under mutex_. The thread started by the
 * constructor takes each batch, rebuilds its lines as views into that buffer, calls the writer,
 * then clears the batch and puts it back on free_. Only kBatches batches exist, so the reader
 * waits in Add whenever none is free. Finish queues the partly filled batch and joins the thread
 * once every queued batch is done.
 */
#include "export_pipeline.h"

#include <cstdint>
#include <cstring>
#include <utility>

ZEPH10ExportPipeline::ZEPH10ExportPipeline(Writer writer) : writer_(std::move(writer)) {
    for (size_t i = 0; i < kBatches; ++i) {
        auto batch = std::make_unique<Batch>();
        batch->entries.reserve(kBatchLines);
        // Not cleared: only the part a batch fills is ever touched.
        batch->text.reset(new char[kBatchText]);
        free_.push_back(std::move(batch));
    }
    // One batch starts out with the reading side; the other kBatches - 1 wait in free_.
    current_ = std::move(free_.front());
    free_.pop_front();
    // The thread starts last, once every member it reads has been set up.
    thread_ = std::thread([this] { Write(); });
}

namespace {

// memcpy for the short texts of a line (ids of a few characters): two overlapping moves of a
// fixed size instead of a library call, never reading or writing outside the n bytes.
inline void CopySmall(char* to, const char* from, size_t n) {
    // Example: n = 10 copies bytes 0..7, then bytes 2..9. The two moves overlap on bytes 2..7 and
    // together cover exactly the 10 bytes.
    if (n >= 8 && n <= 16) {
        uint64_t head, tail;
        memcpy(&head, from, 8);
        memcpy(&tail, from + n - 8, 8);
        memcpy(to, &head, 8);
        memcpy(to + n - 8, &tail, 8);
    } else if (n >= 4 && n < 8) {
        uint32_t head, tail;
        memcpy(&head, from, 4);
        memcpy(&tail, from + n - 4, 4);
        memcpy(to, &head, 4);
        memcpy(to + n - 4, &tail, 4);
    } else if (n < 4) {
        for (size_t i = 0; i < n; ++i) to[i] = from[i];
    } else {
        memcpy(to, from, n);
    }
}

}  // namespace

bool ZEPH10ExportPipeline::Add(const ZEPH10ExportLine& line) {
    if (stopped()) return false;
    Batch& batch = *current_;
    Entry entry;
    entry.sequence = line.sequence;
    entry.in = line.in;
    entry.out = line.out;
    entry.move = line.move;
    entry.at = static_cast<uint32_t>(batch.used);
    // The writer cuts these texts to their fields' widths; nothing longer than 64 KB reaches it.
    auto put = [&](std::string_view text, uint16_t& length) {
        // Cutting each text to what its 16-bit length can hold keeps one line at most kLineText
        // bytes.
        if (text.size() > UINT16_MAX) text = text.substr(0, UINT16_MAX);
        length = static_cast<uint16_t>(text.size());
        CopySmall(batch.text.get() + batch.used, text.data(), text.size());
        batch.used += text.size();
    };
    put(line.customer, entry.customer);
    put(line.media, entry.media);
    put(line.volume, entry.volume);
    put(line.description, entry.description);
    batch.entries.push_back(entry);
    // A batch is kept only while used is at most kBatchText - kLineText, so the next line's four
    // texts always fit in what is left.
    if (batch.entries.size() >= kBatchLines || batch.used > kBatchText - kLineText) {
        std::unique_lock<std::mutex> hold(mutex_);
        full_.push_back(std::move(current_));
        filled_.notify_one();
        // Blocks the reader until the writing thread gives a batch back, which bounds how far
        // reading can run ahead of writing.
        emptied_.wait(hold, [this] { return !free_.empty(); });
        current_ = std::move(free_.front());
        free_.pop_front();
    }
    return true;
}

void ZEPH10ExportPipeline::Finish() {
    // An already joined thread makes this return at once, so the destructor's call after an
    // explicit Finish does nothing.
    if (!thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        if (current_ && !current_->entries.empty()) full_.push_back(std::move(current_));
        finishing_ = true;
    }
    filled_.notify_one();
    thread_.join();
}

void ZEPH10ExportPipeline::Write() {
    for (;;) {
        std::unique_ptr<Batch> batch;
        {
            std::unique_lock<std::mutex> hold(mutex_);
            filled_.wait(hold, [this] { return !full_.empty() || finishing_; });
            // The loop ends only when finishing_ is set and full_ is empty, so every batch queued
            // before Finish is handled first.
            if (full_.empty()) return;  // finishing, and everything is written
            batch = std::move(full_.front());
            full_.pop_front();
        }
        // After the writer fails, batches are still taken and given back, only not written, so a
        // reader waiting in Add is never left blocked.
        if (!stopped()) {
            const char* text = batch->text.get();
            for (const Entry& entry : batch->entries) {
                ZEPH10ExportLine line;
                line.sequence = entry.sequence;
                line.in = entry.in;
                line.out = entry.out;
                line.move = entry.move;
                const char* p = text + entry.at;
                line.customer = std::string_view(p, entry.customer);
                p += entry.customer;
                line.media = std::string_view(p, entry.media);
                p += entry.media;
                line.volume = std::string_view(p, entry.volume);
                p += entry.volume;
                line.description = std::string_view(p, entry.description);
                if (!writer_(line)) {
                    stopped_.store(true, std::memory_order_relaxed);
                    break;
                }
            }
        }
        batch->entries.clear();
        batch->used = 0;
        {
            std::lock_guard<std::mutex> hold(mutex_);
            free_.push_back(std::move(batch));
        }
        emptied_.notify_one();
    }
}
