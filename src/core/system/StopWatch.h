#pragma once

#include <chrono>

namespace util {

/// Measures elapsed time for duration log lines; runs from construction, on a clock that never
/// jumps with the wall clock.
class StopWatch {
public:
    StopWatch();
    /// Milliseconds since construction.
    double getElapsedMsec() const;

private:
    std::chrono::steady_clock::time_point m_start;
};

} // namespace util
