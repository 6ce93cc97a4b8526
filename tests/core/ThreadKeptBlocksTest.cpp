// Freed blocks a thread keeps, and the keeper that gives them back when the thread ends.

#include "core/system/ThreadKeptBlocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace thread_kept_blocks_test {

constinit thread_local util::FreedBlockList t_blocks{};
constinit thread_local util::ThreadKeeping t_keeping{};
std::atomic<int> g_released{0};

void releaseBlocks() noexcept {
    t_blocks.freeAll();
    g_released.fetch_add(1);
}

/// Frees a block as the pools do: kept while the thread may keep it, else back to the heap.
void giveBack(void* block) {
    if (util::mayKeepBlocks<releaseBlocks>(t_keeping)) {
        t_blocks.push(block);
    } else {
        ::operator delete(block);
    }
}

TEST(ThreadKeptBlocksTest, BlocksComeBackLastFirstAndGoWithTheirThread) {
    g_released = 0;
    std::thread worker([] {
        void* first = ::operator new(64);
        void* second = ::operator new(64);
        giveBack(first);
        giveBack(second);
        EXPECT_EQ(t_blocks.pop(), second);
        EXPECT_EQ(t_blocks.pop(), first);
        EXPECT_TRUE(t_blocks.empty());
        giveBack(first);
        giveBack(second);
        EXPECT_EQ(g_released.load(), 0);
    });
    worker.join();
    // The keeper ran once, at the thread's end, and left nothing kept (LeakSanitizer checks).
    EXPECT_EQ(g_released.load(), 1);
}

TEST(ThreadKeptBlocksTest, EachThreadSetsUpItsOwnKeeperOnlyWhenItKeeps) {
    g_released = 0;
    std::vector<std::thread> workers;
    workers.emplace_back([] { giveBack(::operator new(32)); });
    workers.emplace_back([] { giveBack(::operator new(32)); });
    workers.emplace_back([] { EXPECT_TRUE(t_blocks.empty()); });
    for (std::thread& worker : workers) {
        worker.join();
    }
    EXPECT_EQ(g_released.load(), 2);
}

// The list apart from the blocks grows past its first room and gives them back last first,
// untouched: a block's bytes are never read or written by keeping it.
TEST(ThreadKeptBlocksTest, BlocksListedApartComeBackLastFirstAndUntouched) {
    constexpr int kBlocks = 1000;
    constexpr unsigned char kFill = 0xA5;
    util::FreedBlockStack kept;
    std::vector<void*> blocks;
    for (int i = 0; i < kBlocks; ++i) {
        blocks.push_back(::operator new(16));
        std::memset(blocks.back(), kFill, 16);
        ASSERT_TRUE(kept.push(blocks.back()));
    }
    for (int i = kBlocks - 1; i >= 0; --i) {
        ASSERT_FALSE(kept.empty());
        void* block = kept.pop();
        ASSERT_EQ(block, blocks[static_cast<std::size_t>(i)]);
        const auto* bytes = static_cast<const unsigned char*>(block);
        ASSERT_TRUE(std::all_of(bytes, bytes + 16, [](unsigned char b) { return b == kFill; }));
        ::operator delete(block);
    }
    EXPECT_TRUE(kept.empty());
    kept.freeList();
    EXPECT_TRUE(kept.empty());
}

/// Blocks one after another in one room, so that their address order is their number's.
class NumberedBlocks {
public:
    static constexpr std::size_t kBlockBytes = 64;
    explicit NumberedBlocks(std::size_t count) : m_room(count * kBlockBytes / sizeof(std::max_align_t)) {}
    void* block(std::size_t number) { return reinterpret_cast<char*>(m_room.data()) + number * kBlockBytes; }
    std::size_t number(const void* block) const {
        return static_cast<std::size_t>(static_cast<const char*>(block) -
                                        reinterpret_cast<const char*>(m_room.data())) /
               kBlockBytes;
    }

private:
    std::vector<std::max_align_t> m_room;
};

