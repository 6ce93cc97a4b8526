#include "records/columns/ColumnChunkPool.h"

#include <vector>

namespace {

// One per thread. A chunk released while the thread's pool is being destroyed (a record that
// outlives it) is deleted at once.
struct Pool {
    std::vector<ColumnChunk*> chunks;
    std::size_t bytes = 0;
    ~Pool();
};

thread_local bool t_poolGone = false;
thread_local Pool t_pool;

Pool::~Pool() {
    t_poolGone = true;
    for (ColumnChunk* chunk : chunks)
        delete chunk;
}

// The heap room of a text; a short text lives inside the string itself.
std::size_t heapRoom(const std::string& text) {
    static const std::size_t inside = std::string().capacity();
    return text.capacity() > inside ? text.capacity() : 0;
}

// Empties the written texts and gives the bytes the chunk then keeps.
std::size_t emptied(ColumnChunk& chunk) {
    std::size_t bytes = sizeof(ColumnChunk);
    for (unsigned slot = 0; slot < ColumnChunk::kWidth; ++slot) {
        std::string& text = chunk.texts[slot];
        if (chunk.written & (1u << slot)) {
            if (text.capacity() > ColumnChunkPool::kMaxKeptText)
                std::string().swap(text);
            else
                text.clear();
        }
        bytes += heapRoom(text);
    }
    chunk.written = 0;
    chunk.sharers.store(1, std::memory_order_relaxed);
    return bytes;
}

} // namespace

ColumnChunk* ColumnChunkPool::take() {
    if (t_poolGone || t_pool.chunks.empty())
        return new ColumnChunk;
    ColumnChunk* chunk = t_pool.chunks.back();
    t_pool.chunks.pop_back();
    t_pool.bytes -= sizeof(ColumnChunk);
    for (const std::string& text : chunk->texts)
        t_pool.bytes -= heapRoom(text);
    return chunk;
}

void ColumnChunkPool::share(ColumnChunk* chunk) {
    chunk->sharers.fetch_add(1, std::memory_order_relaxed);
}

void ColumnChunkPool::release(ColumnChunk* chunk) {
    if (chunk == nullptr || chunk->sharers.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    const std::size_t bytes = emptied(*chunk);
    if (t_poolGone || t_pool.bytes + bytes > kMaxBytes) {
        delete chunk;
        return;
    }
    t_pool.chunks.push_back(chunk);
    t_pool.bytes += bytes;
}

ColumnChunk* ColumnChunkPool::copyOf(const ColumnChunk& shared) {
    ColumnChunk* own = take();
    own->written = shared.written;
    for (unsigned slot = 0; slot < ColumnChunk::kWidth; ++slot)
        if (shared.written & (1u << slot))
            own->texts[slot] = shared.texts[slot];
    return own;
}
