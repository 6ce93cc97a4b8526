#pragma once

#include <string>
#include <utility>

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

/// Opens a library of the system by its file name ("libodbc.so.2") through the loader's own
/// search only, for a library that the program opens at its first use rather than at its start.
/// Null when it cannot be loaded; reason then holds the loader's words. It stays loaded.
void* loadSystemLibrary(const std::string& fileName, std::string& reason);

/// Fills a table of entry points from a loaded library, one call of entry() each. The first
/// entry that is missing (or a library that is null) leaves the table incomplete and is named in
/// the reason; later calls then change nothing.
class LibraryEntries {
public:
    LibraryEntries(void* library, std::string libraryName)
        : m_library(library), m_libraryName(std::move(libraryName)) {
        if (m_library == nullptr) {
            m_reason = m_libraryName + " is not loaded";
        }
    }

    template <typename Entry> LibraryEntries& entry(const char* name, Entry& out) {
        if (m_reason.empty()) {
            out = reinterpret_cast<Entry>(libraryEntry(m_library, name));
            if (out == nullptr) {
                m_reason = m_libraryName + " lacks " + name;
            }
        }
        return *this;
    }
    bool complete() const { return m_reason.empty(); }
    const std::string& reason() const { return m_reason; }

private:
    void* m_library;
    std::string m_libraryName;
    std::string m_reason;
};

/// Opens a library of the system (loadSystemLibrary) and fills a table of its entries through
/// fill(LibraryEntries&, Table&). True when the table is whole; else reason says why: the
/// loader's words, or the first entry missing.
template <typename Table, typename Fill>
bool openEntryTable(const char* fileName, Table& table, Fill fill, std::string& reason) {
    void* library = loadSystemLibrary(fileName, reason);
    if (library == nullptr) {
        return false;
    }
    LibraryEntries entries(library, fileName);
    fill(entries, table);
    reason = entries.reason();
    return entries.complete();
}

/// A table of entries opened once (openEntryTable), for a function-local static that opens the
/// library at its first use. When the library or an entry is missing, the table is not handed
/// out and reason() says why, behind the prefix given.
template <typename Table> class OpenedEntryTable {
public:
    template <typename Fill>
    OpenedEntryTable(const char* fileName, const std::string& prefix, Fill fill)
        : m_loaded(openEntryTable(fileName, m_table, fill, m_reason)) {
        if (!m_loaded) {
            m_reason.insert(0, prefix);
        }
    }
    OpenedEntryTable(const OpenedEntryTable&) = delete;
    OpenedEntryTable& operator=(const OpenedEntryTable&) = delete;

    /// The whole table, or null when the library could not be opened.
    const Table* table() const { return m_loaded ? &m_table : nullptr; }
    /// Empty when the table is whole.
    const std::string& reason() const { return m_reason; }

private:
    Table m_table{};
    std::string m_reason;
    bool m_loaded;
};

/// The table of the library, opened at the first call and kept for the run: one table type per
/// library, whose first call names the file, the prefix of the reason and the filling.
template <typename Table>
const OpenedEntryTable<Table>& openedEntryTable(const char* fileName, const std::string& prefix,
                                                void (*fill)(LibraryEntries&, Table&)) {
    static const OpenedEntryTable<Table> library(fileName, prefix, fill);
    return library;
}

} // namespace platform
