#pragma once

#include <string>

namespace platform {

/// The writable folder that plays the folder beside the program: $KY_HOME, else
/// $XDG_DATA_HOME/kyclient, else ~/.local/share/kyclient. Always ends with '/'.
/// The folder is created (0700) when missing.
std::string programFolder();

/// The user's application-data folder (the Windows APPDATA): $XDG_DATA_HOME, else
/// $HOME/.local/share; "" when neither is set. Not created. Always ends with '/' when not "".
std::string appDataFolder();

/// The per-user runtime folder for named objects and endpoints: $XDG_RUNTIME_DIR/ky/, else
/// /tmp/ky-<uid>/. Created 0700 and checked to belong to this user, once a process (see
/// heldRuntimeFolder). Always ends with '/'.
std::string runtimeFolder();

/// A folder below the runtime folder ("mutex", "wm/win", ...), created 0700 when missing,
/// ending with '/'. "" when the runtime folder cannot be used (errno is then set).
std::string runtimeSubfolder(const std::string& relative);

} // namespace platform
