#pragma once

#include <array>
#include <memory>

#include "platform/gfx/WinTypes.h"

/// A pseudo-colour table of 256 entries that an image record hands to its pixel image; the owner
/// keeps it alive while an image uses it.
class PaletteTable {
public:
    PaletteTable() = default;
    explicit PaletteTable(const std::array<platform::gfx::RGBQUAD, 256>& colours) : m_colours(colours) {}

    /// The table from the start entry; inverted gives a reversed copy (entry j = entry 255 - j),
    /// made on first use and kept. Null for a start outside the table.
    const platform::gfx::RGBQUAD* getColorTable(int start, bool inverted) const;
    void setColour(int index, platform::gfx::RGBQUAD colour);

private:
    std::array<platform::gfx::RGBQUAD, 256> m_colours{};
    mutable std::unique_ptr<std::array<platform::gfx::RGBQUAD, 256>> m_inverted;
};
