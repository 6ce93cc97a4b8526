#pragma once

#include "platform/desktop/Desktop.h"

/// Holds back the redrawing of a window while the object is locked; unlocking (or destroying
/// a locked object) lets it redraw and repaints it whole.
class WindowUpdateLock {
public:
    explicit WindowUpdateLock(platform::desktop::UpdateTarget* window) : m_window(window) {}
    ~WindowUpdateLock();
    WindowUpdateLock(const WindowUpdateLock&) = delete;
    WindowUpdateLock& operator=(const WindowUpdateLock&) = delete;

    /// False without a window, when already locked, or when another window is held.
    bool lock();
    void unlock();
    bool isLocked() const { return m_locked; }

private:
    platform::desktop::UpdateTarget* m_window;
    bool m_locked = false;
};
