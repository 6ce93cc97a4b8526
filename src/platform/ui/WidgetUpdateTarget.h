#pragma once

#include <QPointer>
#include <QWidget>

#include "platform/desktop/Desktop.h"

namespace platform::ui {

/// A widget as a window whose redrawing can be held back (LockWindowUpdate).
class WidgetUpdateTarget : public desktop::UpdateTarget {
public:
    explicit WidgetUpdateTarget(QWidget* widget) : m_widget(widget) {}

    bool holdUpdates() override;
    void resumeUpdates() override;
    void invalidate(bool erase) override;

private:
    QPointer<QWidget> m_widget;
};

} // namespace platform::ui
