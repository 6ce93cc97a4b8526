#include "core/BlankSorting.h"

#include <atomic>

namespace util {

namespace {
std::atomic<bool> g_blankSorting{false};
}

bool isBlankSorting() {
    return g_blankSorting.load(std::memory_order_relaxed);
}

void setBlankSorting(bool on) {
    g_blankSorting.store(on, std::memory_order_relaxed);
}

} // namespace util
