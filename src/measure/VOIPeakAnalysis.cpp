/*
 * Joins an owner thread that queues samples with a worker thread that drains them through the
 * listener. One mutex covers the queue and its two flags, and a condition variable wakes the
 * worker after a new sample, the end of input or a cancel. A pass runs begin, addSample,
 * finishInput; without finishInput the worker keeps waiting once the queue is empty. run gathers
 * into a result of its own, which done turns into the published PEAK.
 */
#include "measure/VOIPeakAnalysis.h"

#include <cmath>
#include <memory>

#include "records/study/ImageInfo.h"

namespace {

/// A dequeued sample with its image copy, deleted however its analysis ends.
struct SampleHolder {
    explicit SampleHolder(VOIPeakAnalysisSample* sample) : sample(sample) {}
    ~SampleHolder() {
        delete sample->image;
        delete sample;
    }
    SampleHolder(const SampleHolder&) = delete;
    SampleHolder& operator=(const SampleHolder&) = delete;
    VOIPeakAnalysisSample* sample;
};

} // namespace

VOIPeakAnalysisWorker::VOIPeakAnalysisWorker(VOIPeakAnalysisListener* owner)
    : m_owner(owner), m_worker(this) {}

VOIPeakAnalysisWorker::~VOIPeakAnalysisWorker() {
    if (m_worker.isRunning()) {
        cancel();
        // The wait has to come before the clearing: a running pass still reads m_images and takes
        // samples, and its done step uses this object.
        m_worker.wait(BkgndWorker::kInfinite);
    }
    clearSamples();
    clearImages();
}

ImageInfo* VOIPeakAnalysisWorker::cloneImage(const ImageInfo* image) {
    if (!image)
        return nullptr;
    ImageInfo* copy = image->clone(true);
    copy->copyPixelsFrom(*image, false, true);
    copy->setVoiManager(image->getVoiManager());
    return copy;
}

void VOIPeakAnalysisWorker::clearImages() {
    for (ImageInfo* image : m_images)
        delete image;
    m_images.clear();
}

bool VOIPeakAnalysisWorker::begin(const ImageInfoList& images) {
    if (m_worker.isRunning()) {
        cancel();
        m_worker.wait(BkgndWorker::kInfinite);
    }
    // Done only after the old pass has ended, since the worker reads m_images without the lock.
    clearImages();
    for (const ImageInfo* image : images)
        m_images.push_back(cloneImage(image));
    // Also drops an end of input signalled before this pass; left set, it would let the worker
    // complete at once on an empty queue.
    clearSamples();
    m_published.reset();
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        // Opened before the start: a pass that ends quickly closes it in done, and opening it
        // afterwards would accept samples with no worker left.
        m_accepting = true;
    }
    if (m_worker.start(0))
        return true;
    // Without a pass nothing would drain the queue: take no samples.
    const std::lock_guard<std::mutex> lock(m_lock);
    m_accepting = false;
    return false;
}

void VOIPeakAnalysisWorker::addSample(const VOIPeakAnalysisSample& sample) {
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        if (!m_accepting)
            return;
    }
    // The copy is made on the owner's thread, outside the lock the worker takes.
    auto* queued = new VOIPeakAnalysisSample{cloneImage(sample.image), sample.foot, sample.rect};
    {
        // The pass may have ended while the image was copied, so the flag is read again; a refused
        // sample stays in queued and is deleted below.
        const std::lock_guard<std::mutex> lock(m_lock);
        if (m_accepting) {
            m_samples.push_back(queued);
            queued = nullptr;
        }
    }
    if (queued) {
        delete queued->image;
        delete queued;
    }
    m_queueChanged.notify_all();
}

void VOIPeakAnalysisWorker::finishInput() {
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_inputComplete = true;
    }
    m_queueChanged.notify_all();
}

void VOIPeakAnalysisWorker::clearSamples() {
    std::deque<VOIPeakAnalysisSample*> taken;
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        taken.swap(m_samples);
        m_inputComplete = false;
    }
    for (VOIPeakAnalysisSample* sample : taken) {
        delete sample->image;
        delete sample;
    }
}

double VOIPeakAnalysisWorker::getPeak() const {
    return m_published.getPeak();
}

void VOIPeakAnalysisWorker::cancel() {
    {
        // Under the lock, so that a worker between its check and its wait cannot miss it.
        const std::lock_guard<std::mutex> lock(m_lock);
        m_worker.cancel();
    }
    m_queueChanged.notify_all();
}

bool VOIPeakAnalysisWorker::wait(int milliseconds) {
    return m_worker.wait(milliseconds);
}

bool VOIPeakAnalysisWorker::isRunning() const {
    return m_worker.isRunning();
}

VOIPeakAnalysisSample* VOIPeakAnalysisWorker::nextSample(bool& complete) {
    std::unique_lock<std::mutex> lock(m_lock);
    m_queueChanged.wait(lock,
                        [this] { return !m_samples.empty() || m_inputComplete || m_worker.isCancelled(); });
    complete = false;
    // Cancel is tested before the queue, so waiting samples are left for done to delete. complete
    // stays false, which tells run this null from the end of input.
    if (m_worker.isCancelled())
        return nullptr;
    // Closed input still hands out what is queued: with two samples left at finishInput, the third
    // call reports completion.
    if (m_samples.empty()) {
        complete = true;
        return nullptr;
    }
    VOIPeakAnalysisSample* sample = m_samples.front();
    m_samples.pop_front();
    return sample;
}

void VOIPeakAnalysisWorker::run(BkgndWorker::RunContext* context) {
    auto* result = new VOIPeakAnalysisResult;
    result->worker = &m_worker;
    // Handed over before the loop, so that done receives the result on every return path.
    context->result = result;
    while (!m_worker.isCancelled()) {
        bool complete = false;
        VOIPeakAnalysisSample* next = nextSample(complete);
        if (complete) {
            result->status = 1;
            return;
        }
        if (!next)
            return;
        const SampleHolder holder(next);
        if (!m_owner || !m_owner->analyzeSample(m_images, *next->image, next->foot, next->rect, *result)) {
            result->status = -1;
            return;
        }
    }
}

void VOIPeakAnalysisWorker::done(BkgndWorker::DoneContext* context) {
    std::unique_ptr<VOIPeakAnalysisResult> result(static_cast<VOIPeakAnalysisResult*>(context->result));
    {
        // Closed before the queue is cleared, otherwise a sample added in between would stay
        // behind with no worker to take it.
        const std::lock_guard<std::mutex> lock(m_lock);
        m_accepting = false;
    }
    clearImages();
    clearSamples();
    const int status = result ? result->status : 0;
    if (status == 1) {
        const double peak = result->getPeak();
        // A PEAK that no sample raised is still NaN and is published as 0, as is an infinity.
        m_published.setPeak(std::isfinite(peak) ? peak : 0);
    } else {
        m_published.reset();
    }
    if (m_owner)
        m_owner->onAnalysisFinished(status);
}
