#pragma once

#include <mutex>

class ImageInfo;

/// Scoped lock on one image record; the lock is taken by lock() and released at the latest
/// when the locker goes.
class ImageInfoLocker {
public:
    explicit ImageInfoLocker(ImageInfo* image) : m_image(image) {}
    virtual ~ImageInfoLocker() { unlock(); }
    ImageInfoLocker(const ImageInfoLocker&) = delete;
    ImageInfoLocker& operator=(const ImageInfoLocker&) = delete;

    /// With wait, waits without limit; otherwise tries once. False without a record.
    bool lock(bool wait);
    /// Waits up to the time-out in milliseconds.
    bool lock(int timeoutMs);
    void unlock();

private:
    ImageInfo* m_image;
    bool m_locked = false;
};
