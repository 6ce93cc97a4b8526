#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "platform/ipc/Window.h"

namespace platform::ui {

/// Registers a top-level widget as a window other programs find by class and title: the title,
/// visible, enabled and minimised flags follow the widget, and show requests from other
/// programs (or this one) are applied to it. The registration ends with this object or the
/// widget.
class WidgetWindow : public QObject {
public:
    WidgetWindow(QWidget* widget, const std::string& className, ipc::WindowProc procedure,
                 ipc::WindowHandle owner = 0);
    ~WidgetWindow() override;

    ipc::Window& window() { return *m_window; }
    ipc::WindowHandle handle() const { return m_window ? m_window->handle() : 0; }
    QWidget* widget() const { return m_widget; }

    /// The registration of a widget, null when it has none.
    static WidgetWindow* of(const QWidget* widget);

    /// Marks the window as under a modal dialog: it then reads as disabled.
    void setBlocked(bool blocked);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void syncState();
    void apply(const ipc::ShowRequest& request);

    QPointer<QWidget> m_widget;
    std::unique_ptr<ipc::Window> m_window;
    int m_blocked = 0;
};

} // namespace platform::ui
