/*
 * Answers colour queries from an installed service, or from a fixed table while none is installed.
 * The service pointer is loaded and stored atomically, so one thread can ask for a colour while
 * another installs a service.
 */
#include "platform/gfx/SystemColors.h"

#include <array>
#include <atomic>

namespace platform::gfx {
namespace {

// Indexed by the COLOR_ constants, so the order matters: entry 5, COLOR_WINDOW, is white. Entry 25
// has no constant.
constexpr std::array<ColorRef, kSystemColorCount> kClassic = {
    makeRgb(212, 208, 200), makeRgb(58, 110, 165),  makeRgb(10, 36, 106),   makeRgb(128, 128, 128),
    makeRgb(212, 208, 200), makeRgb(255, 255, 255), makeRgb(0, 0, 0),       makeRgb(0, 0, 0),
    makeRgb(0, 0, 0),       makeRgb(255, 255, 255), makeRgb(212, 208, 200), makeRgb(212, 208, 200),
    makeRgb(128, 128, 128), makeRgb(10, 36, 106),   makeRgb(255, 255, 255), makeRgb(212, 208, 200),
    makeRgb(128, 128, 128), makeRgb(128, 128, 128), makeRgb(0, 0, 0),       makeRgb(212, 208, 200),
    makeRgb(255, 255, 255), makeRgb(64, 64, 64),    makeRgb(212, 208, 200), makeRgb(0, 0, 0),
    makeRgb(255, 255, 225), makeRgb(181, 181, 181), makeRgb(0, 0, 128),     makeRgb(166, 202, 240),
    makeRgb(192, 192, 192), makeRgb(49, 106, 197),  makeRgb(212, 208, 200)};

std::shared_ptr<SystemColors>& installed() {
    static std::shared_ptr<SystemColors> s;
    return s;
}

} // namespace

ColorRef classicSysColor(int index) {
    return index >= 0 && index < kSystemColorCount ? kClassic[index] : 0;
}

ColorRef sysColor(int index) {
    // The local shared_ptr keeps the service alive through the call, even if another thread
    // replaces it meanwhile.
    auto service = std::atomic_load(&installed());
    return service ? service->color(index) : classicSysColor(index);
}

void setSystemColors(std::shared_ptr<SystemColors> colors) {
    std::atomic_store(&installed(), std::move(colors));
}

} // namespace platform::gfx
