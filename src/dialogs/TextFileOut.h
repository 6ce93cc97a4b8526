#pragma once

#include <string>

namespace dialogs {

/// Writes a file whole: into a temporary file beside it, then renamed over the target, so a
/// failed write never leaves half a file. False when any step fails (the temporary is removed).
bool writeFileReplacing(const std::string& path, const std::string& bytes);

} // namespace dialogs
