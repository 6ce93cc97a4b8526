#pragma once

#include <string>

namespace zub {

/// Converts between UTF-8 and the code page the server speaks on the wire (CP932 by default).
/// Characters that cannot be converted are substituted, as the Windows conversions do.
class TextCodec {
public:
    explicit TextCodec(std::string codePage);

    std::string toUtf8(const std::string& wire) const;
    std::string fromUtf8(const std::string& utf8) const;
    /// UTF-16LE bytes of a UTF-8 text (the server's Unicode name field).
    static std::string utf16le(const std::string& utf8);
    const std::string& codePage() const { return m_codePage; }

private:
    std::string m_codePage;
};

} // namespace zub
