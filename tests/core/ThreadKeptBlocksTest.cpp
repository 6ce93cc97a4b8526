// Freed blocks a thread keeps, and the keeper that gives them back when the thread ends.

#include "core/system/ThreadKeptBlocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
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

} // namespace thread_kept_blocks_test
