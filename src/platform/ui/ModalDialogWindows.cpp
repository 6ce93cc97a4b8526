/*
 * Mirrors modal dialogs in the window registry by filtering Show, Hide and Destroy events. A first
 * Show creates a registered window and blocks the owner; Hide or Destroy undoes both. The map of
 * open dialogs ties the two together, and the filter has to be installed where it sees the
 * dialogs' events.
 */
#include "platform/ui/ModalDialogWindows.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include "platform/ui/WidgetWindow.h"

namespace platform::ui {
namespace {

// The class name Windows itself gives to dialog boxes.
constexpr const char* kDialogClass = "#32770";

// The registered window the dialog belongs to: its parent's top level, else the first
// registered visible top-level widget.
WidgetWindow* ownerOf(QWidget* dialog) {
    for (QWidget* w = dialog->parentWidget(); w; w = w->parentWidget()) {
        if (auto* ww = WidgetWindow::of(w->window())) {
            return ww;
        }
    }
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w != dialog && w->isVisible()) {
            if (auto* ww = WidgetWindow::of(w)) {
                return ww;
            }
        }
    }
    return nullptr;
}

} // namespace

bool ModalDialogWindows::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide || event->type() == QEvent::Destroy) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->isWindow()) {
            // The look into the map keeps a repeated Show from registering the dialog twice.
            if (event->type() == QEvent::Show && widget->isModal() && !m_open.count(widget)) {
                shown(widget);
            } else if (event->type() != QEvent::Show && m_open.count(widget)) {
                hidden(widget);
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

void ModalDialogWindows::shown(QWidget* dialog) {
    WidgetWindow* owner = ownerOf(dialog);
    Entry entry;
    ipc::Window::Options options;
    options.className = kDialogClass;
    options.title = dialog->windowTitle().toStdString();
    options.owner = owner ? owner->handle() : 0;
    entry.window =
        std::make_unique<ipc::Window>(options, [](const ipc::Message&) -> std::int64_t { return 0; });
    if (owner) {
        entry.owner = owner;
        owner->setBlocked(true);
    }
    m_open[dialog] = std::move(entry);
}

void ModalDialogWindows::hidden(QWidget* dialog) {
    // The caller has made sure the entry exists.
    auto it = m_open.find(dialog);
    // The QPointer is null once the owner is destroyed.
    if (it->second.owner) {
        it->second.owner->setBlocked(false);
    }
    m_open.erase(it);
}

} // namespace platform::ui
