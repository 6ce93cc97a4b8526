/*
 * Hands out pointers into a 256-entry colour table, either as stored or through a reversed copy
 * that is built on first request and dropped whenever a colour changes.
 */
#include "image/PaletteTable.h"

const platform::gfx::RGBQUAD* PaletteTable::getColorTable(int start, bool inverted) const {
    if (start < 0 || start > 255)
        return nullptr;
    if (!inverted)
        return m_colours.data() + start;
    if (!m_inverted) {
        m_inverted = std::make_unique<std::array<platform::gfx::RGBQUAD, 256>>();
        for (int j = 0; j < 256; ++j)
            (*m_inverted)[static_cast<std::size_t>(j)] = m_colours[static_cast<std::size_t>(255 - j)];
    }
    return m_inverted->data() + start;
}

void PaletteTable::setColour(int index, platform::gfx::RGBQUAD colour) {
    if (index < 0 || index > 255)
        return;
    m_colours[static_cast<std::size_t>(index)] = colour;
    // Frees the reversed copy, so callers must fetch an inverted pointer again after changing a
    // colour.
    m_inverted.reset();
}
