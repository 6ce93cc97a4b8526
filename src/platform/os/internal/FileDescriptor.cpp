#include "platform/os/internal/FileDescriptor.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace platform::internal {
namespace {

// The temporary name keeps the target's name for people who find a leftover, cut so that it
// stays within the file-name limit.
std::string tempTemplate(const std::string& target) {
    const size_t slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    return folder + "." + name.substr(0, 200) + ".~XXXXXX";
}

} // namespace

std::error_code lastError() {
    return {errno, std::generic_category()};
}

void FileDescriptor::reset(int fd) {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
    m_fd = fd;
}

int FileDescriptor::release() {
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

std::error_code writeAll(int fd, const void* data, std::size_t count) {
    const char* p = static_cast<const char*>(data);
    while (count > 0) {
        const ssize_t done = ::write(fd, p, count);
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return lastError();
        }
        p += done;
        count -= static_cast<size_t>(done);
    }
    return {};
}

std::error_code syncAndClose(FileDescriptor& fd) {
    if (::fsync(fd.get()) != 0) {
        std::error_code ec = lastError();
        fd.reset();
        return ec;
    }
    return checkedClose(fd);
}

std::error_code checkedClose(FileDescriptor& fd) {
    // A close that fails may have lost data that only now reached the file system.
    return ::close(fd.release()) == 0 ? std::error_code() : lastError();
}

TempFile::TempFile(const std::string& target) : path(tempTemplate(target)) {
    fd.reset(::mkostemp(path.data(), O_CLOEXEC));
    if (!fd.valid()) {
        error = lastError();
        path.clear();
    }
}

TempFile::~TempFile() {
    fd.reset();
    if (!path.empty()) {
        ::unlink(path.c_str());
    }
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

void syncFolderOf(const std::string& path) {
    FileDescriptor dir(::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid()) {
        ::fsync(dir.get());
    }
}

} // namespace platform::internal
