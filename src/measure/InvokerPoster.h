#pragma once

#include "measure/Invoker.h"
#include "platform/ipc/Window.h"

/// Brings invoker handles to the user-interface thread: made on that thread, it owns a hidden
/// window of its message loop; post, from any thread, queues a handle to it, and the loop
/// calls the handle's invoker there while it is still registered.
class InvokerPoster {
public:
    InvokerPoster();
    /// Queues the handle; false when the window is gone.
    bool post(HINVOKER handle) const;

private:
    platform::ipc::Window m_window;
};
