#pragma once

// Loading a settings file with retries, shared by the two settings stores.

#include <functional>
#include <istream>

namespace inifile {

/// Makes at most tries + 1 attempts (tries -1: the process-wide default of IniFile), waiting
/// the process-wide wait before each retry. An attempt reads the file under a shared lock (a
/// writer of ours that holds it exclusively fails the attempt) and hands its lines to parse.
/// A missing file fails at once, without an attempt; so does a file over 64 MiB, which is
/// not read. A UTF-8 byte order mark before the first line is dropped.
bool loadWithRetries(const char* path, int tries, const std::function<void(std::istream&)>& parse);

} // namespace inifile
