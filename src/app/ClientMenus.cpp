/*
 * Picks the command table's study or series popup by resource id and position and has it built as
 * a menu; any other pair yields null.
 */
#include "app/ClientMenus.h"

#include "mainframe/CommandTable.h"
#include "platform/desktop/Menu.h"

namespace clientmenus {

std::shared_ptr<platform::desktop::Menu> loadPopup(int resourceId, int popup) {
    if (resourceId != kPopupMenuResource) {
        return nullptr;
    }
    switch (popup) {
    case kStudyListPopup:
        return commands::buildMenu(commands::studyPopup());
    case kSeriesListPopup:
        return commands::buildMenu(commands::seriesPopup());
    default:
        return nullptr;
    }
}

} // namespace clientmenus
