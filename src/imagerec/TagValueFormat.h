#pragma once

// The display format items of the data dictionary ("%g kVp", "%.1f", "TimeSec", "mm") come from
// a settings file that a site edits. An item is only ever used with exactly one checked
// conversion, so that a stray "%n", a second conversion or a huge width can never reach printf.

#include <optional>
#include <string>

struct CTagDicItem;

namespace tagformat {

/// The item applied printf-style to a number or a text: it must hold exactly one conversion
/// %[flags][width][.precision] of the given letter ('d', 'f' or 'g' for numbers, 's' for texts)
/// with width and precision of at most 64, besides any "%%"; nullopt when it does not.
std::optional<std::string> formatNumber(const std::string& item, double value);
std::optional<std::string> formatInteger(const std::string& item, long long value);
std::optional<std::string> formatText(const std::string& item, const std::string& text);

/// The element's display text with the dictionary item's format applied (scale included); the
/// text unchanged when the item has no format or the format does not fit its value.
std::string applyFormat(const std::string& text, const CTagDicItem& item);

} // namespace tagformat
