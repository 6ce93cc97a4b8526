#pragma once

#include <string>

class LogWriter;

namespace util {

/// The path of a file the program ships ("lang/en/KyClientConfig.res", "sql/ConnectCheck.sql"),
/// found beside the program, in its installed prefix or in the program folder, in that order
/// (platform::findShippedFile). When it is in none of them the program folder's path is
/// returned, so that a reader fails naming it, and the first miss of each file is said in the
/// log (level ERROR, with the places looked in) when a log writer is given.
std::string shippedFile(const std::string& relative, LogWriter* log);

} // namespace util
