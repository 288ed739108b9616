// The hand-over of volumes from the reading thread to the writing thread: every line arrives
// once, in order, with its texts intact across batch boundaries, and a writer that stops (the
// export file cannot be written any more) gets nothing after the line it failed on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export_pipeline.h"

namespace {

struct Written {
    uint64_t sequence;
    int64_t in, out, move;
    std::string customer, media, volume, description;
};

// Line i of a run: texts of varying length (empty ones too), some longer than any field.
ZEPH10ExportLine MakeLine(uint64_t i, std::vector<std::string>& keep) {
    keep.push_back(std::to_string(i % 10000));
    keep.push_back(i % 7 == 0 ? "" : "LTO" + std::to_string(i % 9));
    keep.push_back(std::string(i % 301, char('A' + i % 26)) + std::to_string(i));
    keep.push_back(i % 5 == 0 ? "" : "DESC|" + std::string(i % 97, 'x'));
    ZEPH10ExportLine line;
    line.sequence = i + 2;
    line.in = static_cast<int64_t>(i) * 86400;
    line.out = -static_cast<int64_t>(i);
    line.move = static_cast<int64_t>(i) << 33;
    const size_t n = keep.size();
    line.customer = keep[n - 4];
    line.media = keep[n - 3];
    line.volume = keep[n - 2];
    line.description = keep[n - 1];
    return line;
}

}  // namespace

TEST(ExportPipeline, EveryLineArrivesOnceInOrderAcrossBatches) {
    const uint64_t count = ZEPH10ExportPipeline::kBatchLines * (ZEPH10ExportPipeline::kBatches + 2) + 17;
    std::vector<Written> written;
    std::vector<std::string> keep;
    keep.reserve(count * 4);
    std::vector<ZEPH10ExportLine> sent;
    {
        ZEPH10ExportPipeline pipeline([&](const ZEPH10ExportLine& l) {
            written.push_back({l.sequence, l.in, l.out, l.move, std::string(l.customer), std::string(l.media),
                               std::string(l.volume), std::string(l.description)});
            return true;
        });
        for (uint64_t i = 0; i < count; ++i) {
            sent.push_back(MakeLine(i, keep));
            ASSERT_TRUE(pipeline.Add(sent.back()));
        }
        pipeline.Finish();
        pipeline.Finish();  // a second call does nothing
    }
    ASSERT_EQ(count, written.size());
    for (uint64_t i = 0; i < count; ++i) {
        const ZEPH10ExportLine& s = sent[i];
        const Written& w = written[i];
        ASSERT_EQ(s.sequence, w.sequence) << i;
        EXPECT_EQ(s.in, w.in) << i;
        EXPECT_EQ(s.out, w.out) << i;
        EXPECT_EQ(s.move, w.move) << i;
        EXPECT_EQ(s.customer, w.customer) << i;
        EXPECT_EQ(s.media, w.media) << i;
        EXPECT_EQ(s.volume, w.volume) << i;
        EXPECT_EQ(s.description, w.description) << i;
    }
}

TEST(ExportPipeline, AWriterThatStopsGetsNothingAfterTheFailedLine) {
    const uint64_t failAt = ZEPH10ExportPipeline::kBatchLines + 100;
    std::vector<uint64_t> attempted;
    std::vector<std::string> keep;
    uint64_t refusedFrom = 0;
    ZEPH10ExportPipeline pipeline([&](const ZEPH10ExportLine& l) {
        attempted.push_back(l.sequence);
        return l.sequence != failAt + 2;
    });
    // The reader learns of the stop a little later: Add refuses once the writer has stopped.
    for (uint64_t i = 0; i < 50 * ZEPH10ExportPipeline::kBatchLines; ++i) {
        keep.clear();
        if (!pipeline.Add(MakeLine(i, keep))) {
            refusedFrom = i;
            break;
        }
    }
    pipeline.Finish();
    EXPECT_GT(refusedFrom, failAt);
    ASSERT_EQ(failAt + 1, attempted.size());
    for (uint64_t i = 0; i < attempted.size(); ++i) ASSERT_EQ(i + 2, attempted[i]);
    EXPECT_TRUE(pipeline.stopped());
}

TEST(ExportPipeline, LongTextsFillBatchesBeforeTheirLinesDo) {
    // Texts of up to 64 KB each (longer ones are cut there): a batch goes over when its text is
    // full, and no text is cut short or mixed with another line's.
    std::vector<std::string> descriptions;
    for (int i = 0; i < 60; ++i) descriptions.push_back(std::string(40000 + 1000 * i, char('a' + i % 26)));
    std::vector<size_t> lengths;
    bool intact = true;
    {
        ZEPH10ExportPipeline pipeline([&](const ZEPH10ExportLine& l) {
            lengths.push_back(l.description.size());
            const std::string& sent = descriptions[l.sequence];
            intact = intact && l.description == std::string_view(sent).substr(0, 65535) && l.volume == "V" &&
                     l.customer == sent.substr(0, 4);
            return true;
        });
        for (size_t i = 0; i < descriptions.size(); ++i) {
            ZEPH10ExportLine line;
            line.sequence = i;
            line.customer = std::string_view(descriptions[i]).substr(0, 4);
            line.volume = "V";
            line.description = descriptions[i];
            ASSERT_TRUE(pipeline.Add(line));
        }
    }
    ASSERT_EQ(descriptions.size(), lengths.size());
    EXPECT_TRUE(intact);
    EXPECT_EQ(65535u, lengths.back());
}
