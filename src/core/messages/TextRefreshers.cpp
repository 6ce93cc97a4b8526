#include "core/messages/TextRefreshers.h"

#include <array>

namespace util {
namespace {

// Filled by static initialisers of the joining modules and read on the start-up path of the
// user-interface thread only, so it carries no lock. A function-local static, because the
// joining initialisers may run before any static of this file.
std::array<TextRefreshFunction, static_cast<int>(TextRefresher::Count)>& refreshers() {
    static std::array<TextRefreshFunction, static_cast<int>(TextRefresher::Count)> table{};
    return table;
}

} // namespace

bool registerTextRefresher(TextRefresher module, TextRefreshFunction refresh) {
    const int slot = static_cast<int>(module);
    if (slot >= 0 && slot < static_cast<int>(TextRefresher::Count)) {
        refreshers()[static_cast<std::size_t>(slot)] = refresh;
    }
    return true;
}

TextRefreshFunction textRefresher(TextRefresher module) {
    const int slot = static_cast<int>(module);
    return slot >= 0 && slot < static_cast<int>(TextRefresher::Count)
               ? refreshers()[static_cast<std::size_t>(slot)]
               : nullptr;
}

void refreshStaticTexts() {
    for (TextRefreshFunction refresh : refreshers()) {
        if (refresh != nullptr) {
            refresh();
        }
    }
}

} // namespace util
