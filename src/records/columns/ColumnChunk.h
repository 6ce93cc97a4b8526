#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

/// Sixteen consecutive column texts of a record. A copy of a record shares its chunks with the
/// original; whichever of them writes into a shared chunk first takes a private copy of those
/// sixteen texts, so copying a record costs a count per chunk and writing after it costs a
/// chunk, never the whole row. The count is atomic: a record and its copies may end on
/// different threads.
struct ColumnChunk {
    static constexpr unsigned kWidth = 16;

    std::atomic<unsigned> sharers{1};
    /// A bit per text that was written since the chunk left the pool; the others are empty.
    std::uint16_t written = 0;
    /// The bytes the chunk held when it last went back to a pool (itself and its texts' room).
    std::size_t pooledBytes = 0;
    std::string texts[kWidth];

    bool isShared() const { return sharers.load(std::memory_order_acquire) != 1; }
};
