#pragma once

#include <functional>

namespace platform::desktop {

/// Sounds a tone of the frequency (Hz) for the duration (Beep). Every tone is counted; the user
/// interface installs a handler that sounds it, headless programs only count it.
void beep(int frequency, int durationMs);
/// The tones asked for since the program started.
int beepCount();
using BeepHandler = std::function<void(int frequency, int durationMs)>;
/// Replaces the handler (an empty one: count only); returns the previous one.
BeepHandler setBeepHandler(BeepHandler handler);

} // namespace platform::desktop
