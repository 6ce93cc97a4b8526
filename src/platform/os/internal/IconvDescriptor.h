#pragma once

// One iconv descriptor, shared by the code page converter and the code page 932 table it is
// filled from; not for use outside os/.

#include <iconv.h>

#include <string>
#include <string_view>

namespace platform::internal {

/// One iconv descriptor, reset before each use so that a stateful encoding (ISO-2022-JP)
/// starts every text in its initial state.
class IconvDescriptor {
public:
    IconvDescriptor(const std::string& to, const std::string& from);
    ~IconvDescriptor();
    IconvDescriptor(const IconvDescriptor&) = delete;
    IconvDescriptor& operator=(const IconvDescriptor&) = delete;

    /// False when the system does not know either encoding.
    bool valid() const;

    /// Converts as much of in as iconv accepts, appending to out. Returns 0 when all input was
    /// taken, else the errno that stopped it (EILSEQ, EINVAL); in points at the offending bytes.
    int run(std::string_view& in, std::string& out);

    /// Writes what a stateful encoding needs to return to its initial state.
    void finish(std::string& out);

    /// Back to the initial state, for the next text.
    void reset();

    /// For a descriptor into UTF-8: true when every byte below 0x80, read alone, comes out as
    /// itself, so that the lower half of the source page is ASCII.
    bool keepsAscii();

private:
    iconv_t m_cd;
};

} // namespace platform::internal
