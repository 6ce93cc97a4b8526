// The PEAK pass: its queue, its published value and its ends (completed, failed, abandoned).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

#include "image/Phantom.h"
#include "measure/VOIPeakAnalysis.h"
#include "measure/VoiManager.h"
#include "records/study/ImageInfo.h"

using namespace std::chrono_literals;

namespace {

/// Raises the PEAK to the sample's rect.left, fails for a negative one and, while blocked, waits
/// for its release or the pass's cancel.
class SampleOwner : public VOIPeakAnalysisListener {
public:
    // Called by the running pass while the test thread watches, which is why the values it writes
    // are atomic.
    bool analyzeSample(const ImageInfoList& images, const ImageInfo& sampleImage, const dPoint&,
                       const RegionUtil::Box& rect, VOIPeakAnalysisResult& result) override {
        // Counted before the blocking loop, so a test can wait for samples to leave 0 and know
        // that the pass is held inside a sample.
        ++samples;
        imageCount = images.size();
        copyHasPixels = sampleImage.hasImage();
        // Polling every 100 microseconds keeps the reaction to a cancel far below the 50 ms that
        // the abandon test allows.
        while (blocked && !result.isCancelled())
            std::this_thread::sleep_for(100us);
        if (rect.left < 0)
            return false;
        // A sample released by a cancel gets here too and still reports success. Keeping its value
        // out of the published PEAK is therefore the job of the analysis, not of this listener.
        result.raisePeak(rect.left);
        return true;
    }
    // The tests expect 1 for a completed pass, 0 for a cancelled one and -1 for a failed one,
    // appended in the order in which the passes end.
    void onAnalysisFinished(int status) override {
        const std::lock_guard<std::mutex> lock(mutex);
        statuses.push_back(status);
    }
    // Returns a copy made under the lock, so the caller can compare it while another pass may be
    // adding its status.
    std::vector<int> finished() {
        const std::lock_guard<std::mutex> lock(mutex);
        return statuses;
    }

    std::atomic<int> samples{0};
    std::atomic<std::size_t> imageCount{0};
    std::atomic<bool> copyHasPixels{false};
    std::atomic<bool> blocked{false};
    std::mutex mutex;
    std::vector<int> statuses;
};

// Each pixel holds its own x, so a pixel read back names its column: (5, 2, 0) gives 5.
std::unique_ptr<ImageInfo> plane() {
    auto image = std::make_unique<ImageInfo>(nullptr, false, 0);
    image->setPixelImage(kytest::makePhantom(8, 8, 1, 16, false, [](int x, int, int) { return x; }));
    return image;
}

// A box 4 wide and 4 high whose left edge doubles as the sample's PEAK value: at(11) makes the
// listener raise the PEAK to 11, at(-1) makes it fail.
RegionUtil::Box at(double left) {
    return {left, 0, left + 4, 4};
}

} // namespace

TEST(VOIPeakAnalysis, PublishesTheHighestValueOfACompletedPass) {
    SampleOwner owner;
    VOIPeakAnalysis analysis(&owner);
    auto a = plane(), b = plane();
    ImageInfoList images(false);
    // The unique_ptrs own the images, so the list must only refer to them.
    images.push_back(a.get());
    images.push_back(b.get());
    EXPECT_TRUE(std::isnan(analysis.worker().getPeak()));

    ASSERT_TRUE(analysis.begin(images));
    analysis.addSample(*a, {}, at(3));
    // The highest value comes second of three, so neither keeping the first sample nor keeping the
    // last one would give the expected 11.
    analysis.addSample(*b, {}, at(11));
    analysis.addSample(*a, {}, at(5));
    EXPECT_TRUE(std::isnan(analysis.worker().getPeak())) << "nothing published before the input ends";
    // Marks the end of the samples; until then the pass keeps waiting for more and wait would run
    // into its limit.
    analysis.finishInput();
    ASSERT_TRUE(analysis.worker().wait(5000));
    EXPECT_EQ(owner.samples, 3);
    EXPECT_EQ(owner.imageCount, 2u) << "the worker's own copies of the images";
    EXPECT_TRUE(owner.copyHasPixels);
    EXPECT_DOUBLE_EQ(analysis.worker().getPeak(), 11);
    EXPECT_EQ(owner.finished(), std::vector<int>{1});

    // A pass without samples ends at once and publishes 0, its PEAK not being a number.
    ASSERT_TRUE(analysis.begin(images));
    EXPECT_TRUE(std::isnan(analysis.worker().getPeak())) << "reset by begin";
    analysis.finishInput();
    ASSERT_TRUE(analysis.worker().wait(5000));
    EXPECT_DOUBLE_EQ(analysis.worker().getPeak(), 0);
    EXPECT_EQ(owner.finished(), (std::vector<int>{1, 1}));
}

