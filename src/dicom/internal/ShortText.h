#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace dicom_internal {

/// A text kept inside its owner up to kInline bytes, on the heap beyond: the UIDs and the
/// version name of a file's meta header, which a header scan takes from every file it reads
/// (a UID is at most 64 bytes, past what a std::string keeps without a heap block).
class ShortText {
public:
    static constexpr std::size_t kInline = 64;

    ShortText() = default;
    ShortText(const ShortText& other) { assign(other.view()); }
    ShortText& operator=(const ShortText& other) {
        if (this != &other) {
            assign(other.view());
        }
        return *this;
    }
    ShortText& operator=(std::string_view text) {
        assign(text);
        return *this;
    }

    /// Takes a copy of the text, which may lie in this one's own bytes.
    void assign(std::string_view text) {
        if (text.size() <= kInline) {
            // An empty view may have no bytes at all, which memmove must not be given.
            if (!text.empty()) {
                std::memmove(m_inline, text.data(), text.size());
            }
            m_heap.reset();
        } else {
            auto bytes = std::make_unique_for_overwrite<char[]>(text.size());
            std::memcpy(bytes.get(), text.data(), text.size());
            m_heap = std::move(bytes);
        }
        m_size = text.size();
    }
    void clear() {
        m_heap.reset();
        m_size = 0;
    }

    std::string_view view() const { return {m_heap ? m_heap.get() : m_inline, m_size}; }
    operator std::string_view() const { return view(); }
    std::string str() const { return std::string(view()); }
    bool empty() const { return m_size == 0; }

private:
    std::unique_ptr<char[]> m_heap;
    std::size_t m_size = 0;
    char m_inline[kInline];
};

} // namespace dicom_internal
