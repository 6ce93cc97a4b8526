#pragma once

#include <cstdint>

#include "platform/gfx/Rect.h"

// A handle code names what a hit test found or what a drag moves: the handle kind in the low
// 16 bits and, for objects of several parts, the part's index in the high 16 bits. Both halves
// are packed and unpacked unsigned, so that part indices past 32,767 neither turn the code
// negative nor come back negative.

/// Handle kinds of the base object.
namespace handle {
constexpr int kNone = 0;
constexpr int kBody = 1;
constexpr int kFirstEnd = 4;
constexpr int kSecondEnd = 5;
constexpr int kCornerX1Y1 = 7;
constexpr int kCornerX1Y2 = 8;
constexpr int kCornerX2Y1 = 9;
constexpr int kCornerX2Y2 = 10;
constexpr int kResultText = 14;
/// The highest part index a code can carry; point lists are kept at most this long plus one.
constexpr unsigned kMaxPart = 0xFFFF;
} // namespace handle

/// The code of a handle kind on a part (0 for the first part).
constexpr int makeHandleCode(int kind, unsigned part) {
    return static_cast<int>((static_cast<std::uint32_t>(part & handle::kMaxPart) << 16) |
                            (static_cast<std::uint32_t>(kind) & 0xFFFFu));
}
/// The handle kind of a code (its low 16 bits).
constexpr int handleKind(int code) {
    return static_cast<int>(static_cast<std::uint32_t>(code) & 0xFFFFu);
}
/// The part index of a code (its high 16 bits).
constexpr unsigned handlePart(int code) {
    return static_cast<std::uint32_t>(code) >> 16;
}

/// True for the four corner handles of a box.
constexpr bool isCornerHandle(int kind) {
    return kind >= handle::kCornerX1Y1 && kind <= handle::kCornerX2Y2;
}

/// The corner of the box across from a corner handle: the point that stays put while that
/// corner is dragged. X1/Y1 name the left/top edges, X2/Y2 the right/bottom ones.
constexpr platform::gfx::Point oppositeCorner(const platform::gfx::Rect& box, int cornerKind) {
    const bool left = cornerKind == handle::kCornerX1Y1 || cornerKind == handle::kCornerX1Y2;
    const bool top = cornerKind == handle::kCornerX1Y1 || cornerKind == handle::kCornerX2Y1;
    return {left ? box.right : box.left, top ? box.bottom : box.top};
}

/// The box with a corner handle's edges moved to a point, normalised; any other kind gives the
/// box unchanged.
constexpr platform::gfx::Rect moveCorner(platform::gfx::Rect box, int cornerKind, platform::gfx::Point to) {
    if (!isCornerHandle(cornerKind))
        return box;
    const bool left = cornerKind == handle::kCornerX1Y1 || cornerKind == handle::kCornerX1Y2;
    const bool top = cornerKind == handle::kCornerX1Y1 || cornerKind == handle::kCornerX2Y1;
    (left ? box.left : box.right) = to.x;
    (top ? box.top : box.bottom) = to.y;
    return box.normalized();
}
