/*
 * Checks how a value histogram is filled, by single adds, by bulk runs or from the pixels of an
 * image, and which percentile range is then read from it. Adding by hand needs a successful reset
 * first, while rectStats sizes the histogram itself from the image's bit depth and channels. Bulk
 * counting is compared with single adds on random data. The percentile range is compared first
 * with small cases worked by hand, then with a numpy script that is given the same stored pixels.
 */
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>

#include "Phantom.h"
#include "image/ValueHistogram.h"
#include "image/ZubImage.h"
#include "support/TestSupport.h"

using platform::gfx::Rect;

TEST(ValueHistogram, AddKeepsModalAndExtremes) {
    ValueHistogram histogram;
    // Before the first reset there is no modal value, which reads as -1 because 0 is a valid
    // value.
    EXPECT_EQ(histogram.modalValue(), -1);
    ASSERT_TRUE(histogram.reset(16, 1));
    for (int v : {7, 3, 7})
        histogram.add(v, 0);
    EXPECT_EQ(histogram.highestCount(), 2);
    EXPECT_EQ(histogram.modalValue(), 7);
    EXPECT_EQ(histogram.lowestValue(), 3);
    EXPECT_EQ(histogram.highestValue(), 7);
    EXPECT_EQ(histogram.total(), 3);
    // With size 16 and one channel, the valid values are 0 to 15 and the only channel is 0, so
    // each of these three adds misses on one bound.
    histogram.add(16, 0);
    histogram.add(-1, 0);
    histogram.add(3, 1);
    EXPECT_EQ(histogram.total(), 3) << "values and channels outside the histogram are not counted";
    EXPECT_FALSE(histogram.reset(0, 1));
    // The product would be 2^40 entries. A refused reset also drops the earlier counts, so the
    // total of 3 is gone afterwards.
    EXPECT_FALSE(histogram.reset(1 << 20, 1 << 20));
    EXPECT_FALSE(histogram.hasCounts());
    histogram.add(1, 0);
    EXPECT_EQ(histogram.total(), 0) << "a histogram whose reset failed is never written";
}

// The bulk count of whole shapes must leave the histogram as adding each sample in turn would,
// the modal value included: among entries that reach the highest count together, the first.
TEST(ValueHistogram, RunsCountAsAddingEachSampleInTurn) {
    // The fixed seed makes a failing trial number reproducible.
    std::mt19937 random(23);
    for (int trial = 0; trial < 300; ++trial) {
        const int channels = 1 + trial % 3;
        const int size = 4 + static_cast<int>(random() % 12);
        // Raw values run from 0 to size + 1, so a shift of -2 puts some below 0 and a shift of 0
        // puts some at size or above. Both bounds are covered in alternate trials.
        const std::int32_t shift = trial % 2 ? 0 : -2; // some values fall outside
        std::vector<std::vector<std::int16_t>> runs(1 + random() % 4);
        for (auto& run : runs) {
            // The length is a multiple of the channel count, so i % channels below is a sample's
            // channel and the division into pixels leaves no remainder.
            run.resize(channels * (1 + random() % 6));
            for (auto& v : run)
                v = static_cast<std::int16_t>(random() % (size + 2));
        }
        ValueHistogram bulk, single;
        ASSERT_TRUE(bulk.reset(size, channels));
        ASSERT_TRUE(single.reset(size, channels));
        if (trial % 4 == 3) { // an earlier count the runs must beat
            bulk.add(1, 0), bulk.add(1, 0);
            single.add(1, 0), single.add(1, 0);
        }
        // Adding in forward order defines the expected modal value, since on a tie the entry that
        // got there first wins.
        for (const auto& run : runs)
            for (std::size_t i = 0; i < run.size(); ++i)
                single.add(run[i] + shift, static_cast<std::int32_t>(i % channels));
        bulk.addRuns<std::int16_t>(
            [&](bool backwards, const auto& visit) {
                // Backwards reverses only the order of the runs; samples inside a run stay in
                // memory order. The walk must stop as soon as visit returns false, and the return
                // leaves just this lambda.
                for (std::size_t k = 0; k < runs.size(); ++k) {
                    const auto& run = runs[backwards ? runs.size() - 1 - k : k];
                    if (!visit(run.data(), static_cast<std::int32_t>(run.size()) / channels))
                        return;
                }
            },
            shift);
        const std::string at = "trial " + std::to_string(trial);
        EXPECT_EQ(bulk.total(), single.total()) << at;
        EXPECT_EQ(bulk.highestCount(), single.highestCount()) << at;
        EXPECT_EQ(bulk.modalValue(), single.modalValue()) << at;
        EXPECT_EQ(bulk.lowestValue(), single.lowestValue()) << at;
        EXPECT_EQ(bulk.highestValue(), single.highestValue()) << at;
        for (int v = 0; v < size; ++v)
            for (int c = 0; c < channels; ++c)
                ASSERT_EQ(bulk.count(v, c), single.count(v, c)) << at;
    }
}

