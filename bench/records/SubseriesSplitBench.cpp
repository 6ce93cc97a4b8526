// A 3,000-slice stack that runs forward and then back along z, cut where it turns, against
// the floor of copying the same image records.
#include <benchmark/benchmark.h>

#include <memory>

#include "records/study/ImageInfo.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StillImageProfile.h"
#include "records/study/StudyInfo.h"
#include "records/study/SubseriesRules.h"

namespace {

constexpr int kSlices = 3000;

// Answers each question of the rules with a constant, so the split depends on the one default
// profile set up here and on no configuration.
class StackRules : public SubseriesRules {
public:
    StackRules() {
        // The profile is filled in the constructor because the benchmark holds the rules as const
        // and the getter hands the set out as const.
        auto& profile = m_profiles.getDefault();
        profile.setSectionName(0);
        profile.m_enable = true;
        profile.m_subseriesKey = 1;
    }
    bool isSubseriesDisabled() const override { return false; }
    bool isMovieSplitDisabled() const override { return false; }
    bool combinesMammography() const override { return false; }
    bool usesNewer() const override { return false; }
    bool sortsViewPosition() const override { return false; }
    bool splitsMammographyBySopInstance() const override { return false; }
    VideoProfile findVideoProfile(const std::string&, const std::string&) const override { return {}; }
    const StillImageProfileSet& getStillImageProfiles() const override { return m_profiles; }
    LogWriter* getLogWriter() const override { return nullptr; }

private:
    StillImageProfileSet m_profiles;
};

std::unique_ptr<StudyInfo> makeStudy() {
    auto study = std::make_unique<StudyInfo>(kSourceLocalDatabase);
    study->setValue(StudyColumn::StudyIuid, "1.2.3");
    auto* series = new SeriesInfo(study.get(), false);
    series->setValue(SeriesColumn::SeriesNumber, "2");
    study->addChild(series);
    for (int i = 0; i < kSlices; ++i) {
        auto* image = new ImageInfo(study.get(), false, 0);
        // The first half climbs from 0 to 749.5 in steps of 0.5. The second starts at 749.75 (i =
        // 1500), then falls through 749.25 to 0.25 (i = 2999). The quarter offset puts the
        // returning slices between the earlier ones, so no two share a position.
        const double z = i < kSlices / 2 ? i * 0.5 : (kSlices - i) * 0.5 - 0.25;
        image->setAttribute(ImageAttribute::SopInstanceUid, "1.2.3.4." + std::to_string(i));
        // Instance numbers follow the order of creation, so in number order the stack runs through
        // its turn.
        image->setAttribute(ImageAttribute::InstanceNumber, std::to_string(i + 1));
        image->setAttribute(ImageAttribute::ImagePosition, "0\\0\\" + std::to_string(z));
        // Rows along x and columns along y for every slice, so the stack's normal is z, the only
        // coordinate that changes.
        image->setAttribute(ImageAttribute::ImageOrientation, "1\\0\\0\\0\\1\\0");
        series->addImage(image);
    }
    return study;
}

void BM_SplitStack(benchmark::State& state) {
    const auto source = makeStudy();
    const StackRules rules;
    for (auto _ : state) {
        // Every run needs a study that hasn't been split yet, so a fresh copy is made with the
        // clock stopped. The copy is freed at the end of the iteration, after timing has resumed,
        // so freeing it counts.
        state.PauseTiming();
        auto study = std::make_unique<StudyInfo>(kSourceLocalDatabase);
        study->copyFrom(*source, true);
        state.ResumeTiming();
        benchmark::DoNotOptimize(study->applyStillImageProfiles(rules));
    }
}

/// The floor: copying the 3,000 image records once.
void BM_CopyStack(benchmark::State& state) {
    const auto source = makeStudy();
    for (auto _ : state) {
        // Here the copy itself is timed, along with freeing it at the end of each iteration.
        auto study = std::make_unique<StudyInfo>(kSourceLocalDatabase);
        study->copyFrom(*source, true);
        benchmark::DoNotOptimize(study.get());
    }
}

} // namespace

BENCHMARK(BM_SplitStack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyStack)->Unit(benchmark::kMillisecond);
