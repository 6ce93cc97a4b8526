#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ipc/Window.h"

namespace platform::ipc::detail {

/// Folders of the window layer in the runtime folder ("wm/win/", "wm/proc/"), created 0700.
std::string windowFolder();
std::string endpointFolder();
/// The socket name of a process's endpoint in endpointFolder(), and its path.
std::string endpointName(pid_t pid);
std::string endpointPath(pid_t pid);

/// The registry of top-level windows: one small file per window in windowFolder(), named by
/// its handle, written whole and renamed into place so readers never see half an entry.
class Registry {
public:
    /// Reserves a fresh handle and writes the entry (handle, pid, start time and creation time
    /// are filled in; added, when given, gets the entry as written). 0 when nothing can be written.
    static WindowHandle add(WindowInfo info, WindowInfo* added = nullptr);
    static bool update(const WindowInfo& info);
    static void remove(WindowHandle handle);
    /// The entry of a live window; an entry of a dead process or an unreadable one is removed.
    static std::optional<WindowInfo> read(WindowHandle handle);
    /// Every live window, newest first; dead and unreadable entries are removed. known gives
    /// the entries this process holds in memory (none for others), which are then not read.
    static std::vector<WindowInfo>
    list(const std::function<std::optional<WindowInfo>(WindowHandle)>& known = {});

    /// Entry text and its parser, exposed for tests of damaged entries.
    static std::string format(const WindowInfo& info, unsigned long long startTime);
    static std::optional<WindowInfo> parse(const std::string& text, unsigned long long& startTime);
};

} // namespace platform::ipc::detail