TEST(ValueHistogram, PercentileRangeLeavesDominantValuesOut) {
    ValueHistogram histogram;
    // A value is dominant when its count exceeds 10 * 10 * 0.2 = 20, so the 60 zeros are left out
    // and the base is the other 40 pixels. The low share is 40 * 0.05 = 2, passed at value 3; the
    // high share is 40 * 0.95 = 38, reached at value 38.
    ASSERT_TRUE(histogram.reset(64, 1));
    for (int i = 0; i < 60; ++i)
        histogram.add(0, 0);
    for (int v = 1; v <= 40; ++v)
        histogram.add(v, 0);
    int low = 0, high = 0;
    ASSERT_TRUE(histogram.findPercentileRange(low, high, 10, 10, 0, 0.2, 0.05, 0.95));
    EXPECT_EQ(low, 3);
    EXPECT_EQ(high, 38);
    // The fifth argument is subtracted from both ends, turning histogram indexes back into signed
    // pixel values.
    ASSERT_TRUE(histogram.findPercentileRange(low, high, 10, 10, 32, 0.2, 0.05, 0.95));
    EXPECT_EQ(low, 3 - 32);
    EXPECT_EQ(high, 38 - 32);

    // Every value dominant: the base is the image and every value counts.
    ValueHistogram two;
    // Both values count 50, above the limit of 20. With a base of 100 the shares are 5 and 95,
    // which fall in the 1s and the 2s.
    ASSERT_TRUE(two.reset(4, 1));
    for (int i = 0; i < 50; ++i) {
        two.add(1, 0);
        two.add(2, 0);
    }
    ASSERT_TRUE(two.findPercentileRange(low, high, 10, 10, 0, 0.2, 0.05, 0.95));
    EXPECT_EQ(low, 1);
    EXPECT_EQ(high, 2);
    EXPECT_FALSE(two.findPercentileRange(low, high, 10, 10, 0, 0.2, 0.05, 1.5))
        << "the high share is never reached";
    ValueHistogram empty;
    EXPECT_FALSE(empty.findPercentileRange(low, high, 10, 10, 0, 0.2, 0.05, 0.95));
}

TEST(ValueHistogram, RectStatsCountsEachSampleInItsChannel) {
    // The largest sample is 3 + 4 * 3 + 100 * 2 = 215, found only in channel 2, so a count of it
    // in channel 1 would mean mixed channels.
    auto rgb =
        kytest::makePhantom(4, 4, 3, 8, false, [](int x, int y, int s) { return x + 4 * y + 100 * s; });
    ValueHistogram histogram;
    ASSERT_TRUE(rgb->rectStats(&histogram, false, Rect{}, 0, {}));
    EXPECT_EQ(histogram.size(), 256);
    EXPECT_EQ(histogram.channels(), 3);
    EXPECT_EQ(histogram.total(), 48);
    EXPECT_EQ(histogram.count(215, 2), 1);
    EXPECT_EQ(histogram.count(215, 1), 0);

    // Kind 5 is no shape: false, and the 8-bit histogram stays as it was.
    EXPECT_FALSE(rgb->rectStats(&histogram, 5, Rect{}, {}, 0, {}));
    EXPECT_EQ(histogram.total(), 48);

    auto signed12 = kytest::makePhantom(3, 2, 1, 12, true, [](int x, int, int) {
        return x == 0 ? -2048 : x == 1 ? 2047 : 2048; // 2048 lies outside 12 bits
    });
    // Signed 12-bit values are indexed with 2048 added, so -2048 goes to 0 and 2047 to 4095. Each
    // column holds two pixels, and the column of 2048 is dropped, leaving 4.
    ASSERT_TRUE(signed12->rectStats(&histogram, false, Rect{}, 0, {}));
    EXPECT_EQ(histogram.size(), 4096);
    EXPECT_EQ(histogram.count(0, 0), 2) << "-2048 counts at index 0";
    EXPECT_EQ(histogram.count(4095, 0), 2);
    EXPECT_EQ(histogram.total(), 4);

    auto unsigned10 = kytest::makePhantom(2, 2, 1, 10, false, [](int x, int, int) { return x ? 1024 : 5; });
    ASSERT_TRUE(unsigned10->rectStats(&histogram, true, Rect{}, 0, {}));
    EXPECT_EQ(histogram.size(), 1024);
    EXPECT_EQ(histogram.total(), histogram.count(5, 0)) << "1024 lies outside 10 bits";
}

