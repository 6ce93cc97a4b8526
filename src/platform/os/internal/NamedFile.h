#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/os/RuntimeFolder.h"

namespace platform::detail {

/// flock that goes on when a signal interrupts it.
int flockRetry(int fd, int op);

/// Turns an object name into one file name: every byte outside [A-Za-z0-9_-] and a leading '.'
/// become %XX, so names cannot climb out of their folder or collide after escaping.
std::string escapeObjectName(const std::string& name);

/// The held folder of one kind of named object ("mutex", "map", ...); null when the runtime
/// folder cannot be used (errno is then set).
std::shared_ptr<const HeldDescriptor> objectFolder(const std::string& kind, bool recheck = false);

/// Opens name in the object folder of kind with open flags and mode, as openat. A create that
/// finds the held runtime folder removed meanwhile makes it anew and tries once more. -1 with
/// errno set on failure; folder is then what was tried.
int openObject(const std::string& kind, const std::string& name, int flags, unsigned mode,
               std::shared_ptr<const HeldDescriptor>& folder);

/// One holder of a named object: an open file in the runtime folder with a shared flock on it.
/// The object exists while any process holds such a lock; a file nobody holds (its holders
/// died) counts as absent. The last holder to release removes the file.
///
/// Within a process the holders of one object share one open file: a second open of an object
/// the process holds already (its exists checks, its readers of its own blocks) costs no system
/// call, and the file is released when the last of them is.
class NamedFile {
public:
    enum class Mode { CreateOrOpen, OpenExisting };

    NamedFile() = default;
    NamedFile(NamedFile&& other) noexcept = default;
    NamedFile& operator=(NamedFile&& other) noexcept = default;
    NamedFile(const NamedFile&) = delete;
    NamedFile& operator=(const NamedFile&) = delete;

    /// Opens (and with CreateOrOpen creates) the object. existed tells whether another holder
    /// had it already. With fresh, called under the gate while this is the only holder, a new
    /// object is initialised (e.g. sized). On failure isOpen() is false and errno is set.
    static NamedFile open(const std::string& kind, const std::string& name, Mode mode, bool& existed,
                          void (*fresh)(int fd, void* context) = nullptr, void* context = nullptr);

    bool isOpen() const { return m_holding != nullptr; }
    int fd() const;
    void release() { m_holding.reset(); }
    /// When the object's name no longer names this file (its folder or the file was removed
    /// under the running process), makes the name again in the folder made anew and holds it
    /// as open does; a new file takes this one's bytes (size included) when copyBytes. An
    /// object another process has made under the name meanwhile is joined as it is. True when
    /// fd() changed since this holder last looked (another holder here may have made the change).
    bool republish(bool copyBytes);

    /// The open file of one object in this process, shared by its holders here.
    struct Holding;

private:
    std::shared_ptr<Holding> m_holding;
    std::uint64_t m_generation = 0;
};

/// A named object this process holds, published again by republishNamedObjects. Owners add
/// themselves once they hold their object and remove themselves before they release it.
class Republishable {
public:
    virtual void republish() = 0;

protected:
    ~Republishable() = default;
};
/// The objects platform::republishNamedObjects publishes again.
void addRepublishable(Republishable* object);
void removeRepublishable(Republishable* object);

} // namespace platform::detail
