/*
 * Checks a block of bytes that keeps its storage until more is asked for than it holds, and the
 * named blocks that callers share by reference count. The tag tells whether storage was renewed:
 * it is 0 before the first allocation, 1 after each new one, and keeps what setTag() stored as
 * long as the storage stays.
 */
#include "core/system/CacheBuffer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(CacheBufferTest, GrowsWithoutCopyingAndShrinksInPlace) {
    CacheBuffer block;
    EXPECT_EQ(block.tag(), 0);
    EXPECT_EQ(block.data(), nullptr);
    block.resize(100);
    ASSERT_NE(block.data(), nullptr);
    EXPECT_EQ(block.tag(), 1);
    block.setTag(7);
    unsigned char* storage = block.data();
    block.resize(40); // within capacity: same storage, tag untouched
    EXPECT_EQ(block.data(), storage);
    EXPECT_EQ(block.size(), 40u);
    EXPECT_EQ(block.capacity(), 100u);
    EXPECT_EQ(block.tag(), 7);
    // Growing back to 100 still fits the capacity, so nothing is allocated.
    block.resize(100);
    EXPECT_EQ(block.data(), storage);
    block.resize(101); // beyond capacity: new storage of exactly that size
    EXPECT_EQ(block.capacity(), 101u);
    EXPECT_EQ(block.tag(), 1);
    block.resize(0);
    EXPECT_EQ(block.data(), nullptr);
    EXPECT_EQ(block.size(), 0u);
    EXPECT_EQ(block.capacity(), 0u);
}

#if !defined(__SANITIZE_ADDRESS__)
// Left out under the address sanitizer, which by default ends the program on such a request
// instead of letting it fail.
TEST(CacheBufferTest, FailedAllocationLeavesAnEmptyBlock) {
    CacheBuffer block;
    block.resize(16);
    // A request of 2^62 bytes cannot be met. The old 16 bytes are gone as well: the block ends up
    // empty and not at its former size.
    block.resize(std::size_t{1} << 62);
    EXPECT_EQ(block.data(), nullptr);
    EXPECT_EQ(block.size(), 0u); // never a size without storage behind it
}
#endif

TEST(CacheBufferTest, CopyTakesSizeAndBytes) {
    CacheBuffer source, target;
    source.resize(5);
    std::memcpy(source.data(), "abcde", 5);
    target.copyFrom(&source);
    ASSERT_EQ(target.size(), 5u);
    EXPECT_EQ(std::memcmp(target.data(), "abcde", 5), 0);
    EXPECT_EQ(target.tag(), 1);
    CacheBuffer empty;
    target.copyFrom(&empty);
    EXPECT_EQ(target.data(), nullptr);
    // A null source empties the target, just as an empty one does.
    source.copyFrom(nullptr);
    EXPECT_EQ(source.size(), 0u);
}

TEST(CacheBufferTest, NamedBlockLivesWhileReferenced) {
    CacheBuffer* first = acquireCacheBuffer("cache-test");
    CacheBuffer* second = acquireCacheBuffer("cache-test");
    ASSERT_EQ(first, second);
    EXPECT_NE(acquireCacheBuffer("cache-test-other"), first);
    releaseCacheBuffer("cache-test-other");
    // The size serves as a mark: 64 shows the shared block is still the same, and 0 after the last
    // release shows a new one.
    first->resize(64);
    releaseCacheBuffer("cache-test");
    EXPECT_EQ(second->size(), 64u); // one reference left: the block is still there
    releaseCacheBuffer("cache-test");
    // Releasing a name that nobody holds must have no effect.
    releaseCacheBuffer("never-acquired");
    CacheBuffer* fresh = acquireCacheBuffer("cache-test");
    EXPECT_EQ(fresh->size(), 0u);
    releaseCacheBuffer("cache-test");
}

} // namespace
