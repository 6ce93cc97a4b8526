// The peer of the start-up benchmark: a plain Qt Widgets hello world whose hidden main window,
// registered through the Qt layer, answers the close request 0x408 with 100 and then ends.

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>

#include "platform/ipc/WindowMessages.h"
#include "platform/ui/Application.h"
#include "platform/ui/WidgetWindow.h"

int main(int argc, char** argv) {
    // The Qt layer's application serves the registered window's messages from Qt's loop.
    platform::ui::Application app(argc, argv);
    QMainWindow window;
    window.setCentralWidget(new QLabel(QStringLiteral("Hello")));
    platform::ui::WidgetWindow registration(&window, "KyHelloPeer_MainFrame",
                                            [](const platform::ipc::Message& m) {
                                                if (m.message == platform::ipc::WM_USER + 8) {
                                                    QTimer::singleShot(0, [] { QApplication::quit(); });
                                                    return std::int64_t{100};
                                                }
                                                return std::int64_t{0};
                                            });
    return app.exec();
}
