#pragma once

#include <functional>
#include <string>

namespace platform {

/// Message box styles and answers, with the Windows numbers they travel as.
constexpr unsigned kMbOk = 0x0;
constexpr unsigned kMbYesNo = 0x4;
constexpr unsigned kMbButtonsMask = 0xF;
constexpr unsigned kMbIconError = 0x10;
constexpr unsigned kMbIconWarning = 0x30;
constexpr unsigned kMbDefButton2 = 0x100;
constexpr int kIdOk = 1;
constexpr int kIdYes = 6;
constexpr int kIdNo = 7;

/// Shows a modal message box and waits for the user's answer. The user interface installs the
/// handler that draws it; without one (headless programs) the text goes to standard error and
/// the answer is the default button (OK; Yes, or No with kMbDefButton2). Tests install a handler
/// that records the texts.
int messageBox(const std::string& text, const std::string& caption = {}, unsigned style = kMbOk);

using MessageBoxHandler =
    std::function<int(const std::string& text, const std::string& caption, unsigned style)>;
/// Replaces the handler (an empty one restores the headless default); returns the previous one.
MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler);

} // namespace platform
