/*
 * Holds elements in an unnamed file and maps the whole of it while at least one lock is held. The
 * descriptor stays open between locks, so contents survive an unlock, but resize starts over with
 * a new file. Public methods take the mutex, which is not recursive; the helpers ending in Locked
 * expect it to be held already. For that reason assign calls the public methods without holding
 * it.
 */
#include "core/system/MapBuffer.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "core/system/SystemHelpers.h"

namespace util {

namespace {

/// An unnamed read-write file of 0600 in the map-buffer folder (the system's temporary folder
/// when none is set); a memfd when the folder's file system cannot make unnamed files.
int openAnonymousFile() {
    std::string folder = getMapBufferFolder();
    if (folder.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        folder = tmp && *tmp ? tmp : "/tmp";
    }
    // O_TMPFILE takes a folder rather than a file name, and O_CLOEXEC keeps the descriptor out of
    // programs started later.
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        fd = ::memfd_create("kypixels", MFD_CLOEXEC);
    }
    return fd;
}

} // namespace

template <typename T> MapBuffer<T>::MapBuffer(std::size_t count) {
    if (count > 0) {
        resize(count);
    }
}

template <typename T> MapBuffer<T>::~MapBuffer() {
    std::lock_guard guard(m_lock);
    closeLocked();
}

template <typename T> void MapBuffer<T>::closeLocked() {
    // Unmapping needs the length that was mapped, so m_count must still hold the old count here;
    // resize zeroes it only afterwards.
    if (m_view != nullptr) {
        ::munmap(m_view, m_count * sizeof(T));
        m_view = nullptr;
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

template <typename T> void MapBuffer<T>::mapLocked() {
    // Nested locks share the view that is already there.
    if (m_view != nullptr || m_fd < 0 || m_count == 0) {
        return;
    }
    // MAP_SHARED carries writes into the file, where the next mapping finds them; a private
    // mapping would lose them at unlock. If mapping fails the lock still counts, so callers must
    // check getData for null.
    void* view = ::mmap(nullptr, m_count * sizeof(T), PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, 0);
    m_view = view == MAP_FAILED ? nullptr : view;
}

template <typename T> void MapBuffer<T>::lock() {
    std::lock_guard guard(m_lock);
    ++m_lockCount;
    mapLocked();
}

template <typename T> void MapBuffer<T>::unlock() {
    std::lock_guard guard(m_lock);
    // A surplus unlock is absorbed by setting the count back to 0, so the next lock starts from 1
    // again.
    if (--m_lockCount <= 0) {
        m_lockCount = 0;
        if (m_view != nullptr) {
            ::munmap(m_view, m_count * sizeof(T));
            m_view = nullptr;
        }
    }
}

template <typename T> std::size_t MapBuffer<T>::getCount() const {
    std::lock_guard guard(m_lock);
    return m_count * sizeof(T);
}

template <typename T> void MapBuffer<T>::resize(std::size_t count) {
    std::lock_guard guard(m_lock);
    closeLocked();
    m_count = 0;
    // Keeps the byte size within a signed 64-bit file offset and stops the multiplication from
    // wrapping.
    if (count == 0 || count > static_cast<std::size_t>(INT64_MAX) / sizeof(T)) {
        return;
    }
    m_fd = openAnonymousFile();
    // Extending the empty file makes its bytes read as zero, so new elements start at 0. On
    // failure the count stays 0.
    if (m_fd < 0 || ::ftruncate(m_fd, static_cast<off_t>(count * sizeof(T))) != 0) {
        closeLocked();
        return;
    }
    m_count = count;
    // A holder of a lock gets the new storage mapped at once, but pointers it fetched before the
    // resize are no longer valid.
    if (m_lockCount > 0) {
        mapLocked();
    }
}

template <typename T> void MapBuffer<T>::assign(const IBufferObject& other) {
    if (&other == this) {
        return;
    }
    // Locking is not const, yet a file-backed source has no reachable elements until it is locked.
    // The matching unlock below restores its count.
    auto& source = const_cast<IBufferObject&>(other);
    source.lock();
    const std::size_t bytes = source.getCount();
    // Only whole elements are kept: 7 bytes in a buffer of short give 3 elements, and the copy
    // below is limited to 6 bytes.
    resize(bytes / sizeof(T));
    lock();
    if (getData() != nullptr && source.getData() != nullptr) {
        std::memcpy(getData(), source.getData(), std::min(bytes, getCount()));
    }
    unlock();
    source.unlock();
}

template <typename T> void MapBuffer<T>::attach(IBufferObject& other) {
    assign(other);
}

template <typename T> void* MapBuffer<T>::getData() const {
    std::lock_guard guard(m_lock);
    return m_view;
}

template class MapBuffer<unsigned char>;
template class MapBuffer<short>;
template class MapBuffer<unsigned short>;

} // namespace util
