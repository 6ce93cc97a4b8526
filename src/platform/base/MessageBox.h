#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform {

/// Message box styles and answers, with the Windows numbers they travel as: the low four bits
/// pick the buttons, the next four the icon, the next four the default button.
constexpr unsigned kMbOk = 0x0;
constexpr unsigned kMbOkCancel = 0x1;
constexpr unsigned kMbAbortRetryIgnore = 0x2;
constexpr unsigned kMbYesNoCancel = 0x3;
constexpr unsigned kMbYesNo = 0x4;
constexpr unsigned kMbRetryCancel = 0x5;
constexpr unsigned kMbButtonsMask = 0xF;
constexpr unsigned kMbIconError = 0x10;
constexpr unsigned kMbIconQuestion = 0x20;
constexpr unsigned kMbIconWarning = 0x30;
constexpr unsigned kMbIconInformation = 0x40;
constexpr unsigned kMbIconMask = 0xF0;
constexpr unsigned kMbDefButton2 = 0x100;
constexpr unsigned kMbDefButton3 = 0x200;
constexpr unsigned kMbDefButtonMask = 0xF00;
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;
constexpr int kIdAbort = 3;
constexpr int kIdRetry = 4;
constexpr int kIdIgnore = 5;
constexpr int kIdYes = 6;
constexpr int kIdNo = 7;

/// The answers of a style's buttons, in the order the box shows them.
std::vector<int> messageBoxButtons(unsigned style);

/// The answer of a style's default button (kMbDefButton2, 3; else the first), which Enter gives.
int messageBoxDefault(unsigned style);

/// Shows a modal message box and waits for the user's answer. The user interface installs the
/// handler that draws it; without one (headless programs) the text goes to standard error and
/// the answer is the default button's (OK for a plain box). Tests install a handler that records the texts.
int messageBox(const std::string& text, const std::string& caption = {}, unsigned style = kMbOk);

using MessageBoxHandler =
    std::function<int(const std::string& text, const std::string& caption, unsigned style)>;
/// Replaces the handler (an empty one restores the headless default); returns the previous one.
MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler);

/// The caption of a box's button by its answer, "&" before the mnemonic. English ("OK",
/// "Cancel", "&Abort", "&Retry", "&Ignore", "&Yes", "&No") until the start-up installs the
/// captions of the interface language; an empty function restores English.
using MessageBoxCaptions = std::function<std::string(int answer)>;
void setMessageBoxCaptions(MessageBoxCaptions captions);
std::string messageBoxCaption(int answer);

/// The window title of a box shown without a caption: the application's title, as the
/// start-up sets it; empty until then, when the window system names the box by the program.
void setMessageBoxTitle(std::string title);
std::string messageBoxTitle();

} // namespace platform
