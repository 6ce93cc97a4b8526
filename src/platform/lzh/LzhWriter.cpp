/*
 * Packs source files one after another into an LZH archive. Each entry is first compressed; when
 * that saves nothing, the same open source is read again from its start and copied as it is. A
 * header goes out before its data to hold the place, and is written over once the CRC and packed
 * size are known. m_size is the offset where the next entry's header belongs and moves on only
 * when an entry is complete. commit comes last, because it writes the byte that ends the archive.
 */
#include "platform/lzh/LzhWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "platform/lzh/Crc16.h"
#include "platform/lzh/Lh5Encoder.h"

namespace platform::lzh {
namespace {

constexpr std::size_t kReadSize = 1U << 20;

// Call this right after the system call that failed, since a later call may change errno.
std::error_code lastError() {
    return {errno, std::generic_category()};
}

// The source being packed, closed when its entry is done.
class SourceFile {
public:
    explicit SourceFile(const std::string& path)
        : m_fd(::open(nativePath(path).c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~SourceFile() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    // A copy would close the same descriptor a second time, perhaps after it had been given to
    // another file.
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};
constexpr char kEndOfArchive = '\0';

std::string baseName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Reads the whole source from its start in pieces, handing each to consume.
template <class Consume> void readAll(int fd, const std::string& path, Consume consume) {
    // storeEntry reads through the descriptor that packEntry has already moved forward.
    if (::lseek(fd, 0, SEEK_SET) != 0) {
        throw FileError(lastError(), "cannot read", path);
    }
    std::vector<std::uint8_t> buffer(kReadSize);
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            throw FileError(lastError(), "cannot read", path);
        }
        // A read of 0 bytes is the end of the file; consume answers false to stop earlier.
        if (got == 0 || !consume(buffer.data(), static_cast<std::size_t>(got))) {
            return;
        }
    }
}

} // namespace

LzhWriter::LzhWriter(const std::string& archivePath) : m_file(archivePath) {}

LzhEntryInfo LzhWriter::addFile(const std::string& source, const std::string& entryName) {
    const SourceFile fd(source);
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) {
        throw FileError(lastError(), "cannot open", source);
    }
    // The entry's size fields have 32 bits: 4294967295 bytes still pass, one more is refused.
    if (static_cast<std::uint64_t>(st.st_size) > UINT32_MAX) {
        throw std::length_error("an LZH entry holds less than 4 GiB: " + source);
    }
    LzhEntryInfo entry;
    entry.name = entryName.empty() ? baseName(source) : entryName;
    entry.method = kMethodLh5;
    entry.originalSize = static_cast<std::uint32_t>(st.st_size);
    entry.modified = static_cast<std::uint32_t>(st.st_mtime);
    (void)makeLevelTwoHeader(entry); // checks the name before anything is written
    entry = packEntry(fd.get(), source, entry);
    if (entry.method == kMethodStored) {
        entry = storeEntry(fd.get(), source, entry);
    }
    return entry;
}

// Writes the header with sizes still unknown, packs behind it and completes the header. The
// packing stops as soon as it cannot end smaller than the source; the caller then stores it.
LzhEntryInfo LzhWriter::packEntry(int source, const std::string& path, LzhEntryInfo entry) {
    const std::uint64_t start = m_size;
    const std::string placeholder = makeLevelTwoHeader(entry);
    m_file.write(placeholder);
    std::uint64_t packed = 0;
    Lh5Encoder encoder([&](const std::uint8_t* data, std::size_t size) {
        m_file.write(data, size);
        packed += size;
    });
    std::uint64_t read = 0;
    std::uint16_t crc = 0;
    readAll(source, path, [&](const std::uint8_t* data, std::size_t size) {
        crc = updateCrc16(crc, data, size);
        read += size;
        encoder.write(data, size);
        return packed < entry.originalSize;
    });
    // finish can still put out bytes, so packed is compared again below. Of a 100-byte source, 99
    // packed bytes are kept, while 100 lead to a stored entry; an empty source is stored too, as 0
    // < 0 fails.
    if (packed < entry.originalSize && read == entry.originalSize) {
        encoder.finish();
    }
    if (read != entry.originalSize || packed >= entry.originalSize) {
        // m_size has not moved, so storeEntry starts at this same offset.
        m_file.truncate(start);
        entry.method = kMethodStored; // packing does not pay, or the source changed under us
        return entry;
    }
    entry.crc = crc;
    entry.packedSize = static_cast<std::uint32_t>(packed);
    const std::string header = makeLevelTwoHeader(entry);
    // This header must be as long as the placeholder, or it would run into the packed data behind
    // it.
    m_file.writeAt(start, header.data(), header.size());
    m_size = start + header.size() + packed;
    return entry;
}

// Copies the source unpacked, as many bytes as it had when the entry was started.
LzhEntryInfo LzhWriter::storeEntry(int source, const std::string& path, LzhEntryInfo entry) {
    const std::uint64_t start = m_size;
    m_file.write(makeLevelTwoHeader(entry));
    std::uint64_t read = 0;
    std::uint16_t crc = 0;
    readAll(source, path, [&](const std::uint8_t* data, std::size_t size) {
        // Bytes the source gained since fstat are left out. With 1,500,000 bytes and full reads,
        // the first piece gives 1,048,576 and the second at most 451,424.
        const std::size_t take =
            static_cast<std::size_t>(std::min<std::uint64_t>(size, entry.originalSize - read));
        crc = updateCrc16(crc, data, take);
        m_file.write(data, take);
        read += take;
        return read < entry.originalSize;
    });
    if (read != entry.originalSize) {
        throw FileError(std::make_error_code(std::errc::io_error), "changed while being read:", path);
    }
    entry.crc = crc;
    entry.packedSize = entry.originalSize;
    const std::string header = makeLevelTwoHeader(entry);
    m_file.writeAt(start, header.data(), header.size());
    m_size = start + header.size() + entry.originalSize;
    return entry;
}

void LzhWriter::commit() {
    m_file.write(&kEndOfArchive, 1);
    m_file.commit();
}

LzhEntryInfo packFile(const std::string& source, const std::string& archivePath) {
    LzhWriter writer(archivePath);
    LzhEntryInfo entry = writer.addFile(source);
    // Not reached when addFile throws, so an archive without its entry is never committed.
    writer.commit();
    return entry;
}

} // namespace platform::lzh
