#pragma once

#include <cstddef>

namespace util {

/// Storage of a pixel or byte array behind one small interface: heap blocks of the buffer cache
/// (`DataBuffer`) or memory-mapped temporary files (`MapBuffer`). Elements are reached through
/// `getData` while the buffer is locked (`BufferPtr`).
class IBufferObject {
public:
    virtual ~IBufferObject() = default;
    /// Makes the elements reachable (maps a file buffer); counted, each lock needs an unlock.
    virtual void lock() = 0;
    virtual void unlock() = 0;
    /// The size in bytes.
    virtual std::size_t getCount() const = 0;
    /// Sets the element count; 0 releases the storage. Growth does not keep the old contents.
    virtual void resize(std::size_t count) = 0;
    /// Takes a copy of other's contents.
    virtual void assign(const IBufferObject& other) = 0;
    /// Uses other's storage without owning it; other must outlive this buffer.
    virtual void attach(IBufferObject& other) = 0;
    /// Writes the storage's modification tag.
    virtual void setTag(int value) = 0;
    /// The first element, null without storage (or, for a file buffer, while unlocked).
    virtual void* getData() const = 0;
};

} // namespace util
