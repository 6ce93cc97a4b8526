#include "core/text/BlankSorting.h"

#include <atomic>

#include "core/settings/IniFile.h"

namespace util {
namespace {
std::atomic<bool> g_blankSorting{false};
}

void loadBlankSortingOption(const IniFile& settings) {
    g_blankSorting.store(settings.getBool("OPTION", "BLANKSORTING", false));
}

bool isBlankSorting() {
    return g_blankSorting.load();
}

} // namespace util
