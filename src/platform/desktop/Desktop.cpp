/*
 * Keeps one process-wide instance of each desktop service and hands it out by reference or raw
 * pointer. The setters replace the instance under one mutex; null brings back a headless one,
 * except for the cursors, which are then absent. The accessors release the mutex before the caller
 * uses the service, so what they return is valid only while that back end stays installed or has
 * another owner. The same mutex guards the one window whose redrawing is held.
 */
#include "platform/desktop/Desktop.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace platform::desktop {
namespace {

class NoDisplay : public Display {
public:
    std::vector<gfx::RECT> monitors() const override { return {}; }
    int dpi() const override { return 96; }
};

class ProcessClipboard : public Clipboard {
public:
    bool clear() override {
        std::lock_guard<std::mutex> lock(m_lock);
        m_text.reset();
        return true;
    }
    bool setText(const std::string& text) override {
        std::lock_guard<std::mutex> lock(m_lock);
        m_text = text;
        return true;
    }
    std::optional<std::string> text() const override {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_text;
    }

private:
    mutable std::mutex m_lock;
    std::optional<std::string> m_text;
};

class HeadlessKeys : public KeyState {
public:
    bool shiftHeld() const override { return m_shift.load(); }
    bool ctrlHeld() const override { return m_ctrl.load(); }
    void set(bool shift, bool ctrl) {
        m_shift = shift;
        m_ctrl = ctrl;
    }

private:
    std::atomic<bool> m_shift{false};
    std::atomic<bool> m_ctrl{false};
};

std::mutex g_desktopLock;
// Held apart from g_keys, so setHeldKeys reaches the headless keys even while another back end is
// installed, and setKeyState(null) returns to them with their last flags. It must be defined
// before g_keys, which copies it.
const std::shared_ptr<HeadlessKeys> g_headlessKeys = std::make_shared<HeadlessKeys>();
std::shared_ptr<KeyState> g_keys = g_headlessKeys;
std::shared_ptr<Display> g_display = std::make_shared<NoDisplay>();
std::shared_ptr<Clipboard> g_clipboard = std::make_shared<ProcessClipboard>();
std::shared_ptr<Cursors> g_cursors;
// Not owned: the window must outlive its hold, because ending the hold calls resumeUpdates on it.
UpdateTarget* g_locked = nullptr;

} // namespace

Display& display() {
    std::lock_guard<std::mutex> lock(g_desktopLock);
    return *g_display;
}

void setDisplay(std::shared_ptr<Display> display) {
    std::lock_guard<std::mutex> lock(g_desktopLock);
    g_display = display ? std::move(display) : std::make_shared<NoDisplay>();
}

Clipboard& clipboard() {
    std::lock_guard<std::mutex> lock(g_desktopLock);
    return *g_clipboard;
}

void setClipboard(std::shared_ptr<Clipboard> clipboard) {
    std::lock_guard<std::mutex> lock(g_desktopLock);
    // Null installs a new, empty clipboard; text set on an earlier one is not carried over.
    g_clipboard = clipboard ? std::move(clipboard) : std::make_shared<ProcessClipboard>();
}

KeyState& keyState() {
    std::lock_guard<std::mutex> lock(g_desktopLock);
    return *g_keys;
}

void setKeyState(std::shared_ptr<KeyState> keys) {
    std::lock_guard<std::mutex> lock(g_desktopLock);
    g_keys = keys ? std::move(keys) : g_headlessKeys;
}

void setHeldKeys(bool shift, bool ctrl) {
    g_headlessKeys->set(shift, ctrl);
}

Cursors* cursors() {
    std::lock_guard<std::mutex> lock(g_desktopLock);
    return g_cursors.get();
}

void setCursors(std::shared_ptr<Cursors> cursors) {
    std::lock_guard<std::mutex> lock(g_desktopLock);
    g_cursors = std::move(cursors);
}

gfx::RECT virtualScreen() {
    const std::vector<gfx::RECT> all = display().monitors();
    if (all.empty()) {
        return {};
    }
    // Starts from the first monitor, not a zero box, which would pull the origin in: monitors from
    // 100 to 200 and 200 to 400 give left 100, not 0.
    gfx::RECT box = all.front();
    for (const gfx::RECT& m : all) {
        box.left = std::min(box.left, m.left);
        box.top = std::min(box.top, m.top);
        box.right = std::max(box.right, m.right);
        box.bottom = std::max(box.bottom, m.bottom);
    }
    return box;
}

// The window's holdUpdates and resumeUpdates run under g_desktopLock, which is not recursive, so
// they must not call the functions here that take it.
bool lockWindowUpdate(UpdateTarget* window) {
    std::lock_guard<std::mutex> lock(g_desktopLock);
    if (window == nullptr) {
        if (g_locked == nullptr) {
            return false;
        }
        g_locked->resumeUpdates();
        g_locked = nullptr;
        return true;
    }
    // A held window blocks every new hold, even one for itself, and a refused holdUpdates leaves
    // nothing recorded.
    if (g_locked != nullptr || !window->holdUpdates()) {
        return false;
    }
    g_locked = window;
    return true;
}

} // namespace platform::desktop
