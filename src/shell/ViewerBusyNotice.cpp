#include "shell/ViewerBusyNotice.h"

#include <cstdio>

#include "core/desktop/WindowUtil.h"
#include "core/messages/Messages.h"
#include "platform/base/MessageBox.h"
#include "platform/os/NamedMutex.h"

namespace {

constexpr const char* kNoticeMutex = "KY_MSGERR_DIALOG";
constexpr unsigned kBusyMessage = 1301;

} // namespace

void showViewerBusyMessage(platform::ipc::WindowHandle viewer) {
    bool existed = false;
    const auto shown = platform::NamedMutex::create(kNoticeMutex, existed);
    if (existed) {
        return;
    }
    const std::string dialogTitle = getOwnedWindowTitle(viewer, "");
    const std::string pattern = util::getMessage(kBusyMessage);
    std::string text(pattern.size() + dialogTitle.size() + 16, '\0');
    const int length = std::snprintf(text.data(), text.size(), pattern.c_str(), dialogTitle.c_str());
    text.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    platform::messageBox(text, {}, platform::kMbOk | platform::kMbIconWarning);
}
