#pragma once

// Writes LZH archives (level 2 headers, -lh5- packing, -lh0- for entries packing cannot shrink)
// through a temporary file renamed into place, so a reader never sees half an archive. Sources
// are read and packed in pieces: an entry of any size up to 4 GiB costs a few hundred KiB.

#include <string>

#include "platform/lzh/LzhHeader.h"
#include "platform/os/SafeFile.h"

namespace platform::lzh {

class LzhWriter {
public:
    /// Starts a new archive at archivePath (throws FileError).
    explicit LzhWriter(const std::string& archivePath);

    /// Adds the file at source, stored under entryName or, when that is empty, under the
    /// source's base name. Throws FileError for an unreadable source or a failed write,
    /// std::length_error for a source of 4 GiB or more, std::invalid_argument for a bad name.
    LzhEntryInfo addFile(const std::string& source, const std::string& entryName = {});

    /// Ends the archive and renames it into place (throws FileError).
    void commit();

private:
    LzhEntryInfo packEntry(int source, const std::string& path, LzhEntryInfo entry);
    LzhEntryInfo storeEntry(int source, const std::string& path, LzhEntryInfo entry);

    SafeFileWriter m_file;
    std::uint64_t m_size = 0;
};

/// Packs one file into a new archive holding just that file under its base name.
LzhEntryInfo packFile(const std::string& source, const std::string& archivePath);

} // namespace platform::lzh
