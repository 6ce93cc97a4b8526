#pragma once

// File and folder utilities of the client. Paths from outside may use "\" or "/" as separators;
// the paths built here use "/".

#include <string>

namespace util {

/// True when a file or folder entry exists for the path. A wildcard ("*", "?") in the last part
/// asks whether any entry of the folder matches it.
bool fileExists(const std::string& path);

} // namespace util

namespace FileUtil {

// ---- path texts ------------------------------------------------------------------------------

/// The path with a trailing separator ("" stays ""); separators are written as "/".
std::string addBackslash(const std::string& path);
/// Drive and folder part with its trailing separator; "" when there is none or it is too long.
std::string getFolder(const std::string& path);
/// The extension of the last part with its full stop, "" when there is none.
std::string getExtension(const std::string& path);
/// The path resolved against the folder of the base file: a UNC or drive path is kept, a path
/// starting with a separator gets the base's drive, any other is taken relative to the base's
/// folder and canonicalised ("." and ".." resolved). "" when it cannot be handled.
std::string resolvePath(const std::string& base, const std::string& path);
/// The text made usable as a path: non-printable and reserved characters become replacement;
/// separators (written as "/") and a drive colon stay. A "." or ".." part becomes replacement
/// characters, so text from outside can never climb out of the folder it is put in.
std::string toValidPath(const std::string& text, char replacement);
/// The text made usable as one file name (separators replaced too; "." and ".." never result).
std::string toValidFileName(const std::string& text, char replacement);
/// The text in double quotes when it holds a blank, has three or more characters and is not
/// quoted already.
std::string quotePath(const std::string& text);

// ---- folders and files (true for success) ----------------------------------------------------

/// Creates the folder and every missing parent (mode 0700: folders may hold patient data). The
/// drive, or the server and share of a UNC path, are never created; a relative path is created
/// below the working folder. A part that exists but is not a folder answers false.
bool createFolder(const std::string& path);
/// Copies a tree, overwriting files of the same name. A missing source copies nothing and
/// answers true; the first failed file or subfolder answers false.
bool copyFolder(const char* source, const char* destination);
/// Deletes a tree with read-only files; a symbolic link is removed, never followed.
bool deleteFolder(const char* folder);
/// Deletes the files and subfolders of folder that match mask; the folder stays.
bool deleteFiles(const std::string& folder, const std::string& mask);
/// Clears the read-only attribute and deletes the file.
bool removeFile(const char* path);

} // namespace FileUtil
