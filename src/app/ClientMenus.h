#pragma once

#include <memory>

namespace platform::desktop {
class Menu;
}

/// The pop-up menus of menu resource 131 that the panes open: 0 the study list's, 1 the series
/// list's. Each call makes a fresh copy, which the caller may clean and extend.
namespace clientmenus {

constexpr int kPopupMenuResource = 131;
constexpr int kStudyListPopup = 0;
constexpr int kSeriesListPopup = 1;

/// The popup at the position of resource 131; null for a resource or position without one.
std::shared_ptr<platform::desktop::Menu> loadPopup(int resourceId, int popup);

} // namespace clientmenus
