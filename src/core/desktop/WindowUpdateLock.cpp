/*
 * Ties the desktop's update lock to an object's lifetime; only an object whose lock succeeded
 * lifts it, and it does so before invalidating the window.
 */
#include "core/desktop/WindowUpdateLock.h"

WindowUpdateLock::~WindowUpdateLock() {
    if (m_locked) {
        unlock();
    }
}

bool WindowUpdateLock::lock() {
    if (m_window == nullptr || m_locked) {
        return false;
    }
    m_locked = platform::desktop::lockWindowUpdate(m_window);
    return m_locked;
}

void WindowUpdateLock::unlock() {
    if (m_window == nullptr || !m_locked) {
        return;
    }
    platform::desktop::lockWindowUpdate(nullptr);
    m_window->invalidate(true);
    m_locked = false;
}
