/*
 * Sets the empty state of an analysis result and guards its PEAK with a mutex, so that threads can
 * raise and read it; NaN marks a PEAK or maximum not yet found.
 */
#include "measure/VOIAnalysisResult.h"

#include <cmath>
#include <limits>

namespace {

constexpr double kVOIAnalysisResultNaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

VOIAnalysisResult::VOIAnalysisResult() : maximum(kVOIAnalysisResultNaN), m_peak(kVOIAnalysisResultNaN) {}

void VOIAnalysisResult::reset() {
    const std::lock_guard<std::mutex> lock(m_lock);
    values = nullptr;
    count = 0;
    sum = 0;
    m_peak = kVOIAnalysisResultNaN;
    maximum = kVOIAnalysisResultNaN;
    planes = nullptr;
    suvDecided = suvType = suvApplied = 0;
    suvFactor = 0;
}

double VOIAnalysisResult::getPeak() const {
    const std::lock_guard<std::mutex> lock(m_lock);
    return m_peak;
}

void VOIAnalysisResult::setPeak(double peak) {
    const std::lock_guard<std::mutex> lock(m_lock);
    m_peak = peak;
}

void VOIAnalysisResult::raisePeak(double value) {
    const std::lock_guard<std::mutex> lock(m_lock);
    // NaN compares false with everything, so without the finite test no value could replace the
    // empty state.
    if (!std::isfinite(m_peak) || value > m_peak)
        m_peak = value;
}
