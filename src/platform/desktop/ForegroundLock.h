#pragma once

// The system's foreground lock time-out (SPI_GETFOREGROUNDLOCKTIMEOUT and
// SPI_SETFOREGROUNDLOCKTIMEOUT): the milliseconds after the user's last input during which
// another program may not take the foreground. The Linux desktops have no such time-out (a
// window manager's focus-stealing prevention works by levels, not by a time), so the layer
// keeps it as a setting of the session, as Windows keeps a value set without saving it to the
// user's profile: every program of the session reads what one of them set, until the session
// (its runtime folder) ends. Nothing else reads it.
namespace platform::desktop {

/// Windows' own default, the value of a session in which nobody set one.
constexpr int kDefaultForegroundLockTimeout = 200000;

/// The session's time-out; the default when none was set or the stored one cannot be read.
int foregroundLockTimeout();

/// Sets the session's time-out; false when the runtime folder cannot keep it.
bool setForegroundLockTimeout(int milliseconds);

} // namespace platform::desktop
