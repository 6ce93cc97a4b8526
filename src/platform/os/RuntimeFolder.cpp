#include "platform/os/RuntimeFolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <utility>

#include "platform/os/Files.h"
#include "platform/os/internal/NamedFile.h"

namespace platform {
namespace {

constexpr int kFolderOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The user cannot change for a running process: asked once.
uid_t runtimeFolderUser() {
    static const uid_t user = ::getuid();
    return user;
}

std::string runtimeFolderPath() {
    const char* base = std::getenv("XDG_RUNTIME_DIR");
    if (base == nullptr || *base == '\0') {
        return "/tmp/ky-" + std::to_string(runtimeFolderUser()) + "/";
    }
    std::string path = base;
    if (path.back() != '/') {
        path += '/';
    }
    return path + "ky/";
}

// Opens the runtime folder itself: made when missing, never through a link, ours and private
// (made private when it is ours and open to others). -1 with errno set otherwise.
int openRuntimeRoot(const std::string& path) {
    makeFolders(path, kPrivateFolderMode); // a failure shows in the open below
    // Without the closing '/', which would make the open follow a link in spite of O_NOFOLLOW.
    const std::string folder = path.substr(0, path.find_last_not_of('/') + 1);
    const int fd = ::open(folder.c_str(), kFolderOpenFlags);
    if (fd < 0) {
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_uid != runtimeFolderUser() ||
        ((st.st_mode & 077) != 0 && ::fchmod(fd, kPrivateFolderMode) != 0)) {
        ::close(fd);
        errno = EACCES;
        return -1;
    }
    return fd;
}

// Opens one folder below a held one, made 0700 when missing; not through a link.
int openBelow(int parent, const std::string& name) {
    ::mkdirat(parent, name.c_str(), kPrivateFolderMode); // the open reports what went wrong
    return ::openat(parent, name.c_str(), kFolderOpenFlags);
}

bool folderRemoved(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) != 0 || st.st_nlink == 0;
}

/// The folders this process holds, for the runtime path in force (tests change it between
/// cases; objects made under an earlier path keep their own folder alive).
class RuntimeFolders {
public:
    std::shared_ptr<const HeldDescriptor> folder(const std::string& relative, bool recheck) {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!holdRoot(recheck)) {
            return nullptr;
        }
        std::string key;
        std::shared_ptr<const HeldDescriptor> current = m_held[""];
        std::size_t start = 0;
        while (start < relative.size()) {
            const std::size_t slash = relative.find('/', start);
            const std::string name = relative.substr(start, slash - start);
            start = slash == std::string::npos ? relative.size() : slash + 1;
            if (name.empty()) {
                continue;
            }
            key += name + "/";
            auto& held = m_held[key];
            if (held && recheck && folderRemoved(held->fd())) {
                held.reset(); // made anew below
                forgetBelow(key);
                ++m_renewals;
            }
            if (!held) {
                const int fd = openBelow(current->fd(), name);
                if (fd < 0) {
                    m_held.erase(key);
                    return nullptr;
                }
                held = std::make_shared<HeldDescriptor>(fd, current->path() + name + "/");
            }
            current = held;
        }
        return current;
    }

    std::shared_ptr<const HeldDescriptor> gate() {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!holdRoot(false)) {
            return nullptr;
        }
        if (!m_gate) {
            const auto& root = m_held[""];
            const int fd = ::openat(root->fd(), ".gate", O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (fd < 0) {
                return nullptr;
            }
            m_gate = std::make_shared<HeldDescriptor>(fd, root->path() + ".gate");
        }
        return m_gate;
    }

    unsigned renewRemoved() {
        std::lock_guard<std::mutex> guard(m_lock);
        const auto root = m_held.find("");
        if (root != m_held.end() && folderRemoved(root->second->fd())) {
            holdRoot(true);
            return m_renewals;
        }
        for (auto at = m_held.begin(); at != m_held.end();) {
            if (!at->first.empty() && folderRemoved(at->second->fd())) {
                forgetBelow(at->first); // leaves at itself in place
                at = m_held.erase(at);
                ++m_renewals;
            } else {
                ++at;
            }
        }
        return m_renewals;
    }

private:
    // Drops the folders held below key ("wm/" holds "wm/win/"): they are opened anew under the
    // folder that replaces it. Called under m_lock.
    void forgetBelow(const std::string& key) {
        for (auto at = m_held.upper_bound(key); at != m_held.end() && at->first.rfind(key, 0) == 0;) {
            at = m_held.erase(at);
        }
    }

    // Opens the runtime folder when the path changed, when none is held yet, or (recheck) when
    // the held one was removed; the folders below a removed one go with it. Called under m_lock.
    bool holdRoot(bool recheck) {
        const std::string path = runtimeFolderPath();
        const auto root = m_held.find("");
        const bool removed =
            root != m_held.end() && m_path == path && recheck && folderRemoved(root->second->fd());
        if (root != m_held.end() && m_path == path && !removed) {
            return true;
        }
        m_renewals += removed ? 1 : 0;
        m_held.clear();
        m_gate.reset();
        m_path.clear();
        const int fd = openRuntimeRoot(path);
        if (fd < 0) {
            return false;
        }
        m_path = path;
        m_held[""] = std::make_shared<HeldDescriptor>(fd, path);
        return true;
    }

    std::mutex m_lock;
    std::string m_path;
    std::map<std::string, std::shared_ptr<const HeldDescriptor>> m_held;
    std::shared_ptr<const HeldDescriptor> m_gate;
    unsigned m_renewals = 0;
};

RuntimeFolders& runtimeFolders() {
    static RuntimeFolders folders;
    return folders;
}

std::mutex& gateThreads() {
    static std::mutex lock;
    return lock;
}

} // namespace

HeldDescriptor::~HeldDescriptor() {
    ::close(m_fd);
}

std::shared_ptr<const HeldDescriptor> heldRuntimeFolder(const std::string& relative, bool recheck) {
    return runtimeFolders().folder(relative, recheck);
}

unsigned renewRemovedRuntimeFolders() {
    return runtimeFolders().renewRemoved();
}

RuntimeGate::RuntimeGate() {
    gateThreads().lock();
    m_gate = runtimeFolders().gate();
    m_locked = m_gate && detail::flockRetry(m_gate->fd(), LOCK_EX) == 0;
}

RuntimeGate::~RuntimeGate() {
    if (m_locked) {
        detail::flockRetry(m_gate->fd(), LOCK_UN);
    }
    gateThreads().unlock();
}

} // namespace platform
