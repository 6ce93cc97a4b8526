#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/streams/ZubStream.h"

/// A growable, write-only byte stream: answer bodies, PDUs and encoded data sets are collected
/// in one. Reading gives nothing and the position is always the end. Sizes stay below 2 GiB, the
/// range its users' int lengths hold; a write beyond that throws std::length_error.
class ExpandBuffer : public ZubStream {
public:
    /// An empty buffer; the capacity grows in multiples of growthStep (at least 1).
    ExpandBuffer(bool swap, std::uint32_t growthStep);
    ~ExpandBuffer() override = default;

    bool isSeekable() const override { return false; }
    bool isReadOnly() const override { return false; }
    std::size_t read(void*, std::size_t) override { return 0; }
    /// Appends; 0 bytes change nothing.
    void write(const void* bytes, std::size_t count) override;
    std::uint64_t getLength() override { return m_size; }
    bool seek(std::int64_t, int) override { return false; }
    std::uint64_t getPosition() override { return m_size; }
    void setPosition(std::uint64_t) override {}

    /// The bytes written so far (null before the first write).
    const std::uint8_t* getData() const { return m_data.get(); }
    std::size_t size() const { return m_size; }
    std::size_t capacity() const { return m_capacity; }
    /// Makes the buffer count bytes longer and returns where those bytes go, for a writer that
    /// fills them itself; what they hold until then is undefined.
    std::uint8_t* extend(std::size_t count);
    /// Size 0; the storage is kept for reuse.
    void reset() { m_size = 0; }
    /// Frees the storage; size and capacity become 0.
    void release();
    /// Makes room for at least bytes in all (at most kMaxSize) at once, so that a body of known
    /// length is written into one block instead of growing through copies; never shrinks.
    void reserve(std::size_t bytes);

    /// Fills in a 2- or 4-byte length field that ends at position (the caller wrote a zero
    /// placeholder and took the position behind it): the bytes written since. With padEven an
    /// odd length first gets one space appended. Stored byte-swapped when the swap flag is set.
    void patchLength16(std::size_t position, bool padEven);
    void patchLength32(std::size_t position, bool padEven);

    /// The largest size the buffer holds.
    static constexpr std::size_t kMaxSize = 0x7FFFFFFF;
    /// The size of the spare large block the process holds (0: none). Its pages are given to the
    /// system lazily: they go back under memory pressure, and are reused at no cost otherwise.
    static std::size_t spareBytes();
    /// Unmaps the spare block now.
    static void dropSpare();

private:
    /// Frees a block of the given size; a large one is kept as the spare (see allocate).
    struct FreeStorage {
        FreeStorage() noexcept;
        explicit FreeStorage(std::size_t size) noexcept;
        std::size_t bytes;
        void operator()(std::uint8_t* p) const;
    };
    using Storage = std::unique_ptr<std::uint8_t[], FreeStorage>;

    /// A block of at least bytes; a large one in huge pages where the system offers them, so
    /// that filling a body of hundreds of megabytes costs hundreds of page faults, not 100,000.
    /// A large block is the process's spare when it fits: the last large block freed, whose
    /// pages are still mapped, so that the next study does not fault in and zero them again.
    static Storage allocate(std::size_t& bytes);
    /// Moves the written bytes into a block of at least capacity bytes.
    void moveTo(std::size_t capacity);
    void grow(std::size_t needed);
    std::uint32_t lengthSince(std::size_t position, bool padEven);

    Storage m_data;
    std::size_t m_capacity = 0;
    std::size_t m_size = 0;
    std::uint32_t m_growthStep;
};
