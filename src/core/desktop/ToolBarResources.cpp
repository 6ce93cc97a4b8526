#include "core/desktop/ToolBarResources.h"

#include <map>
#include <mutex>

namespace {

std::mutex g_lock;
std::map<int, ToolBarResource>& table() {
    static std::map<int, ToolBarResource> t;
    return t;
}

} // namespace

void registerToolBarResource(int id, ToolBarResource toolbar) {
    std::lock_guard<std::mutex> lock(g_lock);
    table()[id] = std::move(toolbar);
}

bool findToolBarResource(int id, ToolBarResource& toolbar) {
    std::lock_guard<std::mutex> lock(g_lock);
    const auto it = table().find(id);
    if (it == table().end()) {
        return false;
    }
    toolbar = it->second;
    return true;
}
