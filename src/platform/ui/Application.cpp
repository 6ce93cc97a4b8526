#include "platform/ui/Application.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <clocale>
#include <optional>
#include <utility>

#include "platform/ipc/MessageLoop.h"
#include "platform/os/EndSignals.h"
#include "platform/os/Process.h"
#include "platform/ui/FontConfiguration.h"
#include "platform/ui/ModalDialogWindows.h"

namespace platform::ui {
namespace {

Application* g_instance = nullptr;

} // namespace

struct Application::Impl {
    std::unique_ptr<QApplication> app;
    std::unique_ptr<QSocketNotifier> wake;
    std::unique_ptr<QSocketNotifier> endSignal;
    QTimer timerWake;
    bool idleAnnounced = false;
    std::unique_ptr<ModalDialogWindows> dialogs;
    /// A quit taken while Qt's loop did not run yet: Qt drops an exit() before exec(), so
    /// exec() ends with it at once.
    std::optional<int> quitBeforeExec;
    bool inExec = false;

    // One pass over the queue. A due timer does not make the wake descriptor readable, so a
    // single-shot QTimer is armed for the next one after every pass; a quit requested from a
    // window procedure ends Qt's loops with its code.
    void serve() {
        ipc::MessageLoop::processPending();
        if (auto code = ipc::MessageLoop::takeQuit()) {
            if (!inExec) {
                quitBeforeExec = code;
            }
            QCoreApplication::exit(*code);
        }
        const int ms = ipc::MessageLoop::msToNextTimer();
        if (ms >= 0) {
            timerWake.start(ms);
        } else {
            timerWake.stop();
        }
    }
};

Application::Application(int& argc, char** argv) : m_impl(std::make_unique<Impl>()) {
    m_impl->app = std::make_unique<QApplication>(argc, argv);
    // QApplication sets the process locale from the environment; numbers written to settings,
    // annotation files and XML must keep their decimal point (Qt's own advice).
    std::setlocale(LC_NUMERIC, "C");
    g_instance = this;
    installQtServices();
    m_impl->wake = std::make_unique<QSocketNotifier>(ipc::MessageLoop::wakeFd(), QSocketNotifier::Read);
    QObject::connect(m_impl->wake.get(), &QSocketNotifier::activated, [this] { m_impl->serve(); });
    m_impl->timerWake.setSingleShot(true);
    QObject::connect(&m_impl->timerWake, &QTimer::timeout, [this] { m_impl->serve(); });
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, [this] {
        if (!m_impl->idleAnnounced) {
            m_impl->idleAnnounced = true;
            announceInputIdle();
        }
    });
    m_impl->dialogs = std::make_unique<ModalDialogWindows>();
    m_impl->app->installEventFilter(m_impl->dialogs.get());
}

Application::~Application() {
    m_impl->dialogs.reset();
    m_impl->endSignal.reset();
    m_impl->wake.reset();
    removeQtServices();
    g_instance = nullptr;
    releaseFontConfiguration();
}

int Application::exec() {
    m_impl->serve();
    if (auto code = std::exchange(m_impl->quitBeforeExec, std::nullopt)) {
        return *code;
    }
    m_impl->inExec = true;
    const int code = QApplication::exec();
    m_impl->inExec = false;
    return code;
}

void Application::servePending() {
    m_impl->serve();
}

bool Application::catchEndSignals(std::chrono::seconds bound, std::function<void(int signal)> onSignal) {
    if (!endsignals::install(bound)) {
        return false;
    }
    m_impl->endSignal = std::make_unique<QSocketNotifier>(endsignals::readFd(), QSocketNotifier::Read);
    QObject::connect(m_impl->endSignal.get(), &QSocketNotifier::activated, [handler = std::move(onSignal)] {
        if (const int signal = endsignals::take()) {
            handler(signal);
        }
    });
    return true;
}

Application* Application::instance() {
    return g_instance;
}

QApplication& Application::qt() {
    return *m_impl->app;
}

} // namespace platform::ui
