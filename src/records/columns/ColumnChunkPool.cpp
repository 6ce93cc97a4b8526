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

// The room of a text that lives inside the string itself.
const std::size_t kInsideRoom = std::string().capacity();

// The heap room of a text; a short text lives inside the string itself.
std::size_t heapRoom(const std::string& text) {
    return text.capacity() > kInsideRoom ? text.capacity() : 0;
}

// Empties the written texts and notes in the chunk the bytes it then keeps, for take to
// subtract without walking the texts again.
void empty(ColumnChunk& chunk) {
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
    chunk.pooledBytes = bytes;
}

} // namespace

ColumnChunk* ColumnChunkPool::take() {
    if (t_poolGone || t_pool.chunks.empty())
        return new ColumnChunk;
    ColumnChunk* chunk = t_pool.chunks.back();
    t_pool.chunks.pop_back();
    t_pool.bytes -= chunk->pooledBytes;
    return chunk;
}

void ColumnChunkPool::share(ColumnChunk* chunk) {
    chunk->sharers.fetch_add(1, std::memory_order_relaxed);
}

void ColumnChunkPool::release(ColumnChunk* chunk) {
    if (chunk == nullptr || chunk->sharers.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    empty(*chunk);
    if (t_poolGone || t_pool.bytes + chunk->pooledBytes > kMaxBytes) {
        delete chunk;
        return;
    }
    t_pool.chunks.push_back(chunk);
    t_pool.bytes += chunk->pooledBytes;
}

ColumnChunk* ColumnChunkPool::copyOf(const ColumnChunk& shared) {
    ColumnChunk* own = take();
    own->written = shared.written;
    for (unsigned slot = 0; slot < ColumnChunk::kWidth; ++slot)
        if (shared.written & (1u << slot))
            own->texts[slot] = shared.texts[slot];
    return own;
}
