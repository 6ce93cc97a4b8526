#pragma once

#include <string>

/// Associates one file type with the program in HKEY_CLASSES_ROOT: the extension names the
/// ProgID, which carries the description, the icon ("path,index"), the verb "open" and its
/// command; then the desktop is told. False at the first key or value that cannot be written.
/// Serves the start-up associations and the file association dialog alike.
bool registerFileType(const std::string& extension, const std::string& progId, const std::string& description,
                      const std::string& command, const std::string& icon);
/// Removes the extension's association when it names exactly this ProgID (the ProgID's own
/// keys stay); false when it was not associated with it.
bool unregisterFileType(const std::string& extension, const std::string& progId);

/// The open command of the program: its path and the file, each between double quotes.
std::string associationCommand(const std::string& programPath);
/// The icon text: the program's path, a comma and the icon's index.
std::string associationIcon(const std::string& programPath, int index);
