#pragma once

#include <cstddef>
#include <cstdint>

namespace util {

/// A byte block that grows while keeping its contents: answer bodies and PDUs collect in one.
/// Small blocks live on the heap; from kMappedSize on the block is its own anonymous mapping,
/// grown in place or moved by the kernel (no copy) and offered huge pages, because touching
/// fresh pages one by one costs more than the bytes themselves once bodies reach megabytes.
class GrowableBytes {
public:
    GrowableBytes() = default;
    ~GrowableBytes();
    GrowableBytes(GrowableBytes&& other) noexcept;
    GrowableBytes& operator=(GrowableBytes&& other) noexcept;
    GrowableBytes(const GrowableBytes&) = delete;
    GrowableBytes& operator=(const GrowableBytes&) = delete;

    /// Makes the capacity at least bytes, keeping the first `keep` bytes (at most the old
    /// capacity). Throws std::bad_alloc when the memory cannot be had; the block is unchanged.
    void reserve(std::size_t bytes, std::size_t keep);
    /// Frees the storage.
    void release();

    std::uint8_t* data() const { return m_data; }
    std::size_t capacity() const { return m_capacity; }

    /// Blocks of this size and more are mappings of their own.
    static constexpr std::size_t kMappedSize = 1 << 20;

private:
    std::uint8_t* m_data = nullptr;
    std::size_t m_capacity = 0;
    bool m_mapped = false;
};

} // namespace util
