#include "platform/os/internal/NamedFile.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <map>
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

struct NamedFile::Holding {
    int fd = -1;
    std::shared_ptr<const HeldDescriptor> folder;
    std::string kind;
    std::string name;
    std::string key;
    /// Counts the files this object has had: each republish that replaced it adds one.
    std::uint64_t generation = 0;

    Holding() = default;
    /// Publishes the object again when its name no longer names this file; see republish.
    void republish(bool copyBytes);
    Holding(const Holding&) = delete;
    Holding& operator=(const Holding&) = delete;
    ~Holding();
};

namespace {

/// The objects this process holds, by kind and file name. A forked child inherits the table
/// but not the right to share its parent's files: the fork empties the child's.
class HeldObjects {
public:
    HeldObjects() {
        ::pthread_atfork([] { instance().m_lock.lock(); }, [] { instance().m_lock.unlock(); },
                         [] {
                             instance().m_held.clear();
                             instance().m_lock.unlock();
                         });
    }
    std::shared_ptr<NamedFile::Holding> find(const std::string& key) {
        std::lock_guard<std::mutex> guard(m_lock);
        const auto found = m_held.find(key);
        return found != m_held.end() ? found->second.lock() : nullptr;
    }
    void add(const std::shared_ptr<NamedFile::Holding>& holding) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_held[holding->key] = holding;
    }
    void forget(const std::string& key) {
        std::lock_guard<std::mutex> guard(m_lock);
        const auto found = m_held.find(key);
        if (found != m_held.end() && found->second.expired()) {
            m_held.erase(found);
        }
    }
    static HeldObjects& instance() {
        static HeldObjects* objects = new HeldObjects(); // holders may go in static destructors
        return *objects;
    }

private:
    std::mutex m_lock;
    std::map<std::string, std::weak_ptr<NamedFile::Holding>> m_held;
};

std::string namedFileKey(const std::string& kind, const std::string& fileName) {
    return kind + '/' + fileName;
}

} // namespace

NamedFile::Holding::~Holding() {
    {
        RuntimeGate gate;
        if (flockRetry(fd, LOCK_EX | LOCK_NB) == 0 && namedFileSameFile(fd, *folder, name)) {
            ::unlinkat(folder->fd(), name.c_str(), 0);
        }
        ::close(fd);
    }
    HeldObjects::instance().forget(key);
}

int NamedFile::fd() const {
    return m_holding ? m_holding->fd : -1;
}

NamedFile NamedFile::open(const std::string& kind, const std::string& name, Mode mode, bool& existed,
                          void (*fresh)(int fd, void* context), void* context) {
    existed = false;
    NamedFile file;
    const std::string fileName = escapeObjectName(name);
    const std::string key = namedFileKey(kind, fileName);
    if (auto held = HeldObjects::instance().find(key)) {
        // This process holds it: it exists, and its file serves this holder too.
        existed = true;
        file.m_generation = held->generation;
        file.m_holding = std::move(held);
        return file;
    }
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
    auto holding = std::make_shared<Holding>();
    holding->fd = fd;
    holding->folder = std::move(folder);
    holding->kind = kind;
    holding->name = fileName;
    holding->key = key;
    HeldObjects::instance().add(holding);
    file.m_holding = std::move(holding);
    return file;
}

void NamedFile::Holding::republish(bool copyBytes) {
    // The folder first: a removed runtime folder is made anew, and with it the gate below.
    std::shared_ptr<const HeldDescriptor> fresh = objectFolder(kind, true);
    if (!fresh) {
        return;
    }
    RuntimeGate gate;
    if (fd < 0 || namedFileSameFile(fd, *folder, name)) {
        return;
    }
    const int made = ::openat(fresh->fd(), name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (made < 0) {
        return;
    }
    if (flockRetry(made, LOCK_EX | LOCK_NB) == 0 && copyBytes && !copyNamedFileBytes(fd, made)) {
        ::unlinkat(fresh->fd(), name.c_str(), 0);
        ::close(made);
        return;
    }
    if (flockRetry(made, LOCK_SH) != 0) {
        ::close(made);
        return;
    }
    ::close(fd);
    fd = made;
    folder = std::move(fresh);
    ++generation;
}

bool NamedFile::republish(bool copyBytes) {
    if (!m_holding) {
        return false;
    }
    // The first holder in this process to notice replaces the shared file; each holder learns
    // of the change by the generation, so that every view moves onto the new file.
    m_holding->republish(copyBytes);
    const bool changed = m_generation != m_holding->generation;
    m_generation = m_holding->generation;
    return changed;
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
