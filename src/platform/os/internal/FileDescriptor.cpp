#include "platform/os/internal/FileDescriptor.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace platform::internal {
namespace {

constexpr std::size_t kUniquePart = 6; // the XXXXXX that mkostemp replaces

// The folder (with its "/", or empty) and the start of the temporary names of a target. The
// name keeps the target's name for people who find a leftover, cut so that it stays within the
// file-name limit.
std::pair<std::string, std::string> tempNaming(const std::string& target) {
    const size_t slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    return {folder, "." + name.substr(0, 200) + ".~"};
}

// A lock on the whole file; write for the writer, read for a look whether anyone holds it.
bool lockWhole(int fd, short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

bool sameFile(int fd, const std::string& path) {
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

bool isLeftoverName(const char* entry, const std::string& prefix) {
    if (std::strncmp(entry, prefix.c_str(), prefix.size()) != 0 ||
        std::strlen(entry) != prefix.size() + kUniquePart) {
        return false;
    }
    for (const char* c = entry + prefix.size(); *c != '\0'; ++c) {
        if (!std::isalnum(static_cast<unsigned char>(*c))) {
            return false;
        }
    }
    return true;
}

// Removes the file when it is a regular file that no writer holds locked.
void removeIfUnheld(const std::string& path) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || !lockWhole(fd.get(), F_RDLCK)) {
        return;
    }
    if (sameFile(fd.get(), path)) {
        ::unlink(path.c_str());
    }
}

// Sweeps the temporary files of the same target that writers killed mid-way left behind.
void removeLeftovers(const std::string& folder, const std::string& prefix, const std::string& own) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) {
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string path = folder + entry->d_name;
        if (path != own && isLeftoverName(entry->d_name, prefix)) {
            removeIfUnheld(path);
        }
    }
    ::closedir(dir);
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

TempFile::TempFile(const std::string& target) {
    const auto [folder, prefix] = tempNaming(target);
    // Between its creation and its lock, another writer's sweep may take the new file for a
    // leftover; then the name no longer leads to it, and a fresh one is made.
    for (int attempt = 0; attempt < 5; ++attempt) {
        path = folder + prefix + std::string(kUniquePart, 'X');
        fd.reset(::mkostemp(path.data(), O_CLOEXEC));
        if (!fd.valid()) {
            error = lastError();
            path.clear();
            return;
        }
        if (!lockWhole(fd.get(), F_WRLCK)) {
            if (errno == EAGAIN || errno == EACCES) {
                continue; // a sweep holds it and removes it
            }
            return; // a file system without locks: nothing tells a leftover, so none is swept
        }
        if (sameFile(fd.get(), path)) {
            removeLeftovers(folder, prefix, path);
            return;
        }
    }
    error = std::make_error_code(std::errc::device_or_resource_busy);
    fd.reset();
    path.clear();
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
