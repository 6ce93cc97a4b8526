#pragma once

#include <cstddef>
#include <string>

/// The column arrays of list records, kept per thread for the next record of the same width.
/// A search builds hundreds of records of 141 texts and a new search frees them all: through the
/// heap alone that memory goes back to the system and is faulted in again each time. A returned
/// array keeps the room of its short texts, so refilling it copies without allocating.
class ColumnArrayPool {
public:
    /// An array of count empty texts, taken from this thread's pool when one of that width waits.
    static std::string* take(unsigned count);
    /// Empties the texts and keeps the array for this thread, or deletes it when the pool is full.
    static void give(std::string* columns, unsigned count);

    /// Bytes a thread keeps at most, arrays and the room of their texts together.
    static constexpr std::size_t kMaxBytes = 4u << 20;
    /// A text whose room is larger than this gives it back instead of keeping it.
    static constexpr std::size_t kMaxKeptText = 64;
};
