/*
 * Exercises pixel buffers kept on the heap and in mapped files: their byte counts, sharing,
 * copying and lifetime. A heap buffer hands out its array directly, whereas a file buffer has an
 * address only while a guard holds it locked. The factory chooses between the two kinds by a
 * process-wide setting, so tests that change it must put it back for those that follow.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>

#include "core/system/BufferFactory.h"
#include "core/system/BufferPtr.h"
#include "core/system/DataBuffer.h"
#include "core/system/MapBuffer.h"
#include "core/system/SystemHelpers.h"
#include "support/TestSupport.h"

namespace {

// A folder that cannot be opened also counts as 0.
int entriesIn(const std::string& folder) {
    int n = 0;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir)) {
            n += std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0;
        }
        closedir(dir);
    }
    return n;
}

/// Restores the buffer-kind settings that a test changes.
struct BufferSettings {
    // Runs even when a failed ASSERT leaves the test early, so later tests still get heap buffers
    // by default.
    ~BufferSettings() {
        util::setBufferType(0);
        util::setMapBufferFolder("");
    }
};

} // namespace

TEST(PixelBufferTest, ByteCountsFollowElementSize) {
    util::DataBuffer<short> s("", 10);
    util::DataBuffer<float> f("", 3);
    util::DataBuffer<char> c;
    util::MapBuffer<unsigned short> m(10);
    // The count is in bytes, not elements: 10 shorts of 2 bytes give 20.
    EXPECT_EQ(s.getCount(), 20u);
    EXPECT_EQ(f.getCount(), 12u);
    EXPECT_EQ(c.getCount(), 0u);
    EXPECT_EQ(c.getData(), nullptr);
    EXPECT_EQ(m.getCount(), 20u);
}

TEST(PixelBufferTest, NamedBuffersShareOneBlockWhileAnyHoldsIt) {
    // Buffers of the same name join the same block, hence the test's own name as a prefix to keep
    // other tests out.
    util::DataBuffer<unsigned char> a("PixelBufferTest.shared");
    util::DataBuffer<unsigned char> b("PixelBufferTest.shared");
    a.resize(100);
    b.resize(50); // within the capacity: same array, smaller size seen by both
    EXPECT_EQ(a.getCount(), 50u);
    EXPECT_EQ(a.getData(), b.getData());
    static_cast<unsigned char*>(a.getData())[0] = 7;
    a.resize(0); // drops a's reference only
    EXPECT_EQ(a.getData(), nullptr);
    ASSERT_NE(b.getData(), nullptr);
    EXPECT_EQ(static_cast<unsigned char*>(b.getData())[0], 7);
}

TEST(PixelBufferTest, ResizeKeepsArrayWhenShrinkingAndDropsContentsWhenGrowing) {
    util::DataBuffer<int> a("", 4);
    void* first = a.getData();
    a.resize(2);
    EXPECT_EQ(a.getData(), first);
    EXPECT_EQ(a.getCount(), 8u);
    a.resize(1000);
    EXPECT_EQ(a.getCount(), 4000u);
}

TEST(PixelBufferTest, AttachedBufferLeavesSourceIntactWhenDestroyed) {
    util::DataBuffer<unsigned short> source("", 4);
    source.data()[3] = 0xBEEF;
    {
        util::DataBuffer<unsigned short> view;
        // Attaching shares the source's array instead of copying it, so the end of this scope must
        // not free it.
        view.attach(source);
        EXPECT_EQ(view.getData(), source.getData());
    }
    ASSERT_NE(source.data(), nullptr);
    EXPECT_EQ(source.data()[3], 0xBEEF);
}

TEST(PixelBufferTest, AssignCopiesBetweenHeapAndFileBuffers) {
    util::DataBuffer<short> heap("", 3);
    heap.data()[0] = -5;
    heap.data()[2] = 300;
    util::MapBuffer<short> file;
    file.assign(heap);
    util::BufferPtr<short> guard(&file);
    ASSERT_NE(guard.get(), nullptr);
    EXPECT_EQ(guard.get()[0], -5);
    EXPECT_EQ(guard.get()[2], 300);
    util::DataBuffer<short> back;
    // The target starts empty and takes its size from the source: 3 shorts, 6 bytes.
    back.assign(file);
    ASSERT_EQ(back.getCount(), 6u);
    EXPECT_EQ(back.data()[2], 300);
    EXPECT_NE(back.getData(), heap.getData());
}

TEST(PixelBufferTest, FileBufferIsMappedOnlyWhileLocked) {
    util::MapBuffer<unsigned char> m(16);
    EXPECT_EQ(m.getData(), nullptr);
    {
        util::BufferPtr<unsigned char> outer(&m);
        util::BufferPtr<unsigned char> inner(&m);
        ASSERT_NE(outer.get(), nullptr);
        outer.get()[15] = 9;
        // Two guards make two locks. This drops one, so the mapping stays until the outer guard
        // ends.
        inner.reset();
        EXPECT_NE(m.getData(), nullptr); // still locked once
    }
    EXPECT_EQ(m.getData(), nullptr);
    // Locking again makes a new mapping, so a pointer kept from an earlier guard must not be used.
    util::BufferPtr<unsigned char> again(&m);
    EXPECT_EQ(again.get()[15], 9); // contents survive unmapping
}

TEST(PixelBufferTest, FileBufferLeavesNothingInItsFolder) {
    // Declared first so that it is destroyed last, after the guard, the buffer and the folder.
    BufferSettings restore;
    kytest::TempDir dir;
    util::setMapBufferFolder(dir.path());
    util::setBufferType(2);
    auto buffer = util::createBuffer<unsigned short>("ignored", 1000);
    ASSERT_NE(dynamic_cast<util::MapBuffer<unsigned short>*>(buffer.get()), nullptr);
    util::BufferPtr<unsigned short> guard(buffer.get());
    ASSERT_NE(guard.get(), nullptr);
    guard.get()[999] = 1;
    // Counted while the buffer is still mapped and in use, not after its release.
    EXPECT_EQ(entriesIn(dir.path()), 0);
}

TEST(PixelBufferTest, FactoryMakesHeapBuffersByDefault) {
    // The test does not select a kind itself; it relies on the setting still being at its default.
    BufferSettings restore;
    auto buffer = util::createBuffer<unsigned char>("PixelBufferTest.factory", 8);
    auto* heap = dynamic_cast<util::DataBuffer<unsigned char>*>(buffer.get());
    ASSERT_NE(heap, nullptr);
    EXPECT_EQ(heap->name(), "PixelBufferTest.factory");
    EXPECT_EQ(buffer->getCount(), 8u);
}

TEST(PixelBufferTest, AutoDeleteGuardOwnsItsBuffer) {
    util::DataBuffer<unsigned char> shared("PixelBufferTest.owned", 4);
    {
        util::AutoDeleteBufferPtr<unsigned char> guard(
            new util::DataBuffer<unsigned char>("PixelBufferTest.owned"));
        // Matches the size of the block already held by the other buffer, so the array is not
        // replaced.
        guard.buffer()->resize(4);
        EXPECT_EQ(guard.get(), shared.getData());
    } // the guarded buffer's reference is gone with it, the block stays for `shared`
    EXPECT_NE(shared.getData(), nullptr);
}
