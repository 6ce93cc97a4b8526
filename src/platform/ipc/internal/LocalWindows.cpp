/*
 * Maps this process's window handles to their shared state and runs the messages that queues hold
 * for those windows. A Pending goes through dispatch, which finds the window, calls its show
 * handler or procedure, and for a message hands the outcome to answer, which sends it over a
 * connection or stores it for a waiting thread. The table has one lock and each state its own;
 * where both are held, the table's is taken first. Handlers and procedures are copied under the
 * state's lock and called after its release, so they may use the window again.
 */
#include "platform/ipc/internal/LocalWindows.h"

#include <exception>
#include <map>

#include "platform/ipc/WindowMessages.h"
#include "platform/ipc/internal/Connection.h"
#include "platform/ipc/internal/Registry.h"

namespace platform::ipc::detail {
namespace {

std::mutex g_windowsLock;
// Callers hold g_windowsLock. The map is never destroyed, so threads still running while the
// process exits can go on using it.
std::map<WindowHandle, std::shared_ptr<Window::State>>& table() {
    static auto* windows = new std::map<WindowHandle, std::shared_ptr<Window::State>>();
    return *windows;
}

} // namespace

void applyShow(Window::State& state, const ShowRequest& request) {
    ShowHandler handler;
    {
        std::lock_guard<std::mutex> lock(state.lock);
        handler = state.showHandler;
    }
    if (handler) {
        handler(request);
        return;
    }
    // Without a user interface a show request changes only what others see of the window.
    std::lock_guard<std::mutex> lock(state.lock);
    WindowInfo& info = state.info;
    switch (request.showCommand) {
    case SW_HIDE:
        info.visible = false;
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
        info.visible = true;
        info.minimized = true;
        break;
    // Leaves both flags alone, so only the two options below can change them.
    case -1:
        break;
    default:
        info.visible = true;
        info.minimized = false;
        break;
    }
    // Comes after the switch and overrides it: SW_HIDE with foreground set ends visible and not
    // minimised.
    if (request.restoreIfMinimized || request.foreground) {
        info.visible = true;
        info.minimized = false;
    }
    // Still under state.lock, so concurrent show requests reach the registry in the order they
    // changed the flags.
    Registry::update(info);
}

namespace {

// Does nothing for a message that nobody waits on. Both reply targets are reset once served, so a
// second call cannot answer twice.
void answer(Pending& pending, SendStatus status, std::int64_t result) {
    if (pending.replyTo) {
        Frame reply;
        reply.type = FrameType::Reply;
        reply.status = status == SendStatus::NoWindow ? ReplyStatus::NoWindow : ReplyStatus::Handled;
        reply.seq = pending.seq;
        reply.window = pending.window;
        reply.message = pending.message;
        reply.result = result;
        pending.replyTo->send(reply); // a sender that went away no longer needs it
        pending.replyTo.reset();
    }
    if (pending.localReply) {
        std::shared_ptr<ThreadQueue> waiter;
        {
            // The result is stored before the wake, so the woken thread finds it; waking after the
            // lock is released keeps that thread from blocking on it.
            std::lock_guard<std::mutex> lock(pending.localReply->lock);
            pending.localReply->done = true;
            pending.localReply->result = {status, status == SendStatus::Replied ? result : 0};
            waiter = pending.localReply->waiter;
        }
        if (waiter) {
            waiter->wake();
        }
        pending.localReply.reset();
    }
}

} // namespace

WindowHandle LocalWindows::add(const std::shared_ptr<Window::State>& state) {
    // Held across the registry write, so that a message arriving for the new handle finds it.
    std::lock_guard<std::mutex> lock(g_windowsLock);
    WindowInfo info;
    {
        std::lock_guard<std::mutex> stateLock(state->lock);
        info = state->info;
    }
    WindowInfo added;
    const WindowHandle handle = Registry::add(info, &added);
    if (handle == 0) {
        return 0;
    }
    {
        // The state needs the new handle, because later updates name the registry entry by
        // info.handle.
        std::lock_guard<std::mutex> stateLock(state->lock);
        state->info = added;
    }
    table()[handle] = state;
    return handle;
}

void LocalWindows::republish() {
    std::lock_guard<std::mutex> lock(g_windowsLock);
    for (const auto& [handle, state] : table()) {
        WindowInfo info;
        {
            std::lock_guard<std::mutex> stateLock(state->lock);
            info = state->info;
        }
        // A damaged entry also reads as none, so it is replaced just like a missing one, under the
        // same handle.
        if (!Registry::read(handle)) {
            Registry::update(info);
        }
    }
}

void LocalWindows::remove(WindowHandle handle) {
    // One lock over both removals keeps republish from writing the entry back in between.
    std::lock_guard<std::mutex> lock(g_windowsLock);
    table().erase(handle);
    Registry::remove(handle);
}

std::shared_ptr<Window::State> LocalWindows::find(WindowHandle handle) {
    std::lock_guard<std::mutex> lock(g_windowsLock);
    auto it = table().find(handle);
    return it == table().end() ? nullptr : it->second;
}

std::optional<WindowInfo> LocalWindows::info(WindowHandle handle) {
    const auto state = find(handle);
    if (!state) {
        return std::nullopt;
    }
    std::lock_guard<std::mutex> lock(state->lock);
    return state->info;
}

void dispatch(Pending& pending) {
    // This reference keeps the state alive even if the procedure removes its own window.
    auto state = LocalWindows::find(pending.window);
    if (!state) {
        answer(pending, SendStatus::NoWindow, 0);
        return;
    }
    if (pending.kind == Pending::Kind::Show) {
        applyShow(*state, pending.show);
        return;
    }
    CopyData copyData;
    Message message;
    message.window = pending.window;
    message.message = pending.message;
    message.wParam = pending.wParam;
    message.lParam = pending.lParam;
    message.senderPid = pending.sender;
    message.sent = pending.kind == Pending::Kind::Sent;
    if (pending.hasCopyData) {
        copyData.dwData = pending.dwData;
        copyData.cbData = static_cast<std::uint32_t>(pending.payload.size());
        // The order matters: cbData is taken before the extra byte and lpData after it, since
        // push_back may move the buffer. Five bytes give cbData 5 in a buffer of 6.
        pending.payload.push_back(0); // the terminator a text may lack; cbData does not count it
        copyData.lpData = copyData.cbData > 0 ? pending.payload.data() : nullptr;
        message.copyData = &copyData;
    }
    WindowProc procedure;
    {
        std::lock_guard<std::mutex> lock(state->lock);
        procedure = state->procedure;
    }
    std::int64_t result = 0;
    // After an exception the result stays 0 and the sender is still answered, so it does not wait
    // on a failed procedure.
    try {
        result = procedure ? procedure(message) : 0;
    } catch (const std::exception& e) {
        diagnose(std::string("a window procedure failed: ") + e.what());
    } catch (...) {
        diagnose("a window procedure failed");
    }
    answer(pending, SendStatus::Replied, result);
}

void serveSent(ThreadQueue& queue) {
    while (auto pending = queue.takeSent()) {
        dispatch(*pending);
    }
}

} // namespace platform::ipc::detail
