#pragma once

#include <chrono>
#include <cstdint>

/// Milliseconds of the monotonic clock as a 32-bit count that wraps, as the start-up's
/// elapsed-time lines and the boot-path record keep it.
inline std::uint32_t startupClock() {
    using namespace std::chrono;
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
