/*
 * A picture file becomes an icon of colour pixels plus a mask with one byte per pixel, stored row
 * by row. Loading first asks a run-wide record of failures, shared under a lock, and enters each
 * new failure there. An icon can then be copied into the middle of a square of another size.
 */
#include "profiles/ToolIcon.h"

#include <mutex>
#include <optional>
#include <set>
#include <utility>

#include "platform/gfx/PictureDecoder.h"
#include "platform/os/RegularFile.h"
#include "platform/os/SafeFile.h"

namespace {

/// Files that gave no icon at an edge, for the rest of the run: tools share a theme's files,
/// and a broken one is not read again for each.
class ToolIconFailures {
public:
    bool holds(const std::string& path, int edge) {
        const std::lock_guard<std::mutex> guard(m_lock);
        return m_failed.contains({path, edge});
    }
    void add(const std::string& path, int edge) {
        const std::lock_guard<std::mutex> guard(m_lock);
        m_failed.insert({path, edge});
    }

private:
    std::mutex m_lock;
    std::set<std::pair<std::string, int>> m_failed;
};

ToolIconFailures& toolIconFailures() {
    static ToolIconFailures failures;
    return failures;
}

std::optional<platform::gfx::Bitmap> toolIconPicture(const std::string& path, int edge) {
    std::string bytes;
    try {
        bytes = platform::loadRegularFile(path, ToolIcon::kMaxFileBytes);
    } catch (const platform::FileError&) {
        return std::nullopt;
    }
    // The decoder reads straight from this buffer, so bytes must stay alive and unchanged until it
    // returns.
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    auto picture = platform::gfx::decodePicture({data, bytes.size()}, platform::gfx::Size{edge, edge});
    // The mask loop in load walks edge rows of edge pixels, so a picture of another size must not
    // get through.
    if (!picture || picture->width() != edge || picture->height() != edge)
        return std::nullopt;
    return picture;
}

} // namespace

std::unique_ptr<ToolIcon> ToolIcon::load(const std::string& path, int edge) {
    if (toolIconFailures().holds(path, edge))
        return nullptr;
    auto picture = toolIconPicture(path, edge);
    if (!picture) {
        toolIconFailures().add(path, edge);
        return nullptr;
    }
    auto icon = std::make_unique<ToolIcon>();
    icon->mask.resize(static_cast<std::size_t>(edge) * static_cast<std::size_t>(edge));
    // A pixel at least half opaque is drawn, as the icon's monochrome mask would draw it.
    for (int y = 0; y < edge; ++y)
        for (int x = 0; x < edge; ++x)
            icon->mask[static_cast<std::size_t>(y * edge + x)] = (picture->row(y)[x] >> 24) >= 0x80 ? 1 : 0;
    // Moved last, because the mask is computed from the picture's pixels.
    icon->color = std::move(*picture);
    return icon;
}

std::unique_ptr<ToolIcon> ToolIcon::centredIn(int size) const {
    // Edge 16 in size 24 gives 4, a border of 4 pixels on each side. Edge 32 in size 16 gives -8,
    // which cuts 8 pixels off each side through the range check below.
    const int offset = (size - edge()) / 2;
    auto icon = std::make_unique<ToolIcon>();
    icon->color = platform::gfx::Bitmap(size, size);
    icon->mask.assign(static_cast<std::size_t>(size) * static_cast<std::size_t>(size), 0);
    for (int y = 0; y < edge(); ++y)
        for (int x = 0; x < edge(); ++x) {
            const int tx = x + offset;
            const int ty = y + offset;
            if (tx < 0 || ty < 0 || tx >= size || ty >= size || !isOpaque(x, y))
                continue;
            icon->color.row(ty)[tx] = color.row(y)[x];
            icon->mask[static_cast<std::size_t>(ty * size + tx)] = 1;
        }
    return icon;
}
