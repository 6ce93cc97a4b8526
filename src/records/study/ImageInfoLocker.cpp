/*
 * Takes a record's timed mutex at most once per locker and notes it in m_locked, so unlock
 * releases only what was taken.
 */
#include "records/study/ImageInfoLocker.h"

#include <chrono>

#include "records/study/ImageInfo.h"

bool ImageInfoLocker::lock(bool wait) {
    if (!m_image)
        return false;
    if (m_locked)
        return true;
    // The int argument selects the time-out overload; passing wait would recurse.
    if (!wait)
        return lock(0);
    m_image->getMutex().lock();
    m_locked = true;
    return true;
}

bool ImageInfoLocker::lock(int timeoutMs) {
    if (!m_image)
        return false;
    if (!m_locked)
        m_locked = m_image->getMutex().try_lock_for(std::chrono::milliseconds(timeoutMs));
    return m_locked;
}

void ImageInfoLocker::unlock() {
    if (m_locked && m_image)
        m_image->getMutex().unlock();
    m_locked = false;
}
