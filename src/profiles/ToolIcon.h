#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/Bitmap.h"

/// A menu icon: its colour pixels and its mask (1 where the icon is opaque), as an icon file
/// holds them.
struct ToolIcon {
    platform::gfx::Bitmap color;
    std::vector<std::uint8_t> mask;

    int edge() const { return color.width(); }
    bool isOpaque(int x, int y) const { return mask[static_cast<std::size_t>(y * color.width() + x)] != 0; }

    /// The most an icon file may hold: a menu icon is a few KiB, a large theme picture a few MiB.
    static constexpr std::uint64_t kMaxFileBytes = 8u << 20;

    /// The icon of a picture file (.ico, .png, .bmp) at edge x edge pixels; null without a
    /// readable picture, for anything but a regular file, for a larger file and for a picture
    /// far larger than the edge. A file that gave none at an edge is not read again in the run.
    static std::unique_ptr<ToolIcon> load(const std::string& path, int edge);
    /// A size x size icon with this one centred on it; transparent around it.
    std::unique_ptr<ToolIcon> centredIn(int size) const;
};
