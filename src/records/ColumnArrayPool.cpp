/*
 * Recycles string arrays per thread: give empties an array and shelves it by width, take hands the
 * last shelved one of that width out again. A running byte count covers the shelved arrays and the
 * heap room of their texts, so both calls must measure an array the same way. The width passed to
 * give must be the one the array was taken with.
 */
#include "records/ColumnArrayPool.h"

#include <vector>

namespace {

struct Shelf {
    unsigned count;
    std::vector<std::string*> arrays;
};

// One per thread. An array given back while the thread's pool is being destroyed (a record that
// outlives it) is deleted at once.
struct Pool {
    std::vector<Shelf> shelves;
    std::size_t bytes = 0;
    ~Pool();
};

// A plain bool has no destructor, so it can still be read after the pool itself is destroyed.
thread_local bool t_poolGone = false;
thread_local Pool t_pool;

Pool::~Pool() {
    t_poolGone = true;
    for (Shelf& shelf : shelves)
        for (std::string* columns : shelf.arrays)
            delete[] columns;
}

std::size_t arrayBytes(unsigned count) {
    return count * sizeof(std::string);
}

// The heap room of a text; a short text lives inside the string itself.
std::size_t heapRoom(const std::string& text) {
    static const std::size_t inside = std::string().capacity();
    return text.capacity() > inside ? text.capacity() : 0;
}

Shelf* shelfOf(unsigned count) {
    for (Shelf& shelf : t_pool.shelves)
        if (shelf.count == count)
            return &shelf;
    return nullptr;
}

} // namespace

std::string* ColumnArrayPool::take(unsigned count) {
    if (!t_poolGone) {
        Shelf* shelf = shelfOf(count);
        if (shelf && !shelf->arrays.empty()) {
            std::string* columns = shelf->arrays.back();
            shelf->arrays.pop_back();
            // Shelved arrays are not touched, so this subtracts just what give added.
            for (unsigned i = 0; i < count; ++i)
                t_pool.bytes -= heapRoom(columns[i]);
            t_pool.bytes -= arrayBytes(count);
            return columns;
        }
    }
    return new std::string[count];
}

void ColumnArrayPool::give(std::string* columns, unsigned count) {
    if (columns == nullptr)
        return;
    std::size_t bytes = arrayBytes(count);
    for (unsigned i = 0; i < count; ++i) {
        // Clearing keeps a text's room, so a large text is swapped with a fresh string to free it
        // before the array is measured.
        if (columns[i].capacity() > kMaxKeptText)
            std::string().swap(columns[i]);
        else
            columns[i].clear();
        bytes += heapRoom(columns[i]);
    }
    if (t_poolGone || t_pool.bytes + bytes > kMaxBytes) {
        delete[] columns;
        return;
    }
    Shelf* shelf = shelfOf(count);
    if (!shelf)
        shelf = &t_pool.shelves.emplace_back(Shelf{count, {}});
    shelf->arrays.push_back(columns);
    t_pool.bytes += bytes;
}
