// The peer of the start-up benchmark: a plain Qt Widgets program that shows nothing. Its hidden
// QWidget is registered as a window under the benchmark's class and answers the close request
// 0x408 with 100, then ends. It uses none of the client's own layer beyond the window registry
// and its queue, which any program answering the request needs.

#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>

#include "platform/ipc/MessageLoop.h"
#include "platform/ipc/Window.h"
#include "platform/ipc/WindowMessages.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    platform::ipc::Window::Options options;
    options.className = "KyHelloPeer_MainFrame";
    options.visible = false;
    platform::ipc::Window registration(options, [](const platform::ipc::Message& m) {
        if (m.message != platform::ipc::WM_USER + 8)
            return std::int64_t{0};
        QMetaObject::invokeMethod(qApp, &QApplication::quit, Qt::QueuedConnection);
        return std::int64_t{100};
    });
    QSocketNotifier wake(platform::ipc::MessageLoop::wakeFd(), QSocketNotifier::Read);
    QObject::connect(&wake, &QSocketNotifier::activated,
                     [] { platform::ipc::MessageLoop::processPending(); });
    platform::ipc::MessageLoop::processPending();
    return app.exec();
}
