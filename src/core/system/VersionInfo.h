#pragma once

#include <string>

/// The texts of a version resource; each empty when not found.
struct ModuleVersionInfo {
    std::string fileDescription;
    std::string productVersion;
    std::string legalCopyright;
    /// When the binary was built, as "Dec 22 2021 09:51:14".
    std::string buildDate;
};

/// The version texts embedded in a file (see platform::readVersionBlock).
ModuleVersionInfo getFileVersionInfo(const std::string& path);
/// The version texts of a library loaded in this process, of the program for an empty name;
/// an empty record when no such library is loaded.
ModuleVersionInfo getModuleVersionInfo(const std::string& moduleName);
/// "0.0.0.0" for a path whose extension is exactly ".ini"; otherwise the file's product version
/// with blanks removed and commas turned into points ("" when it has none).
std::string getFileVersion(const std::string& path);
