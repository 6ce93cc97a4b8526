#pragma once

#include <memory>
#include <string>

namespace platform {

/// A named mutex used as an existence token between the programs of one user: it exists while
/// some process holds a NamedMutex of that name, and a holder that dies (even by SIGKILL)
/// releases it. Nobody waits on it; programs only ask whether it already existed.
class NamedMutex {
public:
    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    /// Creates the mutex or joins an existing one. existed is true when another holder (this
    /// process included) had it already. Null with errno set when it cannot be made.
    static std::unique_ptr<NamedMutex> create(const std::string& name, bool& existed);

    /// True when some process holds a mutex of this name (the probe leaves nothing behind).
    static bool exists(const std::string& name);

private:
    struct Impl;
    explicit NamedMutex(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

} // namespace platform
