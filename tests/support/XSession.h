#pragma once

// A real X server for a test: Xvfb on a display of its own, managed by openbox, named in
// DISPLAY for the test and the programs it starts; stopped on destruction.

#include <memory>
#include <string>

#include "support/TestSupport.h"

namespace kytest {

class XSession {
public:
    XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    /// True once the server and the window manager answer.
    bool ready() const { return m_ready; }
    const std::string& display() const { return m_display; }
    /// True when Xvfb, openbox, wmctrl, xprop, xmessage, xwd and xset are installed.
    static bool available();
    /// The wmctrl line of the first managed window whose title holds the text; empty when none.
    static std::string listed(const std::string& title);

private:
    bool windowManagerAnswers();
    static bool managesNewWindows();

    std::string m_display;
    std::unique_ptr<ScopedEnv> m_env;
    std::unique_ptr<ChildProcess> m_server;
    std::unique_ptr<ChildProcess> m_windowManager;
    bool m_ready = false;
};

} // namespace kytest
