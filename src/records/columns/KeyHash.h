#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace records {

/// A key hash has this bit set, so that zero can mean "none made".
inline constexpr std::uint32_t kKeyHashUsed = std::uint32_t{1} << 31;

/// The hash a lookup by a text key (a study's UID) starts from: eight bytes at a time, each mixed
/// in by a multiply and a shift, the last ones as the low bytes of a word. A text of eight bytes
/// or more reads them as the end of its last eight (the bytes before them shifted out) instead of
/// one at a time. Never zero.
inline std::uint32_t hashKeyText(std::string_view text) {
    constexpr std::size_t kWord = sizeof(std::uint64_t);
    const char* const bytes = text.data();
    const std::size_t size = text.size();
    std::uint64_t hash = 0x9E3779B97F4A7C15ull ^ size;
    const auto mix = [&hash](std::uint64_t word) {
        hash = (hash ^ word) * 0xBF58476D1CE4E5B9ull;
        hash ^= hash >> 31;
    };
    const auto wordAt = [bytes](std::size_t at) {
        std::uint64_t word;
        std::memcpy(&word, bytes + at, sizeof word);
        return word;
    };
    std::size_t i = 0;
    for (; i + kWord <= size; i += kWord)
        mix(wordAt(i));
    const std::size_t rest = size - i;
    std::uint64_t tail = 0;
    if (rest != 0 && size >= kWord) {
        tail = wordAt(size - kWord) >> (8 * (kWord - rest));
    } else {
        // A short text byte by byte: a copy of a length known only now would be a call.
        for (unsigned shift = 0; i < size; ++i, shift += 8)
            tail |= std::uint64_t{static_cast<unsigned char>(bytes[i])} << shift;
    }
    mix(tail);
    return static_cast<std::uint32_t>(hash >> 32) | kKeyHashUsed;
}

} // namespace records
