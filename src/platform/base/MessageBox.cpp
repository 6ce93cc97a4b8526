#include "platform/base/MessageBox.h"

#include <cstdio>
#include <mutex>

namespace platform {

namespace {

std::mutex g_lock;
MessageBoxHandler g_handler;

} // namespace

int messageBox(const std::string& text, const std::string& caption, unsigned style) {
    MessageBoxHandler handler;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        handler = g_handler;
    }
    if (handler) {
        return handler(text, caption, style);
    }
    std::fprintf(stderr, "%s%s%s\n", caption.c_str(), caption.empty() ? "" : ": ", text.c_str());
    if ((style & kMbButtonsMask) == kMbYesNo) {
        return (style & kMbDefButton2) != 0 ? kIdNo : kIdYes;
    }
    return kIdOk;
}

MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler) {
    std::lock_guard<std::mutex> guard(g_lock);
    MessageBoxHandler previous = std::move(g_handler);
    g_handler = std::move(handler);
    return previous;
}

} // namespace platform
