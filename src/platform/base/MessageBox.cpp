/*
 * Sends a message box either to the handler the user interface installed or to standard error,
 * where the style's default button becomes the answer. Handler, captions and title are
 * process-wide and share one mutex. The callbacks are copied under the lock and run after it is
 * released, so a handler may itself ask for captions or the title without a deadlock.
 */
#include "platform/base/MessageBox.h"

#include <cstdio>
#include <mutex>

namespace platform {

namespace {

std::mutex g_lock;
MessageBoxHandler g_handler;
MessageBoxCaptions g_captions;
std::string g_title;

std::string englishCaption(int answer) {
    switch (answer) {
    case kIdOk:
        return "OK";
    case kIdCancel:
        return "Cancel";
    case kIdAbort:
        return "&Abort";
    case kIdRetry:
        return "&Retry";
    case kIdIgnore:
        return "&Ignore";
    case kIdYes:
        return "&Yes";
    // Covers kIdNo and also a number outside the list, so an unknown answer reads as No.
    default:
        return "&No";
    }
}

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
    return messageBoxDefault(style);
}

int messageBoxDefault(unsigned style) {
    const std::vector<int> buttons = messageBoxButtons(style);
    // The default-button bits hold a zero-based index: style 0x103 gives 1, the second of Yes, No,
    // Cancel, so kIdNo. An index past the last button falls back to the first.
    const std::size_t pick = (style & kMbDefButtonMask) >> 8;
    return pick < buttons.size() ? buttons[pick] : buttons.front();
}

std::vector<int> messageBoxButtons(unsigned style) {
    switch (style & kMbButtonsMask) {
    case kMbOkCancel:
        return {kIdOk, kIdCancel};
    case kMbAbortRetryIgnore:
        return {kIdAbort, kIdRetry, kIdIgnore};
    case kMbYesNoCancel:
        return {kIdYes, kIdNo, kIdCancel};
    case kMbYesNo:
        return {kIdYes, kIdNo};
    case kMbRetryCancel:
        return {kIdRetry, kIdCancel};
    default:
        return {kIdOk};
    }
}

MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler) {
    std::lock_guard<std::mutex> guard(g_lock);
    // A box already on show runs on its own copy of the handler, so replacing it here does not cut
    // that call short.
    MessageBoxHandler previous = std::move(g_handler);
    g_handler = std::move(handler);
    return previous;
}

void setMessageBoxCaptions(MessageBoxCaptions captions) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_captions = std::move(captions);
}

std::string messageBoxCaption(int answer) {
    MessageBoxCaptions captions;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        captions = g_captions;
    }
    return captions ? captions(answer) : englishCaption(answer);
}

void setMessageBoxTitle(std::string title) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_title = std::move(title);
}

std::string messageBoxTitle() {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_title;
}

} // namespace platform
