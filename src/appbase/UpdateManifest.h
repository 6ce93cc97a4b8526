#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/crypto/Ed25519.h"

/// The signed list of the program files the server hands out ("KyClient.manifest" with its
/// detached Ed25519 signature "KyClient.manifest.sig"). The text:
///
///     KyClient manifest 1
///     serial <number>
///     file <sha256 hex> <size> <version> <name>
///
/// one "file" line per file; the name is the rest of the line, relative to the program folder,
/// "\" read as "/". Nothing of a downloaded file is used unless this list, verified with the
/// release key, names it with the same size and digest.
class UpdateManifest {
public:
    struct Entry {
        std::string version;
        std::uint64_t size = 0;
        std::string sha256; ///< lower-case hex
    };

    /// Verifies the signature over the text with the key and reads it; false with the reason
    /// when the signature does not verify or a line is malformed.
    bool load(const std::string& text, const std::string& signature, const platform::Ed25519PublicKey& key,
              std::string& error);

    std::uint64_t serial() const { return m_serial; }
    /// The entry of a name as the server lists it; null when the list has none.
    const Entry* find(const std::string& name) const;
    /// True when the downloaded bytes have the entry's size and digest.
    static bool matches(const Entry& entry, const unsigned char* bytes, std::size_t size);

    /// A name that stays below the folder it is put in: not empty, relative (no leading
    /// separator, no drive), no "." or ".." part, with "\" read as a separator.
    static bool isSafeName(const std::string& name);
    /// The name with "/" separators.
    static std::string normalName(const std::string& name);

private:
    bool parse(const std::string& text, std::string& error);

    std::uint64_t m_serial = 0;
    std::map<std::string, Entry> m_entries;
};
