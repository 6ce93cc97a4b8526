#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace platform {

/// A named event between the programs of one user: one program creates it and waits, another
/// opens it by name and sets it (the start-up signal given with "/Signal:"). It lives while a
/// process holds a NamedEvent of its name.
class NamedEvent {
public:
    ~NamedEvent();
    NamedEvent(const NamedEvent&) = delete;
    NamedEvent& operator=(const NamedEvent&) = delete;

    /// Creates the event or joins an existing one (whose reset mode and state stay as they are).
    static std::unique_ptr<NamedEvent> create(const std::string& name, bool manualReset, bool initialState,
                                              bool& existed);
    /// Joins an existing event; null (errno ENOENT) when nobody holds one of that name.
    static std::unique_ptr<NamedEvent> open(const std::string& name);

    void set();
    void reset();
    /// Waits until the event is set (an auto-reset event is then cleared again); false on
    /// time-out. Without a time-out it waits for ever.
    bool wait(std::optional<std::chrono::milliseconds> timeout = std::nullopt);

private:
    struct Impl;
    explicit NamedEvent(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

} // namespace platform
