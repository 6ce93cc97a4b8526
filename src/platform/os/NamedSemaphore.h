#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace platform {

class HeldDescriptor;

/// A named binary semaphore between processes of one user (initial count 1, maximum 1), used to
/// run start-ups one after the other. A holder that dies releases it.
class NamedSemaphore {
public:
    ~NamedSemaphore();
    NamedSemaphore(const NamedSemaphore&) = delete;
    NamedSemaphore& operator=(const NamedSemaphore&) = delete;

    /// Opens or creates the semaphore; null with errno set on failure.
    static std::unique_ptr<NamedSemaphore> open(const std::string& name);

    /// Takes the semaphore, waiting at most timeout (no limit without one). False on time-out.
    bool acquire(std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    /// Gives it back; nothing when it is not held through this object.
    void release();
    bool isHeld() const;

private:
    NamedSemaphore(std::shared_ptr<const HeldDescriptor> folder, std::string name);
    std::shared_ptr<const HeldDescriptor> m_folder;
    std::string m_name;
    int m_lockFd = -1;
};

} // namespace platform
