#include "platform/os/VersionBlock.h"

#include <elf.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace platform {
namespace {

constexpr size_t kMaxBlock = 4096;

// The marker is kept scrambled so that the reader's own code never holds it: a scan of a binary
// that contains this reader must find only the real block.
std::string marker() {
    static const unsigned char kScrambled[] = {0x1e, 0x0c, 0x03, 0x10, 0x07, 0x1c, 0x1b, 0x13, 0x1a};
    std::string out;
    for (unsigned char c : kScrambled) {
        out += static_cast<char>(c ^ 0x55);
    }
    out += '\0';
    return out; // "KYVERINFO" and its zero byte
}

bool isKey(const std::string& key) {
    return key == "FileDescription" || key == "ProductVersion" || key == "LegalCopyright" ||
           key == "BuildDate";
}

// Parses the texts after a marker; nothing unless they form a complete block.
std::optional<std::map<std::string, std::string>> parseAt(const std::string& bytes, size_t pos) {
    std::map<std::string, std::string> values;
    const size_t limit = std::min(bytes.size(), pos + kMaxBlock);
    while (pos < limit) {
        const size_t end = bytes.find('\0', pos);
        if (end == std::string::npos || end >= limit) {
            return std::nullopt;
        }
        const std::string entry = bytes.substr(pos, end - pos);
        if (entry.empty()) {
            return values.empty() ? std::nullopt : std::optional(values);
        }
        const size_t eq = entry.find('=');
        if (eq == std::string::npos || !isKey(entry.substr(0, eq))) {
            return std::nullopt;
        }
        values[entry.substr(0, eq)] = entry.substr(eq + 1);
        pos = end + 1;
    }
    return std::nullopt;
}

// The first complete block in the bytes.
std::optional<std::map<std::string, std::string>> findBlock(const std::string& bytes) {
    const std::string mark = marker();
    for (size_t pos = bytes.find(mark); pos != std::string::npos; pos = bytes.find(mark, pos + 1)) {
        if (auto values = parseAt(bytes, pos + mark.size())) {
            return values;
        }
    }
    return std::nullopt;
}

// count bytes at offset, or nothing when the file ends before them or they exceed the limit.
std::optional<std::string> readAt(std::ifstream& in, std::uint64_t offset, std::uint64_t count,
                                  std::uint64_t limit) {
    if (count > limit) {
        return std::nullopt;
    }
    std::string bytes(count, '\0');
    in.clear();
    in.seekg(static_cast<std::streamoff>(offset));
    if (!in.read(bytes.data(), static_cast<std::streamsize>(count))) {
        return std::nullopt;
    }
    return bytes;
}

constexpr std::uint64_t kMaxSectionTable = 1 << 20;
constexpr std::uint64_t kMaxSectionNames = 1 << 20;

// The bytes of the section ".kyver" of an ELF file of one class, found through the section
// table: a program's size does not matter. Nothing when the file has no such section.
template <typename Ehdr, typename Shdr> std::optional<std::string> elfVersionSection(std::ifstream& in) {
    const auto header = readAt(in, 0, sizeof(Ehdr), sizeof(Ehdr));
    if (!header) {
        return std::nullopt;
    }
    Ehdr ehdr;
    std::memcpy(&ehdr, header->data(), sizeof ehdr);
    if (ehdr.e_shoff == 0 || ehdr.e_shentsize != sizeof(Shdr)) {
        return std::nullopt;
    }
    const auto sectionAt = [&](std::uint64_t index) -> std::optional<Shdr> {
        const auto bytes = readAt(in, ehdr.e_shoff + index * sizeof(Shdr), sizeof(Shdr), sizeof(Shdr));
        if (!bytes) {
            return std::nullopt;
        }
        Shdr shdr;
        std::memcpy(&shdr, bytes->data(), sizeof shdr);
        return shdr;
    };
    // Many sections: the count and the index of the names move into the first entry.
    const auto first = sectionAt(0);
    if (!first) {
        return std::nullopt;
    }
    const std::uint64_t count = ehdr.e_shnum != 0 ? ehdr.e_shnum : first->sh_size;
    const std::uint64_t namesIndex = ehdr.e_shstrndx != SHN_XINDEX ? ehdr.e_shstrndx : first->sh_link;
    if (count > kMaxSectionTable / sizeof(Shdr)) {
        return std::nullopt;
    }
    const auto table = readAt(in, ehdr.e_shoff, count * sizeof(Shdr), kMaxSectionTable);
    const auto namesHeader = namesIndex < count ? sectionAt(namesIndex) : std::nullopt;
    if (!table || !namesHeader) {
        return std::nullopt;
    }
    const auto names = readAt(in, namesHeader->sh_offset, namesHeader->sh_size, kMaxSectionNames);
    if (!names) {
        return std::nullopt;
    }
    for (std::uint64_t i = 0; i < count; ++i) {
        Shdr shdr;
        std::memcpy(&shdr, table->data() + i * sizeof(Shdr), sizeof shdr);
        if (shdr.sh_name < names->size() && std::strcmp(names->c_str() + shdr.sh_name, ".kyver") == 0 &&
            shdr.sh_type == SHT_PROGBITS) {
            return readAt(in, shdr.sh_offset, shdr.sh_size, kMaxBlock);
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<std::map<std::string, std::string>> readVersionBlock(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    unsigned char ident[EI_NIDENT] = {};
    const bool elf = in.read(reinterpret_cast<char*>(ident), EI_NIDENT) &&
                     std::memcmp(ident, ELFMAG, SELFMAG) == 0 && ident[EI_DATA] == ELFDATA2LSB;
    if (elf) {
        // A binary of ours: only its own section counts, read without a scan of the file.
        const auto section = ident[EI_CLASS] == ELFCLASS64   ? elfVersionSection<Elf64_Ehdr, Elf64_Shdr>(in)
                             : ident[EI_CLASS] == ELFCLASS32 ? elfVersionSection<Elf32_Ehdr, Elf32_Shdr>(in)
                                                             : std::nullopt;
        return section ? findBlock(*section) : std::nullopt;
    }
    in.clear();
    in.seekg(0);
    return findBlock(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
}

std::optional<std::map<std::string, std::string>> parseVersionBlock(const char* bytes, std::size_t size) {
    return bytes != nullptr ? findBlock(std::string(bytes, std::min(size, kMaxBlock))) : std::nullopt;
}

std::string makeVersionBlock(const std::map<std::string, std::string>& values) {
    std::string block = marker();
    for (const auto& [key, value] : values) {
        block += key + "=" + value;
        block += '\0';
    }
    block += '\0';
    return block;
}

} // namespace platform
