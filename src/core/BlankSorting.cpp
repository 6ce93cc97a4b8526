/*
 * Holds one process-wide flag, atomic so that threads can read it without a lock.
 */
#include "core/BlankSorting.h"

#include <atomic>

namespace util {
namespace {
std::atomic<bool> g_blankSorting{false};
}

void loadBlankSortingOption(bool blankSorting) { g_blankSorting.store(blankSorting); }

bool isBlankSorting() { return g_blankSorting.load(); }

}  // namespace util
