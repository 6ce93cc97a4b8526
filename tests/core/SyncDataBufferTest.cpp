/*
 * Checks a byte buffer whose storage may be private or shared under a name. The helpers fill a
 * buffer from text, read it back as a string and compare it with the state of a new one. The tests
 * then follow the storage through growing, shrinking, copying and letting go, looking at the data
 * address where it matters whether a block was kept or shared.
 */
#include "core/system/SyncDataBuffer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

void fill(util::SyncDataBuffer& buffer, const char* text) {
    buffer.resize(static_cast<int>(std::strlen(text)));
    std::memcpy(buffer.getData(), text, std::strlen(text));
}

std::string contents(const util::SyncDataBuffer& buffer) {
    // An empty buffer has a null data pointer, which must not be given to std::string.
    return buffer.getData() ? std::string(reinterpret_cast<const char*>(buffer.getData()), buffer.getCount())
                            : "";
}

void expectNew(const util::SyncDataBuffer& buffer) {
    EXPECT_EQ(buffer.getCount(), 0);
    EXPECT_EQ(buffer.getData(), nullptr);
    EXPECT_TRUE(buffer.isEmpty());
    EXPECT_FALSE(buffer.isAttached());
}

TEST(SyncDataBufferTest, NewBufferIsEmpty) {
    util::SyncDataBuffer buffer;
    expectNew(buffer);
    buffer.setTag(5); // no block: nothing happens
    expectNew(buffer);
}

TEST(SyncDataBufferTest, ResizeKeepsStorageWhileItFits) {
    util::SyncDataBuffer buffer;
    fill(buffer, std::string(100, 'x').c_str());
    buffer.resize(100, true);
    EXPECT_EQ(contents(buffer), std::string(100, '\0'));
    // Non-zero bytes, so that the shrink below shows it keeps contents and the zeroing growth
    // shows it clears the old bytes as well as the new ones.
    std::memset(buffer.getData(), 'y', 100);
    unsigned char* storage = buffer.getData();
    buffer.resize(50);
    EXPECT_EQ(buffer.getData(), storage);
    EXPECT_EQ(contents(buffer), std::string(50, 'y'));
    buffer.resize(200, true);
    EXPECT_EQ(contents(buffer), std::string(200, '\0'));
    buffer.resize(-1); // refused: nothing changes
    EXPECT_EQ(buffer.getCount(), 200);
    // Size 0 lets the block go altogether: the data pointer becomes null, not just the count 0.
    buffer.resize(0);
    expectNew(buffer);
}

TEST(SyncDataBufferTest, AssignCopiesAndEmptySourceEmpties) {
    util::SyncDataBuffer source, target, empty;
    fill(source, "pixels");
    target.assign(source);
    EXPECT_EQ(contents(target), "pixels");
    EXPECT_NE(target.getData(), source.getData());
    // Assigning a buffer to itself must not release or empty the block before it is copied.
    target.assign(target);
    EXPECT_EQ(contents(target), "pixels");
    target.assign(empty);
    expectNew(target);
}

TEST(SyncDataBufferTest, BuffersOfOneNameShareTheBlock) {
    util::SyncDataBuffer a("sync-shared"), b("sync-shared");
    fill(a, "shared");
    b.resize(6); // takes the named block: same storage, contents as a left them
    EXPECT_EQ(b.getData(), a.getData());
    EXPECT_EQ(contents(b), "shared");
    a.resize(0); // a lets go; b still holds the block
    EXPECT_EQ(contents(b), "shared");
    util::SyncDataBuffer other("sync-other");
    // Copies the contents between blocks of different names.
    other.assign(b);
    EXPECT_EQ(contents(other), "shared");
}

} // namespace
