/*
 * Replaces a file by way of a temporary one, which commit() closes and renames over the target.
 * The constructor creates it and settles its rights; write, writeAt and truncate reach it through
 * descriptor(), which throws once m_temp is null. Their failures go through fail(), which drops
 * the temporary file before throwing, so a writer that has failed accepts nothing more.
 */
#include "platform/os/SafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <limits>

#include "platform/os/RegularFile.h"
#include "platform/os/internal/FileDescriptor.h"

namespace platform {
namespace {

using internal::lastError;

// A link is saved through: the file it names is replaced, the link stays.
std::string resolveLink(const std::string& native) {
    struct stat st {};
    if (::lstat(native.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (::realpath(native.c_str(), resolved) != nullptr) {
            return resolved;
        }
    }
    // A missing file, a plain one and a link that realpath cannot resolve keep the path as given.
    return native;
}

} // namespace

FileError::FileError(std::error_code error, const std::string& operation, const std::string& path)
    : std::runtime_error(operation + " " + path + ": " + error.message()), m_error(error), m_path(path) {}

SafeFileWriter::SafeFileWriter(std::string path, unsigned mode, SaveFlush flush)
    : m_path(std::move(path)), m_flush(flush) {
    // The link is followed first, so that the temporary file lies beside the real file: a rename
    // cannot cross file systems.
    const std::string target = resolveLink(nativePath(m_path));
    m_temp = std::make_unique<internal::TempFile>(target);
    if (!m_temp->fd.valid()) {
        const std::error_code ec = m_temp->error;
        m_temp.reset();
        throw FileError(ec, "cannot create a temporary file for", m_path);
    }
    struct stat st {};
    // A target with 0640 stays 0640 whatever mode says; fchmod sets the bits exactly, without the
    // umask.
    const mode_t keep = ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : static_cast<mode_t>(mode);
    if (::fchmod(m_temp->fd.get(), keep) != 0) {
        fail(lastError(), "cannot set the permissions of");
    }
}

SafeFileWriter::~SafeFileWriter() = default; // an unfinished temporary file removes itself

void SafeFileWriter::fail(std::error_code error, const std::string& operation) {
    discard();
    throw FileError(error, operation, m_path);
}

int SafeFileWriter::descriptor() const {
    if (!m_temp) {
        throw FileError(std::make_error_code(std::errc::bad_file_descriptor), "cannot write to", m_path);
    }
    return m_temp->fd.get();
}

void SafeFileWriter::write(const void* data, std::size_t count) {
    if (std::error_code ec = internal::writeAll(descriptor(), data, count)) {
        fail(ec, "cannot write");
    }
}

void SafeFileWriter::writeAt(std::uint64_t offset, const void* data, std::size_t count) {
    const int fd = descriptor();
    const auto* bytes = static_cast<const char*>(data);
    // pwrite may take fewer bytes than asked: 4 of 10 leaves 6 to write, 4 further on. It does not
    // move the file position, so a later write() still appends.
    while (count > 0) {
        const ssize_t done = ::pwrite(fd, bytes, count, static_cast<off_t>(offset));
        if (done < 0 && errno == EINTR) {
            continue;
        }
        if (done <= 0) {
            fail(done < 0 ? lastError() : std::make_error_code(std::errc::no_space_on_device),
                 "cannot write");
        }
        bytes += done;
        offset += static_cast<std::uint64_t>(done);
        count -= static_cast<std::size_t>(done);
    }
}

void SafeFileWriter::truncate(std::uint64_t size) {
    const int fd = descriptor();
    const auto end = static_cast<off_t>(size);
    // ftruncate leaves the file position alone: after 100 bytes and truncate(40), the next write
    // would land at 100 without the seek, with zeros from 40 to 99.
    if (::ftruncate(fd, end) != 0 || ::lseek(fd, end, SEEK_SET) != end) {
        fail(lastError(), "cannot truncate");
    }
}

void SafeFileWriter::commit() {
    if (!m_temp) {
        throw FileError(std::make_error_code(std::errc::bad_file_descriptor), "cannot save", m_path);
    }
    // Closed before the rename, so that a write error reported only now still finds the old file
    // in place.
    const std::error_code closed = m_flush == SaveFlush::ToDisk ? internal::syncAndClose(m_temp->fd)
                                                                : internal::checkedClose(m_temp->fd);
    if (closed) {
        fail(closed, "cannot flush");
    }
    const std::string target = resolveLink(nativePath(m_path));
    if (::rename(m_temp->path.c_str(), target.c_str()) != 0) {
        fail(lastError(), "cannot replace");
    }
    // The rename has used up the temporary name, so the TempFile must not remove anything under
    // it.
    m_temp->path.clear();
    m_temp.reset();
    if (m_flush == SaveFlush::ToDisk) {
        internal::syncFolderOf(target);
    }
}

void SafeFileWriter::discard() {
    m_temp.reset();
}

void saveFile(const std::string& path, std::string_view bytes, unsigned mode, SaveFlush flush) {
    SafeFileWriter writer(path, mode, flush);
    writer.write(bytes);
    writer.commit();
}

std::string loadFile(const std::string& path) {
    internal::FileDescriptor fd(::open(nativePath(path).c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) {
        throw FileError(lastError(), "cannot open", path);
    }
    // The limit is the largest possible, so the size is not bounded here as it is in
    // loadRegularFile.
    return readToEnd(fd.get(), std::numeric_limits<std::uint64_t>::max(), path);
}

} // namespace platform
