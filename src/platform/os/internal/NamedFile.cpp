#include "platform/os/internal/NamedFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <mutex>
#include <vector>

namespace platform::detail {
namespace {

bool isPlain(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.';
}

// True when name in folder still names the file open as fd (nobody replaced or removed it
// meanwhile).
bool namedFileSameFile(int fd, const HeldDescriptor& folder, const std::string& name) {
    struct stat a {
    }, b{};
    return ::fstat(fd, &a) == 0 && ::fstatat(folder.fd(), name.c_str(), &b, AT_SYMLINK_NOFOLLOW) == 0 &&
           a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Gives to a new, empty file the size and bytes of from.
bool copyNamedFileBytes(int from, int to) {
    struct stat st {};
    if (::fstat(from, &st) != 0 || ::ftruncate(to, st.st_size) != 0) {
        return false;
    }
    char buffer[4096];
    for (off_t at = 0; at < st.st_size;) {
        const ssize_t n = ::pread(from, buffer, sizeof buffer, at);
        if (n <= 0 || ::pwrite(to, buffer, static_cast<std::size_t>(n), at) != n) {
            return false;
        }
        at += n;
    }
    return true;
}

} // namespace

int flockRetry(int fd, int op) {
    int rc;
    do {
        rc = ::flock(fd, op);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

std::string escapeObjectName(const std::string& name) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (isPlain(c) && !(i == 0 && c == '.')) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out.empty() ? std::string("%") : out;
}

std::shared_ptr<const HeldDescriptor> objectFolder(const std::string& kind, bool recheck) {
    return heldRuntimeFolder(kind, recheck);
}

int openObject(const std::string& kind, const std::string& name, int flags, unsigned mode,
               std::shared_ptr<const HeldDescriptor>& folder) {
    for (const bool recheck : {false, true}) {
        folder = objectFolder(kind, recheck);
        if (!folder) {
            return -1;
        }
        const int fd = ::openat(folder->fd(), name.c_str(), flags, mode);
        if (fd >= 0 || errno != ENOENT || (flags & O_CREAT) == 0) {
            return fd;
        }
    }
    return -1;
}

NamedFile::~NamedFile() {
    release();
}

NamedFile::NamedFile(NamedFile&& other) noexcept
    : m_fd(other.m_fd), m_folder(std::move(other.m_folder)), m_kind(std::move(other.m_kind)),
      m_name(std::move(other.m_name)) {
    other.m_fd = -1;
}

NamedFile& NamedFile::operator=(NamedFile&& other) noexcept {
    if (this != &other) {
        release();
        m_fd = other.m_fd;
        m_folder = std::move(other.m_folder);
        m_kind = std::move(other.m_kind);
        m_name = std::move(other.m_name);
        other.m_fd = -1;
    }
    return *this;
}

NamedFile NamedFile::open(const std::string& kind, const std::string& name, Mode mode, bool& existed,
                          void (*fresh)(int fd, void* context), void* context) {
    existed = false;
    NamedFile file;
    const std::string fileName = escapeObjectName(name);
    RuntimeGate gate;
    const int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | (mode == Mode::CreateOrOpen ? O_CREAT : 0);
    std::shared_ptr<const HeldDescriptor> folder;
    const int fd = openObject(kind, fileName, flags, 0600, folder);
    if (fd < 0) {
        return file;
    }
    // Holders keep shared locks, so an exclusive probe succeeds only when nobody holds the object.
    const bool unheld = flockRetry(fd, LOCK_EX | LOCK_NB) == 0;
    if (unheld && mode == Mode::OpenExisting) {
        // Left behind by holders that died: it does not exist any more.
        ::unlinkat(folder->fd(), fileName.c_str(), 0);
        ::close(fd);
        errno = ENOENT;
        return file;
    }
    if (unheld && fresh != nullptr) {
        fresh(fd, context);
    }
    if (flockRetry(fd, LOCK_SH) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return file;
    }
    existed = !unheld;
    file.m_fd = fd;
    file.m_folder = std::move(folder);
    file.m_kind = kind;
    file.m_name = fileName;
    return file;
}

bool NamedFile::republish(bool copyBytes) {
    // The folder first: a removed runtime folder is made anew, and with it the gate below.
    std::shared_ptr<const HeldDescriptor> folder = objectFolder(m_kind, true);
    if (!folder) {
        return false;
    }
    RuntimeGate gate;
    if (m_fd < 0 || namedFileSameFile(m_fd, *m_folder, m_name)) {
        return false;
    }
    const int fd = ::openat(folder->fd(), m_name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return false;
    }
    if (flockRetry(fd, LOCK_EX | LOCK_NB) == 0 && copyBytes && !copyNamedFileBytes(m_fd, fd)) {
        ::unlinkat(folder->fd(), m_name.c_str(), 0);
        ::close(fd);
        return false;
    }
    if (flockRetry(fd, LOCK_SH) != 0) {
        ::close(fd);
        return false;
    }
    ::close(m_fd);
    m_fd = fd;
    m_folder = std::move(folder);
    return true;
}

namespace {

std::mutex g_republishLock;
std::vector<Republishable*>& republishables() {
    static auto* objects = new std::vector<Republishable*>();
    return *objects;
}

} // namespace

void addRepublishable(Republishable* object) {
    std::lock_guard<std::mutex> guard(g_republishLock);
    republishables().push_back(object);
}

void removeRepublishable(Republishable* object) {
    std::lock_guard<std::mutex> guard(g_republishLock);
    std::erase(republishables(), object);
}

void NamedFile::release() {
    if (m_fd < 0) {
        return;
    }
    {
        RuntimeGate gate;
        if (flockRetry(m_fd, LOCK_EX | LOCK_NB) == 0 && namedFileSameFile(m_fd, *m_folder, m_name)) {
            ::unlinkat(m_folder->fd(), m_name.c_str(), 0);
        }
        ::close(m_fd);
    }
    m_fd = -1;
    m_folder.reset();
    m_name.clear();
}

} // namespace platform::detail

namespace platform {

void republishNamedObjects() {
    // Held while each object republishes, so that none is released meanwhile.
    std::lock_guard<std::mutex> guard(detail::g_republishLock);
    for (detail::Republishable* object : detail::republishables()) {
        object->republish();
    }
}

} // namespace platform
