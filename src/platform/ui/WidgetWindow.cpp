/*
 * Keeps a widget and its ipc window in step, in both directions. Widget events pass through the
 * event filter to syncState, which copies title and flags to the window; show requests arrive in
 * apply, which changes the widget and then syncs back. The object is a child of the widget and is
 * also stored in one of its properties, where of() finds it.
 */
#include "platform/ui/WidgetWindow.h"

#include <QEvent>
#include <QVariant>

#include "platform/ipc/WindowMessages.h"

namespace platform::ui {
namespace {

using namespace platform::ipc;

constexpr const char* kProperty = "kyWidgetWindow";

} // namespace

WidgetWindow::WidgetWindow(QWidget* widget, const std::string& className, ipc::WindowProc procedure,
                           ipc::WindowHandle owner)
    : QObject(widget), m_widget(widget) {
    ipc::Window::Options options;
    options.className = className;
    options.title = widget->windowTitle().toStdString();
    options.owner = owner;
    options.visible = widget->isVisible();
    options.enabled = widget->isEnabled();
    m_window = std::make_unique<ipc::Window>(options, std::move(procedure));
    m_window->setShowHandler([this](const ipc::ShowRequest& request) { apply(request); });
    // Stored as a QObject pointer, the type that of() must read back before it casts.
    widget->setProperty(kProperty, QVariant::fromValue(static_cast<QObject*>(this)));
    widget->installEventFilter(this);
}

WidgetWindow::~WidgetWindow() {
    if (m_widget) {
        m_widget->removeEventFilter(this);
        m_widget->setProperty(kProperty, QVariant());
    }
}

WidgetWindow* WidgetWindow::of(const QWidget* widget) {
    if (!widget) {
        return nullptr;
    }
    return dynamic_cast<WidgetWindow*>(widget->property(kProperty).value<QObject*>());
}

bool WidgetWindow::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::WindowTitleChange:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::EnabledChange:
    case QEvent::WindowStateChange:
        syncState();
        break;
    default:
        break;
    }
    // The base class answers false, so the widget still gets the event.
    return QObject::eventFilter(watched, event);
}

void WidgetWindow::syncState() {
    if (!m_widget || !m_window) {
        return;
    }
    m_window->setTitle(m_widget->windowTitle().toStdString());
    m_window->setVisible(m_widget->isVisible());
    m_window->setEnabled(m_widget->isEnabled() && m_blocked == 0);
    m_window->setMinimized(m_widget->isMinimized());
}

void WidgetWindow::setBlocked(bool blocked) {
    // Blocks are counted so that dialogs can nest: after two calls with true and one with false
    // the count is 1 and the window still reads as disabled. Each true needs its own false.
    m_blocked += blocked ? 1 : -1;
    syncState();
}

void WidgetWindow::apply(const ipc::ShowRequest& request) {
    if (!m_widget) {
        return;
    }
    switch (request.showCommand) {
    // No show command: the visible state stays, but the flags below still apply.
    case -1:
        break;
    case SW_HIDE:
        m_widget->hide();
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
        m_widget->showMinimized();
        break;
    case SW_SHOWMAXIMIZED:
        m_widget->showMaximized();
        break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
        m_widget->showNormal();
        break;
    default:
        m_widget->show();
        break;
    }
    // Checked after the command, so a minimise command combined with this flag ends in the normal
    // state.
    if (request.restoreIfMinimized && m_widget->isMinimized()) {
        m_widget->showNormal();
    }
    if (request.foreground || request.activateFrame) {
        m_widget->raise();
        m_widget->activateWindow();
    }
    if (request.redraw) {
        m_widget->update();
    }
    if (request.focus) {
        m_widget->setFocus();
    }
    syncState();
}

} // namespace platform::ui
