#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "core/streams/ExpandBuffer.h"

TEST(ExpandBuffer, AppendsAndGrowsInWholeSteps) {
    ExpandBuffer buffer(false, 4096);
    EXPECT_EQ(buffer.getData(), nullptr);
    EXPECT_EQ(buffer.capacity(), 0u);
    buffer.write("abc", 3);
    EXPECT_EQ(buffer.capacity(), 4096u);
    const std::string big(10000, 'x');
    buffer.write(big.data(), big.size());
    EXPECT_EQ(buffer.size(), 10003u);
    EXPECT_EQ(buffer.getLength(), 10003u);
    EXPECT_EQ(buffer.getPosition(), 10003u);
    EXPECT_EQ(buffer.capacity() % 4096, 0u);
    EXPECT_GE(buffer.capacity(), 10003u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.getData()), 3), "abc");
    EXPECT_EQ(buffer.getData()[10002], 'x');
    buffer.write(nullptr, 0);
    EXPECT_EQ(buffer.size(), 10003u);
}

TEST(ExpandBuffer, GrowthDoublesSoLargeBodiesStayLinear) {
    ExpandBuffer buffer(false, 4096);
    const std::string piece(4096, 'y');
    std::size_t growths = 0;
    std::size_t capacity = 0;
    for (int i = 0; i < 4096; ++i) { // 16 MiB in 4 KiB appends
        buffer.write(piece.data(), piece.size());
        if (buffer.capacity() != capacity) {
            ++growths;
            capacity = buffer.capacity();
        }
    }
    EXPECT_EQ(buffer.size(), 4096u * 4096u);
    EXPECT_LE(growths, 13u);
}

TEST(ExpandBuffer, KeepsEveryByteWhileGrowingIntoMappedStorage) {
    // Crosses the size where storage becomes a mapping of its own, then grows that mapping.
    ExpandBuffer buffer(false, 4096);
    std::string expected;
    for (int i = 0; expected.size() < 5u * util::GrowableBytes::kMappedSize; ++i) {
        const std::string piece(static_cast<std::size_t>(1 + i % 9000), static_cast<char>('a' + i % 26));
        buffer.write(piece.data(), piece.size());
        expected += piece;
    }
    ASSERT_EQ(buffer.size(), expected.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.getData()), buffer.size()), expected);
    buffer.reset();
    buffer.write("z", 1);
    EXPECT_EQ(buffer.getData()[0], 'z');
}

TEST(ExpandBuffer, ResetKeepsStorageReleaseFreesIt) {
    ExpandBuffer buffer(true, 16);
    buffer.writeUShort(0x0102);
    EXPECT_EQ(buffer.getData()[0], 0x01) << "the swap flag gives big-endian bytes";
    const std::size_t capacity = buffer.capacity();
    buffer.reset();
    EXPECT_EQ(buffer.size(), 0u);
    EXPECT_EQ(buffer.capacity(), capacity);
    char byte = 0;
    EXPECT_EQ(buffer.read(&byte, 1), 0u);
    EXPECT_FALSE(buffer.seek(0, 0));
    buffer.release();
    EXPECT_EQ(buffer.capacity(), 0u);
    EXPECT_EQ(buffer.getData(), nullptr);
}

TEST(ExpandBuffer, RefusesToGrowPastTwoGigabytes) {
    ExpandBuffer buffer(false, 4096);
    buffer.write("a", 1);
    EXPECT_THROW(buffer.write("b", ExpandBuffer::kMaxSize), std::length_error);
    EXPECT_EQ(buffer.size(), 1u);
}