/// The numbers from to to, in steps of step.
std::vector<std::size_t> numbersFrom(std::size_t from, std::size_t to, std::size_t step = 1) {
    std::vector<std::size_t> all;
    for (std::size_t i = from; i < to; i += step)
        all.push_back(i);
    return all;
}

/// The next count blocks the list serves, by number, each checked untouched.
std::vector<std::size_t> takeNumbered(util::FreedBlockStack& kept, NumberedBlocks& room, std::size_t count,
                                      unsigned char fill) {
    std::vector<std::size_t> taken;
    for (std::size_t i = 0; i < count; ++i) {
        void* block = kept.takeInAddressOrder();
        const auto* bytes = static_cast<const unsigned char*>(block);
        EXPECT_TRUE(std::all_of(bytes, bytes + NumberedBlocks::kBlockBytes,
                                [fill](unsigned char b) { return b == fill; }));
        taken.push_back(room.number(block));
    }
    return taken;
}

// Blocks kept in any order come back lowest address first once enough came, untouched: some
// in order, kept when the list held others (below them or among them), up, down or in no
// order. A few kept after the last order come first, last first, and the rest go on in order.
TEST(ThreadKeptBlocksTest, BlocksComeBackLowestFirstOnceEnoughCameInAnyOrder) {
    constexpr std::size_t kBlocks = 4096;
    constexpr unsigned char kFill = 0x5A;
    enum class Order { Up, Down, None };
    const struct {
        const char* what;
        std::size_t keptStep; ///< the list first holds every keptStep-th block from keptFrom
        std::size_t keptFrom;
        Order comeBack; ///< the order the others come back in
    } cases[] = {
        {"below the others, in the order taken", 1, kBlocks / 2, Order::Up},
        {"below the others, from the top down", 1, kBlocks / 2, Order::Down},
        {"below the others, in no order", 1, kBlocks / 2, Order::None},
        {"among the others, in the order taken", 2, 1, Order::Up},
        {"among the others, from the top down", 2, 1, Order::Down},
        {"among the others, in no order", 2, 1, Order::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NumberedBlocks room(kBlocks);
        std::vector<std::size_t> first = numbersFrom(c.keptFrom, kBlocks, c.keptStep);
        std::vector<std::size_t> others;
        for (std::size_t i = 0; i < kBlocks; ++i)
            if (!std::binary_search(first.begin(), first.end(), i))
                others.push_back(i);
        std::mt19937 random(3);
        std::shuffle(first.begin(), first.end(), random);
        if (c.comeBack == Order::Down)
            std::reverse(others.begin(), others.end());
        if (c.comeBack == Order::None)
            std::shuffle(others.begin(), others.end(), random);
        util::FreedBlockStack kept;
        for (std::size_t i = 0; i < kBlocks; ++i)
            std::memset(room.block(i), kFill, NumberedBlocks::kBlockBytes);
        for (const std::size_t number : first)
            ASSERT_TRUE(kept.push(room.block(number)));
        // The first taken puts the list in order; the others come back after it.
        EXPECT_EQ(takeNumbered(kept, room, 1, kFill), std::vector<std::size_t>{c.keptFrom});
        for (const std::size_t number : others)
            ASSERT_TRUE(kept.push(room.block(number)));
        std::vector<std::size_t> all = numbersFrom(0, kBlocks);
        all.erase(all.begin() + static_cast<std::ptrdiff_t>(c.keptFrom));
        EXPECT_EQ(takeNumbered(kept, room, 100, kFill),
                  std::vector<std::size_t>(all.begin(), all.begin() + 100));
        // Three come back, fewer than call for a new order: they are taken first, last first.
        for (const std::size_t number : {std::size_t{5}, std::size_t{2}, std::size_t{70}})
            ASSERT_TRUE(kept.push(room.block(number)));
        EXPECT_EQ(takeNumbered(kept, room, 3, kFill), (std::vector<std::size_t>{70, 2, 5}));
        EXPECT_EQ(takeNumbered(kept, room, kBlocks - 101, kFill),
                  std::vector<std::size_t>(all.begin() + 100, all.end()));
        EXPECT_TRUE(kept.empty());
        kept.freeList();
    }
}

} // namespace thread_kept_blocks_test
