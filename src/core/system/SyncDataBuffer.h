#pragma once

#include <memory>
#include <mutex>
#include <string>

class CacheBuffer;

namespace util {

/// A byte buffer with its own lock, stored in a block of the buffer cache. A buffer with a name
/// shares the cache's block of that name with every other buffer of the name; a buffer without
/// one owns a private block.
class SyncDataBuffer {
public:
    explicit SyncDataBuffer(std::string name = {});
    ~SyncDataBuffer();
    SyncDataBuffer(const SyncDataBuffer&) = delete;
    SyncDataBuffer& operator=(const SyncDataBuffer&) = delete;

    /// Sets the byte count; 0 releases the block. Growing beyond the block's capacity does not
    /// keep the old bytes; zeroFill sets all count bytes to 0. A negative count changes nothing.
    void resize(int count, bool zeroFill = false);
    /// Takes size and bytes of other. Never holds both locks at once; callers must not change
    /// either buffer meanwhile.
    void assign(const SyncDataBuffer& other);

    /// The first byte, null without a block or without storage.
    unsigned char* getData() const;
    /// The byte count, 0 without a block.
    int getCount() const;
    /// True when there is no block or the block has no storage.
    bool isEmpty() const;
    /// Always false: the buffer never wraps memory it does not own.
    bool isAttached() const { return false; }
    /// Stores value in the block's tag (nothing without a block).
    void setTag(int value);

private:
    void releaseLocked();

    std::string m_name;
    CacheBuffer* m_block = nullptr;
    std::unique_ptr<CacheBuffer> m_privateBlock; // set while the block is private
    mutable std::recursive_mutex m_lock;
};

} // namespace util
