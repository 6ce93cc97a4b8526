#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>

#include "core/geometry/dPoint.h"
#include "image/RegionUtil.h"
#include "measure/BkgndWorker.h"
#include "measure/VOIAnalysisResult.h"
#include "records/study/ImageInfoList.h"

class ImageInfo;

/// The owner of a PEAK pass: it analyses one sample on the worker thread and hears when the
/// pass has ended (also on the worker thread).
class VOIPeakAnalysisListener {
public:
    /// Raises the run result's PEAK to the highest value found in the sample (the VOI's circle
    /// on one plane, rect in that plane's pixels, foot the plane's point nearest the centre);
    /// false ends the pass as failed. Long work polls result.isCancelled().
    virtual bool analyzeSample(const ImageInfoList& images, const ImageInfo& sampleImage, const dPoint& foot,
                               const RegionUtil::Box& rect, VOIPeakAnalysisResult& result) = 0;
    virtual void onAnalysisFinished(int status) = 0;

protected:
    virtual ~VOIPeakAnalysisListener() = default;
};

/// One queued sample: a private copy of its plane's image, the foot point and the rectangle.
struct VOIPeakAnalysisSample {
    ImageInfo* image = nullptr;
    dPoint foot;
    RegionUtil::Box rect;
};

/// The PEAK search of a volume of interest on a worker thread. The owner begins a pass with
/// the VOI's images, queues one sample per cut plane while the worker already analyses the
/// first ones, and closes the input; the worker publishes the highest value when every sample
/// is done (0 when none was a number), or NaN when the pass failed or was cancelled. The worker
/// reads only private copies of the images, made on the owner's thread.
class VOIPeakAnalysisWorker : private BkgndWorker::IListener {
public:
    explicit VOIPeakAnalysisWorker(VOIPeakAnalysisListener* owner);
    ~VOIPeakAnalysisWorker() override;
    VOIPeakAnalysisWorker(const VOIPeakAnalysisWorker&) = delete;
    VOIPeakAnalysisWorker& operator=(const VOIPeakAnalysisWorker&) = delete;

    /// Cancels and waits for a running pass, copies the images, empties the queue, resets the
    /// published result and starts a pass; false when no thread could start.
    bool begin(const ImageInfoList& images);
    /// Queues a copy of the sample; refused while no pass is open for input.
    void addSample(const VOIPeakAnalysisSample& sample);
    /// The owner has queued its last sample.
    void finishInput();
    /// Deletes every queued sample and opens the input flag again.
    void clearSamples();
    /// The published PEAK.
    double getPeak() const;
    /// Asks the pass to stop without waiting.
    void cancel();
    /// Waits for the pass to end; true when it did within the time (BkgndWorker::kInfinite).
    bool wait(int milliseconds);
    bool isRunning() const;

    /// A private copy of the record with its own pixels and the source's VOI manager; null for
    /// null. The caller owns it.
    static ImageInfo* cloneImage(const ImageInfo* image);

private:
    void run(BkgndWorker::RunContext* context) override;
    void done(BkgndWorker::DoneContext* context) override;
    /// The next sample, waiting while the queue is empty and the input open; null when the
    /// input is complete (complete set) or the pass is cancelled.
    VOIPeakAnalysisSample* nextSample(bool& complete);
    void clearImages();

    VOIPeakAnalysisListener* m_owner;
    ImageInfoList m_images{true};
    std::deque<VOIPeakAnalysisSample*> m_samples;
    bool m_inputComplete = false;
    bool m_accepting = false; ///< a pass is open for samples
    VOIAnalysisResult m_published;
    mutable std::mutex m_lock;
    std::condition_variable m_queueChanged;
    BkgndWorker m_worker; ///< last, so that it is destroyed (and joined) first
};

/// The owner's side of the PEAK search.
class VOIPeakAnalysis {
public:
    explicit VOIPeakAnalysis(VOIPeakAnalysisListener* listener) : m_worker(listener) {}
    virtual ~VOIPeakAnalysis() = default;

    bool begin(const ImageInfoList& images) { return m_worker.begin(images); }
    void addSample(const ImageInfo& image, const dPoint& foot, const RegionUtil::Box& rect) {
        m_worker.addSample({const_cast<ImageInfo*>(&image), foot, rect});
    }
    void finishInput() { m_worker.finishInput(); }
    VOIPeakAnalysisWorker& worker() { return m_worker; }
    const VOIPeakAnalysisWorker& worker() const { return m_worker; }

private:
    VOIPeakAnalysisWorker m_worker;
};
