#pragma once

#include <string>

/// Writes one file type's association in HKEY_CLASSES_ROOT: the extension names the ProgID,
/// which carries the description, the icon ("path,index"), the verb "open" and its command.
/// Every one of the five keys is tried, also after one failed; false when any failed. The
/// desktop is not told.
bool writeFileType(const std::string& extension, const std::string& progId, const std::string& description,
                   const std::string& command, const std::string& icon);
/// writeFileType, then the desktop is told (the file association dialog's form).
bool registerFileType(const std::string& extension, const std::string& progId, const std::string& description,
                      const std::string& command, const std::string& icon);
/// True when the extension names the ProgID and the ProgID's open command is the command, each
/// compared byte for byte (texts of at most 260 bytes with their zero); the description and
/// the icon are not looked at.
bool isFileTypeRegistered(const std::string& extension, const std::string& progId,
                          const std::string& command);
/// Removes the extension's association when it names exactly this ProgID (the ProgID's own
/// keys stay); false when it was not associated with it.
bool unregisterFileType(const std::string& extension, const std::string& progId);

/// The open command of the program: its path and the file, each between double quotes.
std::string associationCommand(const std::string& programPath);
/// The icon text: the program's path, a comma and the icon's index.
std::string associationIcon(const std::string& programPath, int index);
