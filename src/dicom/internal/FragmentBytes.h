#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace dicom_internal {

/// The bytes of one fragment: inside the fragment up to kInline of them, on the heap beyond, or
/// none (deferred, released or empty). A header scan meets a short bulk value in every file (the
/// meta header's two version bytes), which would otherwise cost a heap block each. Reads as the
/// owning array pointer it replaces: get(), a test for null, an index.
class FragmentBytes {
public:
    static constexpr std::size_t kInline = 8;

    FragmentBytes() = default;
    FragmentBytes(const FragmentBytes&) = delete;
    FragmentBytes& operator=(const FragmentBytes&) = delete;
    ~FragmentBytes() { reset(); }

    /// Takes ownership of a heap block of the caller's.
    FragmentBytes& operator=(std::unique_ptr<std::uint8_t[]> heap) {
        reset();
        m_data = heap.release();
        return *this;
    }

    /// Room for size bytes, left unset, in place of the bytes held.
    std::uint8_t* allocate(std::size_t size) {
        reset();
        m_data = size <= kInline ? m_inline : new std::uint8_t[size];
        return m_data;
    }

    void reset() noexcept {
        if (m_data != m_inline) {
            delete[] m_data;
        }
        m_data = nullptr;
    }

    std::uint8_t* get() const { return m_data; }
    explicit operator bool() const { return m_data != nullptr; }
    bool operator==(std::nullptr_t) const { return m_data == nullptr; }
    std::uint8_t& operator[](std::size_t index) const { return m_data[index]; }

private:
    std::uint8_t* m_data = nullptr;
    std::uint8_t m_inline[kInline];
};

} // namespace dicom_internal
