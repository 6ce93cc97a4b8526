/*
 * Runs a local file on POSIX calls and turns their failures into exceptions through fail(), which
 * reads errno. The two modes keep their state in different places: a file opened for reading has
 * its length and position in this object and reads by offset, while a created file leaves both to
 * the kernel, shared by its reads and writes.
 */
#include "core/streams/ZubFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

ZubLocalFile::ZubLocalFile(const std::string& path, Mode mode) : m_mode(mode), m_pathLength(path.size()) {
    if (m_pathLength <= kShortPath) {
        // No terminating zero is stored; path() relies on m_pathLength, so a path of exactly 160
        // bytes still fits.
        std::memcpy(m_shortPath, path.data(), m_pathLength);
    } else {
        m_longPath = path;
    }
    // A file read is opened without waiting, so that a FIFO or a device named from outside never
    // blocks the reader, and is refused unless it is a regular file.
    int flags = mode == Mode::Read ? (O_RDONLY | O_NONBLOCK) : (O_RDWR | O_CREAT | O_TRUNC);
    m_fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
    if (m_fd < 0) {
        fail("open");
    }
    struct stat status {};
    if (mode == Mode::Read && (::fstat(m_fd, &status) != 0 || !S_ISREG(status.st_mode))) {
        ::close(m_fd);
        // The destructor does not run when a constructor throws, so the descriptor has to be
        // closed here.
        m_fd = -1;
        throw ZubFileException("open " + this->path() + ": not a regular file");
    }
    // In Create mode fstat was skipped and this stores 0; getLength() then asks the system
    // instead.
    m_length = static_cast<std::uint64_t>(status.st_size);
}

ZubLocalFile::~ZubLocalFile() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

std::string ZubLocalFile::path() const {
    return m_pathLength <= kShortPath ? std::string(m_shortPath, m_pathLength) : m_longPath;
}

void ZubLocalFile::fail(const char* what) const {
    const int error = errno; // the path's copy may allocate, and so change it
    throw ZubFileException(std::string(what) + " " + path() + ": " + std::strerror(error));
}

std::size_t ZubLocalFile::readOnce(void* buffer, std::size_t count) {
    while (true) {
        const ssize_t n = reading() ? ::pread(m_fd, buffer, count, static_cast<off_t>(m_position))
                                    : ::read(m_fd, buffer, count);
        // pread leaves the kernel's offset alone, so m_position is advanced by hand; ::read moves
        // the kernel's offset itself.
        if (n >= 0) {
            if (reading()) {
                m_position += static_cast<std::uint64_t>(n);
            }
            return static_cast<std::size_t>(n);
        }
        if (errno != EINTR) {
            fail("read");
        }
    }
}

std::size_t ZubLocalFile::read(void* buffer, std::size_t count) {
    auto* p = static_cast<char*>(buffer);
    std::size_t total = 0;
    while (total < count) {
        std::size_t n = readOnce(p + total, count - total);
        if (n == 0) {
            break;
        }
        total += n;
    }
    return total;
}

void ZubLocalFile::write(const void* buffer, std::size_t count) {
    const auto* p = static_cast<const char*>(buffer);
    while (count > 0) {
        ssize_t n = ::write(m_fd, p, count);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail("write");
        }
        // The system may take only part: if 4 of 10 bytes were accepted, the next round writes the
        // other 6.
        p += n;
        count -= static_cast<std::size_t>(n);
    }
}

std::uint64_t ZubLocalFile::getLength() {
    if (reading()) {
        return m_length;
    }
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) {
        fail("stat");
    }
    return static_cast<std::uint64_t>(st.st_size);
}

std::uint64_t ZubLocalFile::getPosition() {
    // Moving by 0 from the current position only reports it.
    return reading() ? m_position : seek(0, 1);
}

std::uint64_t ZubLocalFile::seek(std::int64_t offset, int origin) {
    static const int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (origin < 0 || origin > 2) {
        // No system call has failed here, so errno is set for fail() to have a reason to print.
        errno = EINVAL;
        fail("seek");
    }
    if (reading()) {
        // The next read names its offset: nothing to ask the system.
        const std::uint64_t base[] = {0, m_position, m_length};
        // With length 100 and position 40, offset -10 from the end gives 90, while -50 from the
        // position gives -10 and is refused with the position unchanged. A target past the end is
        // accepted.
        const auto target = static_cast<std::int64_t>(base[origin]) + offset;
        if (target < 0) {
            errno = EINVAL;
            fail("seek");
        }
        m_position = static_cast<std::uint64_t>(target);
        return m_position;
    }
    off_t pos = ::lseek(m_fd, offset, whence[origin]);
    if (pos < 0) {
        fail("seek");
    }
    return static_cast<std::uint64_t>(pos);
}

void ZubLocalFile::sync() {
    if (::fsync(m_fd) != 0) {
        fail("sync");
    }
}

void ZubLocalFile::close() {
    if (m_fd < 0) {
        return;
    }
    int fd = m_fd;
    // Cleared before the close, so that the destructor does not close the same number again if
    // this one fails.
    m_fd = -1;
    if (::close(fd) != 0) {
        fail("close");
    }
}
