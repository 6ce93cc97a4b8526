/*
 * Passes hold, resume and redraw requests to a widget through a guarded pointer, so they do
 * nothing once the widget is deleted.
 */
#include "platform/ui/WidgetUpdateTarget.h"

namespace platform::ui {

bool WidgetUpdateTarget::holdUpdates() {
    if (!m_widget) {
        return false;
    }
    m_widget->setUpdatesEnabled(false);
    return true;
}

void WidgetUpdateTarget::resumeUpdates() {
    if (m_widget) {
        m_widget->setUpdatesEnabled(true);
    }
}

void WidgetUpdateTarget::invalidate(bool erase) {
    if (m_widget) {
        m_widget->update();
    }
}

} // namespace platform::ui
