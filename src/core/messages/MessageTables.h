#pragma once

#include <cstddef>

namespace util::detail {

/// Number of message ids: 0 to 3,972.
inline constexpr std::size_t kMessageCount = 3973;

// The three compiled-in tables, generated from data/messages. A null entry is a missing text.
extern const char* const kJapaneseMessages[kMessageCount];
extern const char* const kEnglishMessages[kMessageCount];
extern const char* const kThirdMessages[kMessageCount];

} // namespace util::detail
