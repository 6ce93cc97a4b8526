#pragma once

#include <string>

namespace platform {

/// The debugger output of the program: traces for a developer, not for the terminal. Each text
/// is appended to the file that the environment names in KYPLAT_TRACE_FILE, so that a test reads
/// the traces of a program it started. Standard error gets them only once the program asks for
/// it (setDebugOutputToStderr); until the program has decided, the latest texts are held, so that
/// a decision taken when the settings have been read still shows the earliest traces.
void debugOutput(const std::string& text);

/// Decides whether traces go to standard error: on writes the held texts there first; off
/// drops them. Every later decision replaces the earlier one.
void setDebugOutputToStderr(bool on);

/// A failure that a user must see: standard error, and the trace file as debugOutput does.
void errorOutput(const std::string& text);

} // namespace platform
