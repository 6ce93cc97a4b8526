#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

/// Byte length of the UTF-8 character that starts at pos: 1 to 4 for a well-formed character,
/// 1 for a byte that does not start one (a stray trail byte, an overlong form, a surrogate, a
/// cut-off sequence), 0 at or beyond the end. Stepping by it never splits a character and
/// never reads past the end, whatever the bytes are.
std::size_t utf8CharLength(std::string_view text, std::size_t pos);

/// True when the bytes at pos form one well-formed UTF-8 character of two or more bytes (the
/// UTF-8 counterpart of a lead byte with its trail byte).
bool isUtf8Multibyte(std::string_view text, std::size_t pos);

/// How many bytes at pos make one malformed run, the bytes that sanitizeUtf8 replaces with one
/// substitute: 0 where a well-formed character (or nothing) starts.
std::size_t utf8MalformedLength(std::string_view text, std::size_t pos);

/// True when the whole text is well-formed UTF-8.
bool isValidUtf8(std::string_view text);

/// The text with every byte that does not belong to a well-formed character replaced by
/// U+FFFD, as the system conversion does with malformed input.
std::string sanitizeUtf8(std::string_view text);
/// The same with another substitute for each malformed run (for a target that cannot hold
/// U+FFFD, "?").
std::string sanitizeUtf8(std::string_view text, std::string_view substitute);

/// Start of the last whole character that ends at or before limit, so that text.substr(0, n)
/// keeps whole characters only.
std::size_t utf8CutPosition(std::string_view text, std::size_t limit);

} // namespace platform
