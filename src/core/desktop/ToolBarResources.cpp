/*
 * Keeps a process-wide table of toolbars by id behind one mutex; registering an id again replaces
 * its toolbar, and a lookup copies the entry out under the lock, leaving the caller's own
 * untouched when none exists.
 */
#include "core/desktop/ToolBarResources.h"

#include <map>
#include <mutex>

namespace {

std::mutex g_toolBarLock;
std::map<int, ToolBarResource>& toolBarTable() {
    static std::map<int, ToolBarResource> t;
    return t;
}

} // namespace

void registerToolBarResource(int id, ToolBarResource toolbar) {
    std::lock_guard<std::mutex> lock(g_toolBarLock);
    toolBarTable()[id] = std::move(toolbar);
}

bool findToolBarResource(int id, ToolBarResource& toolbar) {
    std::lock_guard<std::mutex> lock(g_toolBarLock);
    const auto it = toolBarTable().find(id);
    if (it == toolBarTable().end()) {
        return false;
    }
    toolbar = it->second;
    return true;
}
