#pragma once

// File-system primitives of the layer. Paths that come from outside (settings, servers, other
// programs) may use "\" as a separator; every function here accepts both "\" and "/", and paths
// the layer builds use "/". Failures come back as std::error_code (errno values), never as
// exceptions, so that callers decide what a failure means.

#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace platform {

/// Mode of files that may hold patient data (logs, settings, exports).
constexpr unsigned kPrivateFileMode = 0600;
/// Mode of folders that may hold patient data.
constexpr unsigned kPrivateFolderMode = 0700;
/// Longest path the layer handles, in bytes with the terminator.
constexpr std::size_t kMaxPath = 4096;

/// True for "/" and "\".
bool isSeparator(char c);
/// The path with every "\" turned into "/".
std::string nativePath(std::string_view path);

/// What a path names.
enum class EntryType { Missing, File, Folder, Other };

/// Type of the entry at path, following symbolic links. A path that cannot be examined gives
/// Missing, with the reason in error (no_such_file_or_directory when it is simply absent).
EntryType entryType(const std::string& path, std::error_code* error = nullptr);
/// True when a directory entry of that name exists (a dangling link counts).
bool entryExists(const std::string& path);

/// True when path itself is a symbolic link (also when written with a trailing separator).
bool isSymbolicLink(const std::string& path);

/// Creates one folder (its parent must exist). An existing entry gives errc::file_exists.
std::error_code makeFolder(const std::string& path, unsigned mode = kPrivateFolderMode);
/// Creates the folder and every missing parent with mode; an existing folder is success.
std::error_code makeFolders(const std::string& path, unsigned mode = kPrivateFolderMode);
/// Removes an empty folder.
std::error_code removeFolder(const std::string& path);
/// Removes a file or a symbolic link (never a folder, nor what a link names).
std::error_code removeFile(const std::string& path);

/// The Windows read-only attribute maps to a missing owner write permission.
bool isReadOnly(const std::string& path);
/// Gives the owner write permission back (clears the read-only attribute). A symbolic link is
/// left alone, and so is the entry it names.
std::error_code clearReadOnly(const std::string& path);

/// Renames an entry. Without replace an existing target is never overwritten, not even by a
/// target that appears during the call (errc::file_exists).
std::error_code renameEntry(const std::string& from, const std::string& to, bool replace);

/// Copies a file's bytes and permission bits. The copy is written to a temporary file beside
/// the target, flushed to disk and renamed into place, so a failed copy leaves any old target
/// whole. Without overwrite an existing target gives errc::file_exists; a read-only target is
/// never overwritten (errc::permission_denied). A mode of 0 or more gives the copy those
/// permission bits instead of the source's. Without toDisk the copy is renamed into place
/// without waiting for the disk: programs see the old or the new file, but a power loss may
/// lose it (for copies whose source stays).
std::error_code copyFile(const std::string& from, const std::string& to, bool overwrite, int mode = -1,
                         bool toDisk = true);

/// Sets the permission bits of a file (never through a symbolic link).
std::error_code setFileMode(const std::string& path, unsigned mode);

/// Copies a file's bytes into a new file that must not exist yet (created with the source's
/// permission bits), flushed to disk. A failure removes the partial new file.
std::error_code copyToNewFile(const std::string& from, const std::string& to);

/// True when both paths lie on the same file system (a rename between them can work).
bool sameFileSystem(const std::string& a, const std::string& b);

/// One entry of a folder listing.
struct FolderEntry {
    std::string name;
    EntryType type = EntryType::Other; ///< links followed; a dangling link is Other
    bool isLink = false;
};

/// The entries of a folder ("." and ".." left out) whose names match the wildcard mask, in no
/// particular order.
std::error_code listFolder(const std::string& folder, const std::string& mask, std::vector<FolderEntry>& out);

/// Windows-style wildcard match: "*" any run of characters, "?" one character, ASCII letters
/// compared without case, and "*.*" matching every name.
bool matchesWildcard(std::string_view name, std::string_view mask);

/// True when the text holds a wildcard ("*" or "?").
bool hasWildcard(std::string_view text);

} // namespace platform
