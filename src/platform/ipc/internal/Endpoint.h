#pragma once

namespace platform::ipc::detail {

/// The socket on which this process receives messages for its windows, served by a receiver
/// thread that checks each peer's user, reads and checks its frames and queues them to the
/// thread that owns the window. It exists while the process has windows.
class Endpoint {
public:
    /// One more window needs the endpoint; false when it cannot be opened.
    static bool retain();
    /// One window fewer; the last one closes the endpoint.
    static void release();
};

} // namespace platform::ipc::detail
