#include "platform/ipc/Window.h"

#include <stdexcept>

#include "platform/ipc/internal/Endpoint.h"
#include "platform/ipc/internal/LocalWindows.h"
#include "platform/ipc/internal/Registry.h"

namespace platform::ipc {

Window::Window(const Options& options, WindowProc procedure) : m_state(std::make_shared<State>()) {
    if (options.className.empty()) {
        throw std::runtime_error("a window needs a class name");
    }
    m_state->info.className = options.className;
    m_state->info.title = options.title;
    m_state->info.owner = options.owner;
    m_state->info.visible = options.visible;
    m_state->info.enabled = options.enabled;
    m_state->procedure = std::move(procedure);
    m_state->queue = detail::currentQueue();
    // The endpoint comes first: once the entry is visible, others may send at once.
    if (!detail::Endpoint::retain()) {
        throw std::runtime_error("cannot open the message endpoint of this process");
    }
    if (detail::LocalWindows::add(m_state) == 0) {
        detail::Endpoint::release();
        throw std::runtime_error("cannot register window class " + options.className);
    }
}

Window::~Window() {
    const WindowHandle handle = this->handle();
    detail::LocalWindows::remove(handle);
    m_state->queue->killTimers(handle);
    // Senders waiting for this window get their answer (0, no window) now, not whenever the
    // queue is served next.
    for (detail::Pending& pending : m_state->queue->takeAllFor(handle)) {
        detail::dispatch(pending);
    }
    detail::Endpoint::release();
}

WindowHandle Window::handle() const {
    std::lock_guard<std::mutex> lock(m_state->lock);
    return m_state->info.handle;
}

WindowInfo Window::info() const {
    std::lock_guard<std::mutex> lock(m_state->lock);
    return m_state->info;
}

namespace {

// The entry is written anew only when it changes: a widget's window passes its whole state on
// at every show, hide or state event, most of it as it was.
template <typename Change> void changeInfo(Window::State& state, Change change) {
    std::lock_guard<std::mutex> lock(state.lock);
    const WindowInfo before = state.info;
    change(state.info);
    if (before != state.info) {
        detail::Registry::update(state.info);
    }
}

} // namespace

void Window::setTitle(const std::string& title) {
    changeInfo(*m_state, [&](WindowInfo& info) { info.title = title; });
}

void Window::setEnabled(bool enabled) {
    changeInfo(*m_state, [&](WindowInfo& info) { info.enabled = enabled; });
}

void Window::setVisible(bool visible) {
    changeInfo(*m_state, [&](WindowInfo& info) { info.visible = visible; });
}

void Window::setMinimized(bool minimized) {
    changeInfo(*m_state, [&](WindowInfo& info) { info.minimized = minimized; });
}

void Window::show(const ShowRequest& request) {
    detail::applyShow(*m_state, request);
}

void Window::setShowHandler(ShowHandler handler) {
    std::lock_guard<std::mutex> lock(m_state->lock);
    m_state->showHandler = std::move(handler);
}

} // namespace platform::ipc
