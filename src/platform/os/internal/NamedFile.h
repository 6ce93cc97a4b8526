#pragma once

#include <string>

namespace platform::detail {

/// Turns an object name into one file name: every byte outside [A-Za-z0-9_-] and a leading '.'
/// become %XX, so names cannot climb out of their folder or collide after escaping.
std::string escapeObjectName(const std::string& name);

/// The folder of one kind of named object ("mutex", "map", ...), as runtimeSubfolder.
std::string objectFolder(const std::string& kind);

/// Exclusive lock on the gate file of the runtime folder. Opening, creating and releasing a
/// named object happen under it, so "am I the first holder" and "am I the last holder" are
/// decided without races; the kernel drops it if the holder dies.
class GateLock {
public:
    GateLock();
    ~GateLock();
    GateLock(const GateLock&) = delete;
    GateLock& operator=(const GateLock&) = delete;

private:
    int m_fd = -1;
};

/// One holder of a named object: an open file in the runtime folder with a shared flock on it.
/// The object exists while any process holds such a lock; a file nobody holds (its holders
/// died) counts as absent. The last holder to release removes the file.
class NamedFile {
public:
    enum class Mode { CreateOrOpen, OpenExisting };

    NamedFile() = default;
    ~NamedFile();
    NamedFile(NamedFile&& other) noexcept;
    NamedFile& operator=(NamedFile&& other) noexcept;
    NamedFile(const NamedFile&) = delete;
    NamedFile& operator=(const NamedFile&) = delete;

    /// Opens (and with CreateOrOpen creates) the object. existed tells whether another holder
    /// had it already. With fresh, called under the gate while this is the only holder, a new
    /// object is initialised (e.g. sized). On failure isOpen() is false and errno is set.
    static NamedFile open(const std::string& kind, const std::string& name, Mode mode, bool& existed,
                          void (*fresh)(int fd, void* context) = nullptr, void* context = nullptr);

    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    void release();

private:
    int m_fd = -1;
    std::string m_path;
};

} // namespace platform::detail
