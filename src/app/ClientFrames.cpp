#include "app/ClientFrames.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#include "app/ClientMainFrame.h"
#include "app/DebugSettings.h"
#include "core/files/LogWriter.h"
#include "platform/ui/Application.h"
#include "shell/KyClientApp.h"

namespace {

/// How long the ordered end of a signal may take before the signal ends the client at once:
/// a logout waits no longer for a hung viewer or peer.
constexpr std::chrono::seconds kSignalEndBound{12};

/// From now on SIGTERM, SIGHUP and SIGINT close the main window as Exit does.
void catchEndSignals(KyClientApp& app) {
    platform::ui::Application* qt = platform::ui::Application::instance();
    if (qt == nullptr) {
        return;
    }
    const bool caught = qt->catchEndSignals(kSignalEndBound, [&app](int signal) {
        if (LogWriter* logger = app.getLogger()) {
            logger->writeFormat(LOG_MESSAGE, "Signal %d (%s): the client ends as by Exit.", signal,
                                strsignal(signal));
        }
        // After the window went, the end is under way already.
        if (ClientFrame* frame = app.getMainFrame()) {
            frame->endSession();
        }
    });
    if (!caught) {
        if (LogWriter* logger = app.getLogger()) {
            logger->writeFormat(LOG_ERROR,
                                "The end signals cannot be caught (%s): they end the client at once.",
                                std::strerror(errno));
        }
    }
}

} // namespace

void ClientFrames::settingsRead(KyClientApp& app) {
    DebugSettings::load(app.getIniFile(1)).apply();
}

std::unique_ptr<ClientFrame> ClientFrames::createFrame(KyClientApp& app) {
    auto frame = std::make_unique<ClientMainFrame>(app, DebugSettings::load(app.getIniFile(1)));
    catchEndSignals(app);
    return frame;
}
