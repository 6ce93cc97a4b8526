#pragma once

#include <string>

namespace platform {

/// Loads a shared library by name or path (dlopen). A Windows-style name is tried as given, then
/// with ".dll"/".ocx" replaced by ".so", then as "lib<name>.so"; a relative name is looked for
/// beside the program first. Null when it cannot be loaded.
void* loadLibrary(const std::string& name);
/// The address of an exported entry, null when absent or without a library.
void* libraryEntry(void* library, const std::string& entry);
/// Drops one load of the library; true when it succeeded.
bool freeLibrary(void* library);
/// The library of that name when it is already loaded in this process (not loading it), else
/// null. An empty name stands for the program itself. platform::modulePath gives its file.
void* findLoadedLibrary(const std::string& name);
/// Loads a library by absolute path only when no other user could have put it there: the file
/// and its folder belong to this user or root and neither is writable by group or others.
/// Null otherwise (refusal then says why) or when it cannot be loaded (refusal stays empty).
void* loadPrivateLibrary(const std::string& absolutePath, std::string* refusal = nullptr);
} // namespace platform
