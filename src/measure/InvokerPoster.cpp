/*
 * Sends an invoker's handle as the wParam of a window message, so the invoker runs in the window's
 * message handler and not in the posting thread.
 */
#include "measure/InvokerPoster.h"

#include "platform/ipc/Messaging.h"

namespace {

/// The posted message that carries a handle in its wParam.
constexpr std::uint32_t kInvokeMessage = 0x0400 + 0x3A1;

} // namespace

InvokerPoster::InvokerPoster()
    : m_window({"KyInvokerPoster", "", 0, false, true},
               [](const platform::ipc::Message& message) -> std::int64_t {
                   if (message.message == kInvokeMessage)
                       invokeRegistered(reinterpret_cast<HINVOKER>(message.wParam), nullptr);
                   return 0;
               }) {}

bool InvokerPoster::post(HINVOKER handle) const {
    // Returns once the message is queued, without waiting for the invoker's call.
    return platform::ipc::postMessage(m_window.handle(), kInvokeMessage,
                                      reinterpret_cast<std::uint64_t>(handle), 0);
}
