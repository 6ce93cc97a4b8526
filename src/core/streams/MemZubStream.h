#pragma once

#include <cstdint>
#include <vector>

#include "core/streams/ZubStream.h"

/// A stream over an owned growable buffer, or a read-only view of bytes somebody else owns.
/// Writes always append to the owned buffer; reads use the view while one is attached.
class MemZubStream : public ZubStream {
public:
    explicit MemZubStream(bool swap = false) : ZubStream(swap) {}

    // The readers of the base class take the bytes from the read window without calling these,
    // so they are final: an override would not see every read.
    bool isReadOnly() const override { return m_readOnly; }
    std::size_t read(void* buffer, std::size_t count) final;
    void write(const void* buffer, std::size_t count) override;
    std::uint64_t getLength() final;
    bool seek(std::int64_t offset, int origin) final;
    std::uint64_t getPosition() final;
    void setPosition(std::uint64_t position) final;
    /// All bytes from the position on.
    std::string_view lendBytes() final;
    /// Writes append to the owned buffer, whatever the read position.
    std::uint64_t getWritePosition() override { return m_buffer.size(); }

    /// Reads from the given bytes (not owned, must outlive the view); the position stays.
    void attach(const void* data, std::uint64_t length);
    /// Makes the owned buffer visible again.
    void detach();
    /// Sizes the owned buffer to exactly n bytes and fills it with one read of a seekable source
    /// (a file); false when the source delivered another count (the rest stays zero). A source
    /// that arrives (a server's answer, which may claim more than it holds) is read in pieces
    /// into a buffer that grows only with what came; false when it ends first, the buffer then
    /// holding what came.
    bool loadFromStream(ZubStream& source, std::uint64_t n);
    /// The owned bytes.
    std::uint8_t* getData() { return m_buffer.data(); }
    const std::uint8_t* getData() const { return m_buffer.data(); }

private:
    /// The most that loading an arriving source holds ahead of the bytes that came.
    static constexpr std::size_t kArrivingPiece = 1 << 20;

    bool loadArriving(ZubStream& source, std::uint64_t n, std::uint64_t position);
    const std::uint8_t* bytes() const { return m_view ? m_view : m_buffer.data(); }
    /// Moves to position: through the read window while it lies within the bytes, else in
    /// m_position (a position past the end, or a stream without bytes).
    void place(std::uint64_t position);

    std::vector<std::uint8_t> m_buffer;
    const std::uint8_t* m_view = nullptr;
    std::uint64_t m_viewLength = 0;
    std::uint64_t m_position = 0; // the position while there is no read window
    bool m_readOnly = false;
};
