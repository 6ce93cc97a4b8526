#pragma once

namespace platform::net {

/// A one-way signal another thread raises to end every wait of a connection at once: an
/// eventfd that the socket polls beside its own descriptor. Raising it is safe from any
/// thread; it stays raised.
class StopSignal {
public:
    StopSignal();
    ~StopSignal();
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    void raise();
    bool isRaised() const;
    /// The descriptor to poll for reading; -1 when none could be made (then nothing wakes).
    int fd() const { return m_fd; }

private:
    int m_fd = -1;
};

} // namespace platform::net
