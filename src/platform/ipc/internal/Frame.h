#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/ipc/Window.h"

namespace platform::ipc::detail {

/// Kinds of packets between endpoints.
enum class FrameType : std::uint8_t { Send = 1, Post = 2, Reply = 3, Show = 4 };

/// Status of a reply.
enum class ReplyStatus : std::uint16_t { Handled = 0, NoWindow = 1 };

/// One message on the wire. Every packet starts with a 64-byte little-endian header:
/// "KYWM", version, type, status, seq, window, message, payload size, fragment offset,
/// reserved, wParam, lParam, dwData, result. A WM_COPYDATA payload longer than one packet
/// follows in further packets of the same seq, each with its offset. Pointers never travel.
struct Frame {
    FrameType type = FrameType::Post;
    ReplyStatus status = ReplyStatus::Handled;
    std::uint32_t seq = 0;
    std::uint32_t window = 0;
    std::uint32_t message = 0;
    std::uint64_t wParam = 0;
    std::int64_t lParam = 0;
    std::uint64_t dwData = 0;
    std::int64_t result = 0;
    std::vector<unsigned char> payload; ///< WM_COPYDATA bytes
};

constexpr std::size_t kHeaderSize = 64;
constexpr std::size_t kChunkSize = 32 * 1024; // well below the socket buffer a packet must fit in
constexpr std::size_t kMaxPacket = kHeaderSize + kChunkSize;

/// A show request as a frame (the command in lParam, the flags in wParam) and back.
Frame showFrame(std::uint32_t window, const ShowRequest& request);
ShowRequest decodeShow(const Frame& frame);

/// The packets of one frame.
std::vector<std::string> encodeFrame(const Frame& frame);

/// Puts frames together from the packets of one connection. A packet that does not fit
/// (short, bad marker or version, unknown type, payload where none belongs, fragment out of
/// order, more or fewer bytes than announced, over the size limit) is an error: the
/// connection must then be dropped.
class FrameAssembler {
public:
    enum class Result { Incomplete, Complete, Error };
    Result feed(const unsigned char* packet, std::size_t size);
    /// The completed frame after Complete.
    Frame take();
    const std::string& error() const { return m_error; }

private:
    Result fail(const std::string& why);
    bool m_active = false;
    std::uint32_t m_total = 0;
    Frame m_frame;
    std::string m_error;
};

} // namespace platform::ipc::detail
