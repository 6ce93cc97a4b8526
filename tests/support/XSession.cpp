#include "support/XSession.h"

#include <unistd.h>

#include <sstream>

namespace kytest {

namespace {

bool displayFree(int number) {
    return ::access(("/tmp/.X11-unix/X" + std::to_string(number)).c_str(), F_OK) != 0 &&
           ::access(("/tmp/.X" + std::to_string(number) + "-lock").c_str(), F_OK) != 0;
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
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
    m_ready = waitUntil([&] { return ::access(socket.c_str(), F_OK) == 0; }, std::chrono::seconds(20));
    if (m_ready) {
        m_windowManager = std::make_unique<ChildProcess>(std::vector<std::string>{"openbox"});
        m_ready = waitUntil([] { return run({"wmctrl", "-m"}).exitCode == 0; }, std::chrono::seconds(20));
    }
}

bool XSession::available() {
    for (const char* program : {"Xvfb", "openbox", "wmctrl", "xprop", "xmessage", "xwd"}) {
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
