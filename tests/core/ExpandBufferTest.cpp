#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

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

// A reserved body is written into one block: no growth, no copy, the bytes before it kept.
TEST(ExpandBuffer, ReserveMakesOneBlockForTheWholeBody) {
    ExpandBuffer buffer(false, 4096);
    buffer.write("head", 4);
    constexpr std::size_t kBody = 3 * 1048576 + 5; // past a huge page, not a multiple of one
    buffer.reserve(kBody + 4);
    const std::size_t capacity = buffer.capacity();
    EXPECT_GE(capacity, kBody + 4);
    const std::uint8_t* block = buffer.getData();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block), 4), "head");
    std::string piece(65536, '\0');
    for (std::size_t written = 0; written < kBody;) {
        const std::size_t n = std::min(piece.size(), kBody - written);
        for (std::size_t i = 0; i < n; ++i)
            piece[i] = static_cast<char>((written + i) % 251);
        buffer.write(piece.data(), n);
        written += n;
    }
    EXPECT_EQ(buffer.getData(), block);
    EXPECT_EQ(buffer.capacity(), capacity);
    EXPECT_EQ(buffer.size(), kBody + 4);
    bool intact = true;
    for (std::size_t i = 0; i < kBody; ++i)
        intact = intact && buffer.getData()[4 + i] == static_cast<std::uint8_t>(i % 251);
    EXPECT_TRUE(intact);
    buffer.reserve(16); // never shrinks
    EXPECT_EQ(buffer.capacity(), capacity);
    // Growth past the reserved block still doubles and keeps every byte.
    const std::string more(capacity, 'z');
    buffer.write(more.data(), more.size());
    EXPECT_EQ(buffer.size(), kBody + 4 + capacity);
    EXPECT_EQ(buffer.getData()[4 + kBody - 1], static_cast<std::uint8_t>((kBody - 1) % 251));
}

// The last large block freed serves the next large body: the bytes there are the new body's
// alone, a body of at most half its size leaves it, and of two freed blocks the larger stays.
TEST(ExpandBuffer, AFreedLargeBlockServesTheNextLargeBody) {
    constexpr std::size_t kMiB = 1048576;
    ExpandBuffer::dropSpare();
    const std::uint8_t* kept = nullptr;
    std::size_t keptBytes = 0;
    {
        ExpandBuffer first(false, 4096);
        first.reserve(6 * kMiB);
        const std::string old(6 * kMiB, 'o');
        first.write(old.data(), old.size());
        kept = first.getData();
        keptBytes = first.capacity();
    }
    EXPECT_EQ(ExpandBuffer::spareBytes(), keptBytes);
    {
        ExpandBuffer small(false, 4096);
        small.reserve(2 * kMiB);
        EXPECT_NE(small.getData(), kept);
        EXPECT_EQ(ExpandBuffer::spareBytes(), keptBytes);
    } // the smaller block freed here does not replace the spare
    EXPECT_EQ(ExpandBuffer::spareBytes(), keptBytes);
    ExpandBuffer next(false, 4096);
    next.reserve(5 * kMiB);
    EXPECT_EQ(next.getData(), kept);
    EXPECT_EQ(next.capacity(), keptBytes);
    EXPECT_EQ(ExpandBuffer::spareBytes(), 0u);
    const std::string body(5 * kMiB + 3, 'n');
    next.write(body.data(), body.size());
    EXPECT_EQ(next.size(), body.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(next.getData()), next.size()), body);
    next.release();
    EXPECT_EQ(ExpandBuffer::spareBytes(), keptBytes);
    ExpandBuffer::dropSpare();
    EXPECT_EQ(ExpandBuffer::spareBytes(), 0u);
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

TEST(ExpandBuffer, LengthFieldsCountWhatFollowsInTheBufferByteOrder) {
    struct Case {
        bool swap;
        bool pad;
        std::vector<std::uint8_t> field; // the 2-byte field after 5 bytes of content
        std::size_t size;
    } cases[] = {
        {true, true, {0x00, 0x06}, 18},  // odd content padded with a space, big endian
        {false, true, {0x06, 0x00}, 18}, // little endian
        {true, false, {0x00, 0x05}, 17}, // no pad: the odd length stays
    };
    for (const Case& c : cases) {
        ExpandBuffer buffer(c.swap, 4096);
        buffer.writeFill(10, 0xAA);
        buffer.writeUShort(0);
        const std::size_t position = buffer.size();
        buffer.write("12345", 5);
        buffer.patchLength16(position, c.pad);
        EXPECT_EQ(buffer.size(), c.size);
        EXPECT_EQ(std::vector<std::uint8_t>(buffer.getData() + 10, buffer.getData() + 12), c.field);
        if (c.pad) {
            EXPECT_EQ(buffer.getData()[buffer.size() - 1], 0x20);
        }
    }
    // Nested fields: the outer one is filled last and counts the inner one.
    ExpandBuffer pdu(true, 4096);
    pdu.writeULong(0);
    const std::size_t outer = pdu.size();
    pdu.writeUShort(0);
    const std::size_t inner = pdu.size();
    pdu.write("abcd", 4);
    pdu.patchLength16(inner, false);
    pdu.patchLength32(outer, false);
    EXPECT_EQ(std::vector<std::uint8_t>(pdu.getData(), pdu.getData() + 6),
              (std::vector<std::uint8_t>{0, 0, 0, 6, 0, 4}));
    EXPECT_THROW(pdu.patchLength32(pdu.size() + 1, false), std::out_of_range);
}
