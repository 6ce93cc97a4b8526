/*
 * Keeps a process-wide table from id to .bmp bytes behind one mutex; it holds only spans, so
 * registered bytes must outlive every lookup, and registering an id again replaces its entry.
 */
#include "core/desktop/BitmapResources.h"

#include <map>
#include <mutex>

namespace {

std::mutex g_lock;
std::map<int, std::span<const std::uint8_t>>& table() {
    static std::map<int, std::span<const std::uint8_t>> t;
    return t;
}

} // namespace

void registerBitmapResource(int id, std::span<const std::uint8_t> bmpFile) {
    std::lock_guard<std::mutex> lock(g_lock);
    table()[id] = bmpFile;
}

std::span<const std::uint8_t> findBitmapResource(int id) {
    std::lock_guard<std::mutex> lock(g_lock);
    auto it = table().find(id);
    return it == table().end() ? std::span<const std::uint8_t>() : it->second;
}
