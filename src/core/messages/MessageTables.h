#pragma once

#include <cstddef>
#include <cstdint>

namespace util::detail {

/// Number of message ids: 0 to 3,972.
inline constexpr std::size_t kMessageCount = 3973;

/// The offset of a missing text.
inline constexpr std::uint32_t kNoText = 0xFFFFFFFF;

/// One compiled-in table: its texts one after another, each ended by its zero, and where each
/// id's text starts. Offsets rather than pointers leave the tables without relocations, so that
/// a start neither writes nor copies their pages.
struct MessageTable {
    const char* texts;
    const std::uint32_t* starts; ///< kMessageCount offsets into texts, kNoText for none

    /// The text of the id (below kMessageCount); null for a missing one.
    const char* operator[](std::size_t id) const {
        return starts[id] == kNoText ? nullptr : texts + starts[id];
    }
};

// The three compiled-in tables, generated from data/messages.
extern const MessageTable kJapaneseMessages;
extern const MessageTable kEnglishMessages;
extern const MessageTable kThirdMessages;

} // namespace util::detail
