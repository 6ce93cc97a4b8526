#pragma once

#include <atomic>
#include <functional>

/// What a DICOM service user of a transfer is handed by the work that drives it: where it
/// reports how far it got, and the flag that tells it to stop. The service user knows nothing
/// else of its driver.
struct ServiceProgress {
    /// Told on the worker after each step: position of total done. Empty reports nothing.
    std::function<void(int position, int total)> report;
    /// Set by the driver (from any thread) to stop at the next step; null never stops.
    const std::atomic<bool>* cancel = nullptr;

    /// Reports the step; false, without a report, once the driver asked to stop.
    bool step(int position, int total) const {
        if (cancel != nullptr && *cancel)
            return false;
        if (report)
            report(position, total);
        return true;
    }
};