TEST(VOIPeakAnalysis, AFailedSampleLeavesThePeakUnknown) {
    SampleOwner owner;
    VOIPeakAnalysis analysis(&owner);
    auto a = plane();
    ImageInfoList images(false);
    images.push_back(a.get());
    ASSERT_TRUE(analysis.begin(images));
    analysis.addSample(*a, {}, at(4));
    // The failure sits between two good samples: the 4 before it must not be published, and the 9
    // after it must not be analysed, which leaves the count at 2.
    analysis.addSample(*a, {}, at(-1));
    analysis.addSample(*a, {}, at(9));
    analysis.finishInput();
    ASSERT_TRUE(analysis.worker().wait(5000));
    EXPECT_EQ(owner.samples, 2) << "the pass ends at the failure";
    EXPECT_TRUE(std::isnan(analysis.worker().getPeak()));
    EXPECT_EQ(owner.finished(), std::vector<int>{-1});

    // Samples after the pass ended are refused rather than queued for nobody.
    analysis.addSample(*a, {}, at(20));
    ASSERT_TRUE(analysis.begin(images));
    analysis.finishInput();
    ASSERT_TRUE(analysis.worker().wait(5000));
    // The count still at 2 and the PEAK of 0 show that the refused 20 was analysed neither at once
    // nor in the pass begun after it.
    EXPECT_EQ(owner.samples, 2);
    EXPECT_DOUBLE_EQ(analysis.worker().getPeak(), 0);
}

TEST(VOIPeakAnalysis, ANewBeginAbandonsTheRunningPass) {
    SampleOwner owner;
    VOIPeakAnalysis analysis(&owner);
    auto a = plane();
    ImageInfoList images(false);
    images.push_back(a.get());
    // Set before begin, so that the first sample cannot slip through unblocked.
    owner.blocked = true;
    ASSERT_TRUE(analysis.begin(images));
    analysis.addSample(*a, {}, at(30));
    analysis.addSample(*a, {}, at(31));
    // Waits until the worker is inside the first sample. A cancel before that could leave the
    // sample uncounted and break the total of 2 checked below.
    while (owner.samples == 0)
        std::this_thread::sleep_for(100us);
    // The second begin cancels the blocked pass, waits for it and starts with an empty queue.
    const auto before = std::chrono::steady_clock::now();
    ASSERT_TRUE(analysis.begin(images));
    EXPECT_LT(std::chrono::steady_clock::now() - before, 50ms) << "cancelled within a sample";
    // The status is already there when begin returns, so the old pass had ended before the new one
    // could start.
    EXPECT_EQ(owner.finished(), std::vector<int>{0});
    // Released only after the second begin has returned, which proves that the cancel alone ended
    // the blocked sample.
    owner.blocked = false;
    analysis.addSample(*a, {}, at(2));
    analysis.finishInput();
    ASSERT_TRUE(analysis.worker().wait(5000));
    EXPECT_DOUBLE_EQ(analysis.worker().getPeak(), 2) << "nothing of the abandoned pass";
    // One sample of the abandoned pass and one of the new; the queued 31 was dropped unanalysed.
    EXPECT_EQ(owner.samples, 2);

    // Cancelled while waiting for samples: it ends without publishing.
    ASSERT_TRUE(analysis.begin(images));
    analysis.worker().cancel();
    ASSERT_TRUE(analysis.worker().wait(1000));
    EXPECT_TRUE(std::isnan(analysis.worker().getPeak()));
    EXPECT_EQ(owner.finished().back(), 0);

    // Destroyed during a pass: it waits for the pass to end.
    {
        // Declared before the analysis and therefore destroyed after it, so the listener still
        // exists while the destructor waits for the pass. It stays blocked to the end, so the
        // destructor has to cancel; merely waiting would hang.
        SampleOwner other;
        other.blocked = true;
        VOIPeakAnalysis doomed(&other);
        ASSERT_TRUE(doomed.begin(images));
        doomed.addSample(*a, {}, at(1));
        while (other.samples == 0)
            std::this_thread::sleep_for(100us);
    }
}

namespace {

// A do-nothing manager: the test compares only its address, to see that the clone refers to the
// same one.
class NoManager : public VoiManager {
public:
    bool analyzeVOI(AntSphericalVOI*, const ImageInfo&, const platform::gfx::Rect&, double, int, MeasureVOI&,
                    VOIAnalysisResult&) override {
        return false;
    }
    void updateVOI(AntSphericalVOI*, MeasureVOI&) override {}
    void postInvoker(HINVOKER) override {}
};

} // namespace

TEST(VOIPeakAnalysis, ClonesKeepTheirOwnPixelsAndTheManager) {
    auto a = plane();
    NoManager manager;
    a->setVoiManager(&manager);
    EXPECT_EQ(VOIPeakAnalysisWorker::cloneImage(nullptr), nullptr);
    std::unique_ptr<ImageInfo> copy(VOIPeakAnalysisWorker::cloneImage(a.get()));
    ASSERT_TRUE(copy->hasImage());
    // Different pixel objects are what lets the copy be read after the source is destroyed below.
    EXPECT_NE(copy->getPixelImage(), a->getPixelImage());
    EXPECT_EQ(copy->getVoiManager(), &manager);
    EXPECT_EQ(copy->getPixelImage()->pixelValue(5, 2, 0), 5);
    a.reset();
    EXPECT_EQ(copy->getPixelImage()->pixelValue(6, 1, 0), 6) << "readable after the source is gone";
}
