// The requesting browser as a window of another program on a real X server: Xvfb with openbox
// as the window manager, xmessage as the browser; wmctrl and xprop check what happened.

#include <gtest/gtest.h>

#include "mainframe/MainFrame.h"
#include "shell/KyClientApp.h"
#include "support/PeerSkip.h"
#include "support/TestSupport.h"
#include "support/XSession.h"

namespace {

using kytest::XSession;

// Checks how MainFrame::closeRequestIE() treats a window owned by another process. Each pass
// writes the wanted action and a window title to KyLocal.ini, starts a fresh application and
// frame, opens xmessage and waits until the window is listed before giving the command. After the
// close action the title must vanish from the list; after the hide action the window must stay
// listed and carry the hidden state.
std::string listed(const std::string& title) {
    return XSession::listed(title);
}

} // namespace

TEST(ForeignBrowser, IsClosedOrMinimisedThroughTheWindowManager) {
    if (!XSession::available()) {
        KY_SKIP_WITHOUT_PEER("Xvfb, openbox, wmctrl, xprop, xmessage or xwd is not installed");
    }
    kytest::TempDir dir;
    kytest::ScopedEnv home("KY_HOME", dir.path());
    kytest::ScopedEnv data("XDG_DATA_HOME", dir.path());
    kytest::RuntimeDir runtime;
    XSession session;
    ASSERT_TRUE(session.ready());

    for (const char* action : {"close", "hide"}) {
        SCOPED_TRACE(action);
        // IE_TITLE holds "Request page" while the window is called "The Request page", so a part
        // of the title has to be enough for a match.
        kytest::writeFile(dir.path() + "/KyLocal.ini",
                          std::string("[RECV_REQUEST]\nIE_CLOSE=") + action + "\nIE_TITLE=Request page\n");
        KyClientApp app;
        ASSERT_TRUE(app.KyApp::InitInstance());
        MainFrame frame(app);
        frame.setInitialized(true);
        kytest::ChildProcess browser({"xmessage", "-title", "The Request page", "hello"});
        ASSERT_TRUE(
            kytest::waitUntil([] { return !listed("The Request page").empty(); }, std::chrono::seconds(20)));
        // The ID is the text before the first space of the listed line; xprop below asks for the
        // state by this ID.
        const std::string id = listed("The Request page").substr(0, listed("The Request page").find(' '));

        frame.closeRequestIE();

        if (std::string(action) == "close") {
            EXPECT_TRUE(kytest::waitUntil([] { return listed("The Request page").empty(); }));
        } else {
            EXPECT_TRUE(kytest::waitUntil([&] {
                return kytest::run({"xprop", "-id", id, "_NET_WM_STATE"}).out.find("_NET_WM_STATE_HIDDEN") !=
                       std::string::npos;
            }));
            EXPECT_FALSE(listed("The Request page").empty()) << "minimised, not closed";
        }
    }
}
