/*
 * Collects the distinct windows to notify, the given main window first and then whatever the two
 * viewer class names find, and posts the message to each.
 */
#include "mainframe/ConnectionNotice.h"

#include <algorithm>
#include <string>
#include <vector>

#include "appbase/KyApp.h"
#include "platform/ipc/Messaging.h"

namespace {

constexpr int kLightEdition = 1;

} // namespace

int postConnectionNotice(const KyApp& app, platform::ipc::WindowHandle mainWindow, std::uint64_t mainWParam) {
    std::vector<platform::ipc::WindowHandle> windows;
    if (mainWindow != 0)
        windows.push_back(mainWindow);
    const std::string classic =
        app.getEdition() == kLightEdition ? "KyImageS_MainFrame" : "KyImage_MainFrame";
    // Both names can find the same window, or the main window itself; the std::find check keeps it
    // from being notified twice.
    for (const std::string& name : {classic, app.getImageWindowName()}) {
        const platform::ipc::WindowHandle viewer = platform::ipc::findWindow(name);
        if (viewer != 0 && std::find(windows.begin(), windows.end(), viewer) == windows.end())
            windows.push_back(viewer);
    }
    int posted = 0;
    // Failed posts don't count: with three windows and one failure the result is 2.
    for (const platform::ipc::WindowHandle window : windows)
        posted += platform::ipc::postMessage(window, kConnectionNoticeMessage,
                                             window == mainWindow ? mainWParam : 0, 0)
                      ? 1
                      : 0;
    return posted;
}
