#include "platform/os/internal/NamedFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>

#include "platform/os/ProgramFolder.h"

namespace platform::detail {
namespace {

bool isPlain(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.';
}

int flockRetry(int fd, int op) {
    int rc;
    do {
        rc = ::flock(fd, op);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

// True when path still names the file open as fd (nobody replaced or removed it meanwhile).
bool namedFileSameFile(int fd, const std::string& path) {
    struct stat a {
    }, b{};
    return ::fstat(fd, &a) == 0 && ::stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

} // namespace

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

std::string objectFolder(const std::string& kind) {
    return runtimeSubfolder(kind);
}

GateLock::GateLock() {
    const std::string folder = runtimeSubfolder("");
    if (folder.empty()) {
        return;
    }
    m_fd = ::open((folder + ".gate").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd >= 0) {
        flockRetry(m_fd, LOCK_EX);
    }
}

GateLock::~GateLock() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

NamedFile::~NamedFile() {
    release();
}

NamedFile::NamedFile(NamedFile&& other) noexcept : m_fd(other.m_fd), m_path(std::move(other.m_path)) {
    other.m_fd = -1;
}

NamedFile& NamedFile::operator=(NamedFile&& other) noexcept {
    if (this != &other) {
        release();
        m_fd = other.m_fd;
        m_path = std::move(other.m_path);
        other.m_fd = -1;
    }
    return *this;
}

NamedFile NamedFile::open(const std::string& kind, const std::string& name, Mode mode, bool& existed,
                          void (*fresh)(int fd, void* context), void* context) {
    existed = false;
    NamedFile file;
    const std::string folder = objectFolder(kind);
    if (folder.empty()) {
        return file;
    }
    const std::string path = folder + escapeObjectName(name);
    GateLock gate;
    const int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | (mode == Mode::CreateOrOpen ? O_CREAT : 0);
    const int fd = ::open(path.c_str(), flags, 0600);
    if (fd < 0) {
        return file;
    }
    // Holders keep shared locks, so an exclusive probe succeeds only when nobody holds the object.
    const bool unheld = flockRetry(fd, LOCK_EX | LOCK_NB) == 0;
    if (unheld && mode == Mode::OpenExisting) {
        // Left behind by holders that died: it does not exist any more.
        ::unlink(path.c_str());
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
    file.m_path = path;
    return file;
}

void NamedFile::release() {
    if (m_fd < 0) {
        return;
    }
    {
        GateLock gate;
        if (flockRetry(m_fd, LOCK_EX | LOCK_NB) == 0 && namedFileSameFile(m_fd, m_path)) {
            ::unlink(m_path.c_str());
        }
        ::close(m_fd);
    }
    m_fd = -1;
    m_path.clear();
}

} // namespace platform::detail
