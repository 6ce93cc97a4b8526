#pragma once

#include <chrono>
#include <functional>
#include <memory>

class QApplication;

namespace platform::ui {

/// The program's QApplication with the Qt back ends of the layer's services installed for its
/// lifetime: monitors, clipboard, cursors, message boxes, system colours, the memory Dc and the
/// picture decoder. It also serves the calling thread's window-message queue from Qt's event
/// loop, nested loops (modal dialogs) included, and ties modal dialogs to the window registry.
class Application {
public:
    /// Makes the QApplication (argc and argv must outlive it). One per process.
    Application(int& argc, char** argv);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    /// Runs Qt's loop until MessageLoop::quit or QApplication::quit; the quit code. The first
    /// time Qt waits for events the program's starter learns that it is idle for input.
    int exec();

    /// Serves the window-message queue once now (and re-arms the timer wake-up).
    void servePending();

    /// Catches SIGTERM, SIGHUP and SIGINT (endsignals::install): the first of them calls
    /// onSignal with its number from Qt's loop, a nested one (a modal dialog's) too; a second
    /// one, or an end slower than the bound, ends the process at once. False when they cannot
    /// be caught (they then end the program as before).
    bool catchEndSignals(std::chrono::seconds bound, std::function<void(int signal)> onSignal);

    /// The running instance, null when none.
    static Application* instance();

    QApplication& qt();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

/// Installs the Qt back ends of the desktop services, the memory Dc factory and the picture
/// decoder; a QGuiApplication must exist. Application does this itself.
void installQtServices();
/// Restores the headless services.
void removeQtServices();

} // namespace platform::ui
