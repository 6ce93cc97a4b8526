/*
 * Builds and shows the notice that the viewer's own open window must be closed first. A named
 * mutex, held until the message box call has returned, keeps a second notice from appearing
 * meanwhile.
 */
#include "shell/ViewerBusyNotice.h"

#include <cstdio>

#include "core/desktop/WindowUtil.h"
#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "platform/base/MessageBox.h"
#include "platform/os/NamedMutex.h"

namespace {

constexpr const char* kNoticeMutex = "KY_MSGERR_DIALOG";
/// MB_TOPMOST and MB_SETFOREGROUND: the notice stays above the viewer's own window.
constexpr unsigned kMbTopMost = 0x40000;
constexpr unsigned kMbSetForeground = 0x10000;

} // namespace

std::string viewerBusyText(platform::ipc::WindowHandle viewer, const std::string& appTitle) {
    std::string dialogTitle = getOwnedWindowTitle(viewer, "");
    if (dialogTitle == appTitle)
        dialogTitle.clear();
    const std::string pattern = util::getMessage(msg::kCloseWindowDisplayingInterpretation);
    // Enough for a pattern with one %s: 40 bytes of pattern and a 10-byte title give 48 bytes of
    // text in a buffer of 66.
    std::string text(pattern.size() + dialogTitle.size() + 16, '\0');
    const int length = std::snprintf(text.data(), text.size(), pattern.c_str(), dialogTitle.c_str());
    // Cuts the spare bytes off; a negative length from a formatting error gives an empty text.
    text.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    return text;
}

void showViewerBusyMessage(platform::ipc::WindowHandle viewer, const std::string& appTitle) {
    bool existed = false;
    // A mutex that cannot be made shows the notice all the same.
    const auto shown = platform::NamedMutex::create(kNoticeMutex, existed);
    if (existed) {
        return;
    }
    platform::messageBox(viewerBusyText(viewer, appTitle), appTitle,
                         platform::kMbOk | kMbTopMost | kMbSetForeground);
}
