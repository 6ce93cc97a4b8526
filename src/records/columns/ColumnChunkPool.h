#pragma once

#include <cstddef>

#include "records/columns/ColumnChunk.h"

/// The column chunks of list records, kept per thread for the next record. A search builds
/// hundreds of records and a new search frees them all: through the heap alone that memory goes
/// back to the system and is faulted in again each time. A returned chunk keeps the room of its
/// short texts, so refilling it copies without allocating.
class ColumnChunkPool {
public:
    /// A chunk of empty texts with one sharer, from this thread's pool when one waits.
    static ColumnChunk* take();
    /// One more sharer of the chunk.
    static void share(ColumnChunk* chunk);
    /// Drops one sharer; the last one empties the texts and keeps the chunk for this thread, or
    /// deletes it when the pool is full. Null is ignored.
    static void release(ColumnChunk* chunk);
    /// A private chunk with the texts of a shared one; the caller still holds its share.
    static ColumnChunk* copyOf(const ColumnChunk& shared);

    /// Bytes a thread keeps at most, chunks and the room of their texts together: enough for
    /// the records of a 10,000-study answer (nine chunks each), so that the next search of that
    /// size refills them instead of allocating, faulting in and freeing them all again.
    static constexpr std::size_t kMaxBytes = 64u << 20;
    /// A text whose room is larger than this gives it back instead of keeping it.
    static constexpr std::size_t kMaxKeptText = 64;
};
