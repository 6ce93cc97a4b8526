/*
 * Holds one process-wide flag in an atomic, so threads may read it while it is set.
 */
#include "core/text/BlankSorting.h"

#include <atomic>

namespace util {
namespace {
std::atomic<bool> g_blankSorting{false};
}

void setBlankSorting(bool followsDirection) {
    g_blankSorting.store(followsDirection);
}

bool isBlankSorting() {
    return g_blankSorting.load();
}

} // namespace util
