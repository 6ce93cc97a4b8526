#include "support/XSession.h"

#include <unistd.h>

#include <sstream>

namespace kytest {

namespace {

bool displayFree(int number) {
    return ::access(("/tmp/.X11-unix/X" + std::to_string(number)).c_str(), F_OK) != 0 &&
           ::access(("/tmp/.X" + std::to_string(number) + "-lock").c_str(), F_OK) != 0;
}

bool answers(const std::vector<std::string>& argv) {
    return run(argv).exitCode == 0;
}

bool serverAnswers() {
    return answers({"xprop", "-root", "-len", "0", "WM_NAME"});
}

} // namespace

XSession::XSession() {
    int number = 90 + ::getpid() % 400;
    while (!displayFree(number)) {
        ++number;
    }
    m_display = ":" + std::to_string(number);
    m_env = std::make_unique<ScopedEnv>("DISPLAY", m_display);
    m_server = std::make_unique<ChildProcess>(
        std::vector<std::string>{"Xvfb", m_display, "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
    // The socket appears before the server takes clients; a window manager started in between
    // cannot open the display and ends.
    m_ready = waitUntil(serverAnswers, std::chrono::seconds(20)) &&
              waitUntil([this] { return windowManagerAnswers(); }, std::chrono::seconds(20)) &&
              managesNewWindows();
}

bool XSession::windowManagerAnswers() {
    // One that ended all the same is started again.
    if (!m_windowManager || m_windowManager->waitForExit(std::chrono::milliseconds(0))) {
        m_windowManager = std::make_unique<ChildProcess>(std::vector<std::string>{"openbox"});
    }
    return answers({"wmctrl", "-m"});
}

bool XSession::managesNewWindows() {
    // The window manager names itself before it is done starting: a window mapped in that gap is
    // never managed. A probe window that it lists shows it manages the test's windows.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int attempt = 0; std::chrono::steady_clock::now() < end; ++attempt) {
        const std::string title = "kytest probe " + std::to_string(attempt);
        ChildProcess probe({"xmessage", "-title", title, "probe"});
        if (waitUntil([&] { return !listed(title).empty(); }, std::chrono::seconds(3))) {
            probe.stop();
            return waitUntil([&] { return listed(title).empty(); });
        }
    }
    return false;
}

bool XSession::available() {
    for (const char* program : {"Xvfb", "openbox", "wmctrl", "xprop", "xmessage", "xwd", "xset"}) {
        if (!haveProgram(program)) {
            return false;
        }
    }
    return true;
}

std::string XSession::listed(const std::string& title) {
    std::istringstream lines(run({"wmctrl", "-l"}).out);
    for (std::string line; std::getline(lines, line);) {
        if (line.find(title) != std::string::npos) {
            return line;
        }
    }
    return {};
}

} // namespace kytest
