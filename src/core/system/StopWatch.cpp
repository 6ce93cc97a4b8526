/*
 * Measures from the steady clock reading taken at construction; asking does not restart it.
 */
#include "core/system/StopWatch.h"

namespace util {

StopWatch::StopWatch() : m_start(std::chrono::steady_clock::now()) {}

double StopWatch::getElapsedMsec() const {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_start).count();
}

} // namespace util
