#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

/// A column's text where its record keeps it: a view whose bytes are followed by a zero byte,
/// so that it also serves C calls, and that turns into a std::string where a caller keeps a copy.
/// It stays valid as long as the record's text it views (see TreeItem::getValue).
class ColumnText : public std::string_view {
public:
    constexpr ColumnText() noexcept : std::string_view("", 0) {}
    ColumnText(const std::string& text) noexcept : std::string_view(text) {}
    /// A temporary text would be gone before the view is read.
    ColumnText(std::string&&) = delete;
    /// Bytes followed by a zero byte at data[size].
    constexpr ColumnText(const char* data, std::size_t size) noexcept : std::string_view(data, size) {}

    const char* c_str() const noexcept { return data(); }
    std::string str() const { return std::string(data(), size()); }
    explicit operator std::string() const { return str(); }
};

namespace records {
inline std::string joinTexts(std::string_view a, std::string_view b) {
    std::string joined;
    joined.reserve(a.size() + b.size());
    return joined.append(a).append(b);
}
} // namespace records

// C++20 has no string + view: these join a column's text with the other texts callers use.
inline std::string operator+(const std::string& a, ColumnText b) {
    return records::joinTexts(a, b);
}
inline std::string operator+(std::string&& a, ColumnText b) {
    return std::move(a.append(b));
}
inline std::string operator+(ColumnText a, std::string_view b) {
    return records::joinTexts(a, b);
}
inline std::string operator+(ColumnText a, const std::string& b) {
    return records::joinTexts(a, b);
}
inline std::string operator+(ColumnText a, const char* b) {
    return records::joinTexts(a, b);
}
inline std::string operator+(const char* a, ColumnText b) {
    return records::joinTexts(a, b);
}