TEST(ValueHistogram, RectStatsOfShapesAndShapesOutsideTheImage) {
    auto image = kytest::makePhantom(20, 20, 1, 8, false,
                                     [](int x, int y, int) { return (x >= 5 && y >= 5) ? 9 : 1; });
    ValueHistogram histogram;
    // The right and bottom edges are exclusive: 5 columns by 3 rows.
    ASSERT_TRUE(image->rectStats(&histogram, 0, Rect{5, 5, 10, 8}, {}, 0, {}));
    EXPECT_EQ(histogram.count(9, 0), 15) << "columns 5..9, rows 5..7";
    EXPECT_EQ(histogram.total(), 15);
    // Kind 2 takes its shape from the points; the one-pixel rectangle passed along does not limit
    // the count.
    ASSERT_TRUE(image->rectStats(&histogram, 2, Rect{1, 1, 2, 2}, {{0, 0}, {4, 0}, {0, 4}}, 0, {}));
    EXPECT_EQ(histogram.total(), 10) << "the triangle's rows hold 4, 3, 2, 1 pixels";
    EXPECT_FALSE(image->rectStats(&histogram, 0, Rect{30, 30, 40, 40}, {}, 0, {}));
    EXPECT_FALSE(image->rectStats(nullptr, 0, Rect{}, {}, 0, {}));
}

// The script treats a count above 20% of the image as dominant and normally uses the number of
// remaining pixels as the base. Only when every value is dominant does it fall back to all pixels.
// The high end is the element just before its share, hence the - 1, with max keeping that index
// from going negative.
TEST(ValueHistogram, PercentileRangeAgreesWithNumpyOnRandomImages) {
    // The reference sorts the values that are not dominant and picks the ones at the shares.
    const char* reference = R"(import sys, numpy as np
for line in sys.stdin:
    w, h, offset, *values = map(int, line.split())
    v = np.array(values)
    counts = np.bincount(v)
    dominant = counts > int(w * 0.2 * h)
    kept = np.sort(v[~dominant[v]])
    if kept.size == 0:
        kept = np.sort(v)
    base = kept.size if (~dominant[v]).any() else w * h
    lo, hi = int(base * 0.05), int(base * 0.95)
    print(kept[lo] - offset, kept[max(hi, 1) - 1] - offset)
)";
    std::mt19937 random(7);
    const struct {
        int bits;
        bool isSigned;
    } kinds[] = {{8, false}, {12, true}, {16, false}, {10, false}};
    std::ostringstream input;
    std::vector<std::pair<int, int>> ours;
    for (const auto& kind : kinds) {
        for (int round = 0; round < 3; ++round) {
            const int w = 30 + round * 7, h = 25 + round * 3;
            std::normal_distribution<double> spread(0, 40.0 * (round + 1));
            const int centre = kind.isSigned ? 0 : (1 << (kind.bits - 1));
            // For signed 12-bit pixels this is 2048, the amount that moves the lowest value to
            // index 0.
            const int offset = kind.isSigned ? 1 << (kind.bits - 1) : 0;
            auto image = kytest::makePhantom(w, h, 1, kind.bits, kind.isSigned, [&](int x, int, int) {
                // In the last round the image is 44 by 31, so 14 columns hold the centre value:
                // 434 pixels against a limit of 272. That guarantees a dominant value to leave
                // out.
                return x < w / 3 && round == 2 ? centre : centre + static_cast<int>(spread(random));
            });
            ValueHistogram histogram;
            ASSERT_TRUE(image->rectStats(&histogram, false, Rect{}, 0, {}));
            int low = 0, high = 0;
            ASSERT_TRUE(histogram.findPercentileRange(low, high, w, h, offset, 0.2, 0.05, 0.95));
            ours.emplace_back(low, high);
            input << w << ' ' << h << ' ' << offset;
            // The reference gets the pixels read back from the image, not the generated numbers,
            // so both sides work on what was stored.
            util::BufferPtr<std::uint8_t> guard(image->pixelBuffer());
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const std::size_t at = static_cast<std::size_t>(y) * image->bytesPerRow() + x;
                    int stored =
                        kind.bits == 8 ? guard.get()[at] : reinterpret_cast<std::uint16_t*>(guard.get())[at];
                    // The cast restores the sign lost by reading as unsigned: 65535 becomes -1,
                    // then 2047. The offset is needed because bincount rejects negative values;
                    // the script subtracts it again when printing.
                    if (kind.isSigned)
                        stored = static_cast<std::int16_t>(stored) + offset;
                    input << ' ' << stored;
                }
            // One line is one image, so a single Python run answers all twelve.
            input << '\n';
        }
    }
    const kytest::RunResult result = kytest::runPython(reference, input.str());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::istringstream answers(result.out);
    // Answers come back in input order, which is the order the ranges were stored in.
    for (const auto& [low, high] : ours) {
        int expectedLow = 0, expectedHigh = 0;
        answers >> expectedLow >> expectedHigh;
        EXPECT_EQ(low, expectedLow);
        EXPECT_EQ(high, expectedHigh);
    }
}
