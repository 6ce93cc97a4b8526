#pragma once

#include <mutex>
#include <vector>

#include "core/geometry/dPoint.h"
#include "measure/BkgndWorker.h"
#include "measure/MeasureROI.h"

/// What one analysis of a spherical volume of interest gathers plane by plane: the voxel
/// count, sum and largest value with its position, whether SUV applied, and, when the caller
/// gives the vectors, the voxel values and one record per cut plane. Its PEAK is guarded by a
/// lock, since a PEAK pass raises it on the worker thread while the owner may read it.
class VOIAnalysisResult {
public:
    VOIAnalysisResult();
    virtual ~VOIAnalysisResult() = default;
    VOIAnalysisResult(const VOIAnalysisResult&) = delete;
    VOIAnalysisResult& operator=(const VOIAnalysisResult&) = delete;

    /// Back to the start: no vectors, counts 0, PEAK and maximum NaN, SUV fields 0. The
    /// maximum position stays.
    void reset();
    double getPeak() const;
    void setPeak(double peak);
    /// The PEAK raised to value when it is larger or not yet a number.
    void raisePeak(double value);

    std::vector<double>* values = nullptr;
    unsigned count = 0;
    double sum = 0;
    double maximum;
    dPoint maximumPosition;
    int suvDecided = 0;
    int suvType = 0;
    int suvApplied = 0;
    double suvFactor = 0;
    std::vector<MeasureROI::PlaneRecord>* planes = nullptr;

private:
    mutable std::mutex m_lock;
    double m_peak;
};

/// The result of one PEAK pass; status 0 while running or cancelled, 1 completed, -1 failed.
class VOIPeakAnalysisResult : public VOIAnalysisResult {
public:
    /// The pass was asked to stop: long work ends early.
    bool isCancelled() const { return worker && worker->isCancelled() != 0; }

    int status = 0;
    const BkgndWorker* worker = nullptr;
};
