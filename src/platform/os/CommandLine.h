#pragma once

#include <string>
#include <vector>

namespace platform {

/// Splits a command-line text into arguments by the rules of the Windows C run-time: blanks and
/// tabs separate; double quotes group (a doubled quote inside quotes is a literal quote); 2n
/// backslashes before a quote give n backslashes and a quote that groups, 2n+1 give n
/// backslashes and a literal quote; other backslashes are literal.
std::vector<std::string> splitCommandLine(const std::string& text);

} // namespace platform
