/*
 * Turns frames into packets and packets back into frames. Each packet repeats the full header and
 * adds its piece of the payload, with the total size and the offset of that piece, so the
 * assembler can check each one against the frame it is building. Packets of one frame must arrive
 * in order and unmixed with others; the first violation discards the frame. Show requests travel
 * in the ordinary wParam and lParam fields, without a payload.
 */
#include "platform/ipc/internal/Frame.h"

#include <algorithm>
#include <cstring>

#include "platform/ipc/Messaging.h"
#include "platform/ipc/WindowMessages.h"

namespace platform::ipc::detail {
namespace {

constexpr unsigned char kMagic[4] = {'K', 'Y', 'W', 'M'};
constexpr unsigned char kVersion = 1;

// Writes the lowest byte first whatever the machine's own order: the 32-bit value 0x01020304
// becomes 04 03 02 01. Negative values keep their two's complement bytes, so get returns them
// unchanged.
template <typename T> void put(unsigned char* at, T value) {
    auto v = static_cast<std::uint64_t>(value);
    for (size_t i = 0; i < sizeof(T); ++i) {
        at[i] = static_cast<unsigned char>(v >> (8 * i));
    }
}

template <typename T> T get(const unsigned char* at) {
    std::uint64_t v = 0;
    for (size_t i = 0; i < sizeof(T); ++i) {
        v |= static_cast<std::uint64_t>(at[i]) << (8 * i);
    }
    return static_cast<T>(v);
}

std::string header(const Frame& frame, std::uint32_t offset) {
    // Starts zeroed, so the bytes not written below, such as 28 to 31, go out as 0. The offsets
    // here must match those read in feed.
    std::string out(kHeaderSize, '\0');
    auto* h = reinterpret_cast<unsigned char*>(out.data());
    std::memcpy(h, kMagic, 4);
    h[4] = kVersion;
    h[5] = static_cast<unsigned char>(frame.type);
    put<std::uint16_t>(h + 6, static_cast<std::uint16_t>(frame.status));
    put<std::uint32_t>(h + 8, frame.seq);
    put<std::uint32_t>(h + 12, frame.window);
    put<std::uint32_t>(h + 16, frame.message);
    put<std::uint32_t>(h + 20, static_cast<std::uint32_t>(frame.payload.size()));
    put<std::uint32_t>(h + 24, offset);
    put<std::uint64_t>(h + 32, frame.wParam);
    put<std::int64_t>(h + 40, frame.lParam);
    put<std::uint64_t>(h + 48, frame.dwData);
    put<std::int64_t>(h + 56, frame.result);
    return out;
}

bool carriesPayload(FrameType type, std::uint32_t message) {
    return (type == FrameType::Send || type == FrameType::Post) && message == WM_COPYDATA;
}

} // namespace

Frame showFrame(std::uint32_t window, const ShowRequest& request) {
    Frame frame;
    frame.type = FrameType::Show;
    frame.window = window;
    // The default of -1 survives the trip: it is widened to 64 bits here and narrowed back in
    // decodeShow.
    frame.lParam = request.showCommand;
    // One bit for each flag, in step with decodeShow: restoreIfMinimized with foreground gives 1 +
    // 2 = 3.
    frame.wParam = (request.restoreIfMinimized ? 1u : 0u) | (request.foreground ? 2u : 0u) |
                   (request.force ? 4u : 0u) | (request.activateFrame ? 8u : 0u) |
                   (request.redraw ? 16u : 0u) | (request.focus ? 32u : 0u);
    return frame;
}

ShowRequest decodeShow(const Frame& frame) {
    ShowRequest request;
    request.showCommand = static_cast<int>(frame.lParam);
    request.restoreIfMinimized = (frame.wParam & 1) != 0;
    request.foreground = (frame.wParam & 2) != 0;
    request.force = (frame.wParam & 4) != 0;
    request.activateFrame = (frame.wParam & 8) != 0;
    request.redraw = (frame.wParam & 16) != 0;
    request.focus = (frame.wParam & 32) != 0;
    return request;
}

std::vector<std::string> encodeFrame(const Frame& frame) {
    std::vector<std::string> packets;
    size_t offset = 0;
    // Runs at least once, so a frame without payload still gives one packet, the bare header. A
    // payload of kChunkSize + 1 bytes gives two, at offsets 0 and kChunkSize, the second with a
    // single byte.
    do {
        const size_t chunk = std::min(kChunkSize, frame.payload.size() - offset);
        std::string packet = header(frame, static_cast<std::uint32_t>(offset));
        packet.append(reinterpret_cast<const char*>(frame.payload.data()) + offset, chunk);
        packets.push_back(std::move(packet));
        offset += chunk;
    } while (offset < frame.payload.size());
    return packets;
}

FrameAssembler::Result FrameAssembler::fail(const std::string& why) {
    m_error = why;
    // Ends the frame in progress, so its remaining fragments are refused too; only a packet with
    // offset 0 can begin again.
    m_active = false;
    return Result::Error;
}

FrameAssembler::Result FrameAssembler::feed(const unsigned char* p, std::size_t size) {
    if (size < kHeaderSize) {
        return fail("truncated packet of " + std::to_string(size) + " bytes");
    }
    if (size > kMaxPacket) {
        return fail("oversized packet of " + std::to_string(size) + " bytes");
    }
    if (std::memcmp(p, kMagic, 4) != 0 || p[4] != kVersion) {
        return fail("bad packet marker or version");
    }
    const auto type = static_cast<FrameType>(p[5]);
    // Relies on Send being the lowest and Show the highest value of FrameType; a type added
    // outside that range would be refused.
    if (type < FrameType::Send || type > FrameType::Show) {
        return fail("unknown packet type " + std::to_string(p[5]));
    }
    const auto seq = get<std::uint32_t>(p + 8);
    const auto message = get<std::uint32_t>(p + 16);
    const auto total = get<std::uint32_t>(p + 20);
    const auto offset = get<std::uint32_t>(p + 24);
    const size_t chunk = size - kHeaderSize;
    if (total > 0 && !carriesPayload(type, message)) {
        return fail("payload on a message that carries none");
    }
    // Checked before anything is reserved, so an announced size alone cannot claim more memory
    // than the limit.
    if (total > kMaxCopyDataSize) {
        return fail("payload of " + std::to_string(total) + " bytes over the limit");
    }
    // Offset 0 marks the first packet, whose fields describe the whole frame; from later ones only
    // the payload is taken.
    if (offset == 0) {
        if (m_active) {
            return fail("new message before the last one was complete");
        }
        m_frame = Frame{};
        m_frame.type = type;
        m_frame.status = static_cast<ReplyStatus>(get<std::uint16_t>(p + 6));
        m_frame.seq = seq;
        m_frame.window = get<std::uint32_t>(p + 12);
        m_frame.message = message;
        m_frame.wParam = get<std::uint64_t>(p + 32);
        m_frame.lParam = get<std::int64_t>(p + 40);
        m_frame.dwData = get<std::uint64_t>(p + 48);
        m_frame.result = get<std::int64_t>(p + 56);
        m_frame.payload.reserve(total);
        m_total = total;
        m_active = true;
    } else if (!m_active || seq != m_frame.seq || type != m_frame.type || total != m_total ||
               offset != m_frame.payload.size()) {
        return fail("fragment out of order");
    }
    // Also catches bytes after the header of a packet that announced a total of 0.
    if (m_frame.payload.size() + chunk > m_total) {
        return fail("payload longer than its announced " + std::to_string(m_total) + " bytes");
    }
    // Only the last packet may be short. For a total of kChunkSize + 5 the first must bring
    // kChunkSize bytes and the second the other 5.
    if (chunk < kChunkSize && m_frame.payload.size() + chunk < m_total) {
        return fail("payload shorter than its announced " + std::to_string(m_total) + " bytes");
    }
    m_frame.payload.insert(m_frame.payload.end(), p + kHeaderSize, p + size);
    // With a total of 0 this holds at the first packet, so such a frame is complete at once.
    if (m_frame.payload.size() == m_total) {
        m_active = false;
        return Result::Complete;
    }
    return Result::Incomplete;
}

// Valid once after Complete: the frame is moved out, and the next first packet resets it.
Frame FrameAssembler::take() {
    return std::move(m_frame);
}

} // namespace platform::ipc::detail
