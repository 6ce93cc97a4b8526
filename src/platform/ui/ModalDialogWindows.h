#pragma once

#include <QObject>
#include <QPointer>
#include <map>
#include <memory>

#include "platform/ipc/Window.h"

class QWidget;

namespace platform::ui {

class WidgetWindow;

/// Watches the application's windows: while a modal dialog shows, it stands in the window
/// registry as a window owned by its parent's registered window, with its caption, and that
/// parent reads as disabled, as a Windows frame does under its modal dialog.
class ModalDialogWindows : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void shown(QWidget* dialog);
    void hidden(QWidget* dialog);

    struct Entry {
        std::unique_ptr<ipc::Window> window;
        QPointer<WidgetWindow> owner;
    };
    std::map<QWidget*, Entry> m_open;
};

} // namespace platform::ui
