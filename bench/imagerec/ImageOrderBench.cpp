// Sorting 20,000 image records (10 series of 2,000 records, every fifth instance with three
// frames) from a shuffled list into series and instance order: ImageInfoList::sortByImageOrder
// against std::stable_sort of the same records on keys taken once before the run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "records/study/ImageInfo.h"
#include "records/study/ImageInfoList.h"

namespace {

// Measures two ways of ordering the same record pointers and checks that they agree. The records
// are built and shuffled once, on first use, and each timed round starts from a copy of that
// shuffled order. One benchmark runs the list's own sort; the other sorts small key structs and
// writes the pointers back into a list. After its rounds the second also runs the list's own sort
// and reports an error if the orders differ.
constexpr int kSeries = 10;
constexpr int kRecordsPerSeries = 2000;

/// The records in shuffled order; the list owns them.
const ImageInfoList& shuffledRecords() {
    static ImageInfoList* list = [] {
        auto* records = new ImageInfoList(true);
        for (int s = 1; s <= kSeries; ++s) {
            const std::string series = "2.25.77." + std::to_string(s);
            int made = 0;
            // The limit counts records, not instances: five instances give seven records, so 1,425
            // instances give 1,995, and instance 1430 adds only the first of its three frames
            // before the series is full.
            for (int i = 1; made < kRecordsPerSeries; ++i) {
                const int frames = i % 5 == 0 ? 3 : 1;
                for (int f = 1; f <= frames && made < kRecordsPerSeries; ++f, ++made) {
                    auto* image = new ImageInfo(nullptr, false, 0);
                    image->setAttribute(ImageAttribute::SeriesInstanceUid, series);
                    image->setAttribute(ImageAttribute::SeriesNumber, std::to_string(s));
                    image->setAttribute(ImageAttribute::SopInstanceUid, series + "." + std::to_string(i));
                    image->setAttribute(ImageAttribute::InstanceNumber, std::to_string(i));
                    image->setAttribute(ImageAttribute::FrameNumber, frames > 1 ? std::to_string(f) : "");
                    records->push_back(image);
                }
            }
        }
        std::mt19937 random(2026);
        std::shuffle(records->begin(), records->end(), random);
        return records;
    }();
    return *list;
}

void BM_SortByImageOrder(benchmark::State& state) {
    const ImageInfoList& source = shuffledRecords();
    ImageInfoList list(false);
    for (auto _ : state) {
        state.PauseTiming();
        // Sorting leaves the list in order, so without this untimed refill the rounds after the
        // first would sort input that is already sorted.
        list.assign(source.begin(), source.end());
        state.ResumeTiming();
        list.sortByImageOrder();
        benchmark::DoNotOptimize(list.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(source.size()));
}
BENCHMARK(BM_SortByImageOrder)->Unit(benchmark::kMillisecond);

/// The peer's keys, read once before the run: numbers as numbers, texts by reference.
struct PeerKey {
    int seriesNumber;
    // Points at the record's own text, so the record must outlive the key and keep this attribute
    // unchanged.
    const std::string* seriesUid;
    bool thinSlice;
    int instanceNumber;
    const std::string* sopUid;
    int frameNumber;
    ImageInfo* image;
};

bool peerLess(const PeerKey& a, const PeerKey& b) {
    if (*a.seriesUid != *b.seriesUid)
        return std::tie(a.seriesNumber, *a.seriesUid) < std::tie(b.seriesNumber, *b.seriesUid);
    if (a.thinSlice != b.thinSlice)
        return a.thinSlice;
    if (*a.sopUid != *b.sopUid)
        return std::tie(a.instanceNumber, *a.sopUid) < std::tie(b.instanceNumber, *b.sopUid);
    return a.frameNumber < b.frameNumber;
}

void BM_PeerStableSortOnPrecomputedKeys(benchmark::State& state) {
    const ImageInfoList& source = shuffledRecords();
    std::vector<PeerKey> keys;
    // The numbers are parsed here, outside the timed loop. std::stoi throws on an empty text, so a
    // single-frame record, whose frame number is empty, gets 0.
    for (ImageInfo* image : source)
        keys.push_back({std::stoi(image->getAttribute(ImageAttribute::SeriesNumber)),
                        &image->getAttribute(ImageAttribute::SeriesInstanceUid), image->isThinSlice(),
                        std::stoi(image->getAttribute(ImageAttribute::InstanceNumber)),
                        &image->getAttribute(ImageAttribute::SopInstanceUid),
                        image->getAttribute(ImageAttribute::FrameNumber).empty()
                            ? 0
                            : std::stoi(image->getAttribute(ImageAttribute::FrameNumber)),
                        image});
    std::vector<PeerKey> work;
    ImageInfoList list(false);
    for (auto _ : state) {
        state.PauseTiming();
        work = keys;
        state.ResumeTiming();
        std::stable_sort(work.begin(), work.end(), peerLess);
        // Writing the pointers back is part of the timed work, so both ways end with an ordered
        // list of records.
        list.resize(work.size());
        for (std::size_t i = 0; i < work.size(); ++i)
            list[i] = work[i].image;
        benchmark::DoNotOptimize(list.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(source.size()));
    ImageInfoList ours(false);
    ours.assign(source.begin(), source.end());
    ours.sortByImageOrder();
    // Compares the pointers place by place; lists of different length also count as a
    // disagreement.
    if (!std::equal(ours.begin(), ours.end(), list.begin(), list.end()))
        state.SkipWithError("the two sorts disagree");
}
BENCHMARK(BM_PeerStableSortOnPrecomputedKeys)->Unit(benchmark::kMillisecond);

} // namespace
