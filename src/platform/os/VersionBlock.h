#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>

namespace platform {

/// Our binaries carry their version texts in a block of their own (section ".kyver", made by
/// ky_embed_version in CMake): a marker, then "Key=Value" texts each ending with a zero byte,
/// then an empty text. Keys: FileDescription, ProductVersion, LegalCopyright and BuildDate (the
/// time the build was configured, as "Dec 22 2021 09:51:14").
///
/// Reads the block of a file; nothing when the file has none or cannot be read. In an ELF file
/// (a program or library) only its section ".kyver" is read, found through the section table,
/// so that the cost does not grow with the binary. Any other file is searched for its first
/// well-formed block, so plain test files serve as fixtures.
std::optional<std::map<std::string, std::string>> readVersionBlock(const std::string& path);

/// The texts of the first well-formed block within the bytes (a binary's own block as loaded);
/// nothing when there is none.
std::optional<std::map<std::string, std::string>> parseVersionBlock(const char* bytes, std::size_t size);

/// The bytes of a block for the given texts, as ky_embed_version writes it.
std::string makeVersionBlock(const std::map<std::string, std::string>& values);

} // namespace platform
