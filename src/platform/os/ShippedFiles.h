#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace platform {

/// The folder below an installed prefix that holds the program's data files (its language
/// resources, SQL scripts and sample settings): <prefix>/share/kyclient/.
inline constexpr const char* kInstalledDataFolder = "share/kyclient/";
/// The folder below an installed prefix that holds the program's run-time modules.
inline constexpr const char* kInstalledModuleFolder = "lib/kyclient/";

/// The places a file the program ships ("lang/en/KyClientConfig.res", "sql/ConnectCheck.sql")
/// is looked for, in order: beside the program's binary (the build tree puts them there), the
/// installed prefix's data folder (<prefix>/share/kyclient/ for a binary in <prefix>/bin/), then the program
/// folder ($KY_HOME), where the first start or the site may have put them.
std::vector<std::string> shippedFileCandidates(const std::string& relative);

/// The first candidate that is a regular file; "" when none is.
std::string findShippedFile(const std::string& relative);

/// A shipped file compiled into the program, for a binary that stands without its files.
struct ShippedFileData {
    const char* relative; ///< "lang/en/KyClientConfig.res"
    const unsigned char* bytes;
    unsigned long size;
};

/// Writes each of the files that findShippedFile finds nowhere into the program folder (files
/// 0600 through the safe writer, folders 0700), as a first start does; returns how many it
/// wrote. Throws FileError (SafeFile.h) when one cannot be written.
int copyMissingShippedFiles(const ShippedFileData* files, std::size_t count);

/// The places a run-time module ("kydicomjson.so") is looked for, in order: beside the program,
/// the installed prefix's module folder (<prefix>/lib/kyclient/), then where the
/// build made it (buildPath, when not empty).
std::vector<std::string> moduleCandidates(const std::string& fileName, const std::string& buildPath);

/// The first of the module's candidates that loads as a private library (see
/// loadPrivateLibrary); null when none does, and then refusal (when given) says why: the first
/// refusal of a module that is there, else that it is not installed.
void* loadShippedModule(const std::string& fileName, const std::string& buildPath, std::string* refusal);

} // namespace platform
