/*
 * Checks how an inter-process window message is cut into packets and put together again.
 * encodeFrame turns one Frame into a list of packets, which are fed in order to a FrameAssembler;
 * once it reports Complete, take() hands out the rebuilt frame. The refusal tests alter the
 * encoded bytes in between and expect Error instead.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/ipc/WindowMessages.h"
#include "platform/ipc/internal/Frame.h"

namespace {

using platform::ipc::detail::encodeFrame;
using platform::ipc::detail::Frame;
using platform::ipc::detail::FrameAssembler;
using platform::ipc::detail::FrameType;
using platform::ipc::detail::kChunkSize;
using platform::ipc::detail::kHeaderSize;

// Builds a frame whose values expose narrowing: wParam needs 40 bits and lParam is negative. The
// payload byte is the low byte of i * 31, which repeats only every 256 bytes, so a shift by a few
// bytes shows up in the comparison.
Frame copyData(size_t size) {
    Frame frame;
    frame.type = FrameType::Send;
    frame.seq = 7;
    frame.window = 1234;
    frame.message = platform::ipc::WM_COPYDATA;
    frame.wParam = 0xFFFFFFFFFFull;
    frame.lParam = -5;
    frame.dwData = 1038;
    for (size_t i = 0; i < size; ++i) {
        frame.payload.push_back(static_cast<unsigned char>(i * 31));
    }
    return frame;
}

// Returns the answer to the last packet fed, or Incomplete for an empty list. It stops at the
// first Error so that a later packet cannot replace that result.
FrameAssembler::Result feedAll(FrameAssembler& assembler, const std::vector<std::string>& packets) {
    FrameAssembler::Result result = FrameAssembler::Result::Incomplete;
    for (const std::string& p : packets) {
        result = assembler.feed(reinterpret_cast<const unsigned char*>(p.data()), p.size());
        if (result == FrameAssembler::Result::Error) {
            break;
        }
    }
    return result;
}

// Overwrites four bytes with the value, lowest byte first: 100 becomes 64 00 00 00 in hex. The
// packet must already reach offset + 4, as nothing is checked here.
void setU32(std::string& packet, size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        packet[offset + i] = static_cast<char>(value >> (8 * i));
    }
}

TEST(FrameTest, PayloadsOfEverySizeArriveWhole) {
    for (size_t size :
         {size_t{0}, size_t{1}, kChunkSize - 1, kChunkSize, kChunkSize + 1, 3 * kChunkSize + 17}) {
        const Frame sent = copyData(size);
        const auto packets = encodeFrame(sent);
        // The division rounds up, and an empty payload still needs one packet to carry the header:
        // size 0 gives 1, kChunkSize gives 1, kChunkSize + 1 gives 2 and 3 * kChunkSize + 17 gives
        // 4.
        EXPECT_EQ(packets.size(), std::max<size_t>(1, (size + kChunkSize - 1) / kChunkSize)) << size;
        FrameAssembler assembler;
        ASSERT_EQ(feedAll(assembler, packets), FrameAssembler::Result::Complete) << size << assembler.error();
        const Frame got = assembler.take();
        EXPECT_EQ(got.payload, sent.payload);
        EXPECT_EQ(got.seq, 7u);
        EXPECT_EQ(got.window, 1234u);
        EXPECT_EQ(got.wParam, sent.wParam);
        EXPECT_EQ(got.lParam, -5);
        EXPECT_EQ(got.dwData, 1038u);
    }
}

// Each case damages the packets of a frame; the assembler must refuse them, never read past
// what arrived.
struct Damage {
    const char* name;
    // A plain function pointer suffices because the lambdas in the table capture nothing.
    void (*apply)(std::vector<std::string>& packets);
};

TEST(FrameTest, RefusesDamagedPackets) {
    // The numbers are byte offsets into the encoded header, so a change of its layout must be
    // followed here, or a case would damage a different field than its name says.
    const Damage damages[] = {
        {"truncated header", [](auto& p) { p[0].resize(kHeaderSize - 1); }},
        {"empty packet", [](auto& p) { p[0].clear(); }},
        {"oversized packet", [](auto& p) { p[0].append(kChunkSize + 1, 'x'); }},
        {"bad marker", [](auto& p) { p[0][0] = 'X'; }},
        {"bad version", [](auto& p) { p[0][4] = 9; }},
        {"unknown type", [](auto& p) { p[0][5] = 42; }},
        {"length says more than one packet holds", [](auto& p) { setU32(p[0], 20, 100); }},
        {"length says less than the data", [](auto& p) { setU32(p[0], 20, 5); }},
        {"length over the limit", [](auto& p) { setU32(p[0], 20, 0x7FFFFFFF); }},
        {"payload on a plain message", [](auto& p) { setU32(p[0], 16, 0x401); }},
        {"fragment out of order", [](auto& p) { std::swap(p[1], p[2]); }},
        {"fragment of another message", [](auto& p) { setU32(p[1], 8, 99); }},
        {"new message before the last one ended", [](auto& p) { p[1] = p[0]; }},
    };
    for (const Damage& d : damages) {
        // Damage is done in place, so every case encodes afresh. Two full chunks and 10 bytes make
        // three packets; the count is asserted first because some cases index p[1] and p[2].
        auto packets = encodeFrame(copyData(2 * kChunkSize + 10));
        ASSERT_EQ(packets.size(), 3u);
        d.apply(packets);
        FrameAssembler assembler;
        EXPECT_EQ(feedAll(assembler, packets), FrameAssembler::Result::Error) << d.name;
        EXPECT_FALSE(assembler.error().empty()) << d.name;
    }
}

TEST(FrameTest, SmallCopyDataWithWrongLengthIsRefused) {
    auto packets = encodeFrame(copyData(20));
    ASSERT_EQ(packets.size(), 1u);
    // The single packet still carries 20 bytes while its header now announces 10; the frame must
    // be refused, not cut to the shorter length.
    setU32(packets[0], 20, 10);
    FrameAssembler assembler;
    EXPECT_EQ(feedAll(assembler, packets), FrameAssembler::Result::Error);
}

} // namespace
