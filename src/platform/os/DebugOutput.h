#pragma once

#include <string>

namespace platform {

/// The debugger output of the program: each text goes to standard error and, when the
/// environment names a file in KYPLAT_TRACE_FILE, is appended to it, so that a test reads the
/// traces of a program it started.
void debugOutput(const std::string& text);

} // namespace platform
