#pragma once

#include <array>
#include <cstdint>
#include <memory>

class IniFile;

namespace platform::gfx {
class Dc;
}
namespace platform::desktop {
class UpdateTarget;
}

/// One colour-table entry of an 8-bit bitmap, laid out as the Windows RGBQUAD.
struct RgbQuad {
    std::uint8_t blue = 0;
    std::uint8_t green = 0;
    std::uint8_t red = 0;
    std::uint8_t reserved = 0;
    bool operator==(const RgbQuad&) const = default;
};

/// The grey palette of the monitor, from the local settings: 256 greys for the colour table of
/// 8-bit grey bitmaps (and its inversion for the renderer's palette mode), laid around the
/// system's colours on a display of 8 bits or fewer. One process-wide object, built after the
/// main window exists.
class MonitorPalette {
public:
    using ColorTable = std::array<RgbQuad, 256>;

    static MonitorPalette& instance();

    /// Reads [MONITOR] MONITOR_TYPE (or [KyClient] SMD and USE_256_PALETTE), SMD_TYPE and
    /// PALETTEMODE, and builds the palette for the display; without settings the defaults hold.
    /// The process-wide object hands its tables to the renderer's 8-bit grey bitmaps.
    void load(const IniFile* settings);
    /// Drops the palette and the tables; the renderer's grey bitmaps go back to the linear ramp.
    void release();
    /// Selects and realises the palette on the window. Screens here are true colour, where a
    /// palette changes nothing: always false.
    bool realize(platform::desktop::UpdateTarget* window) const;
    /// Copies the inverted or the plain table; nothing when it does not exist.
    void getColorTable(RgbQuad* destination, bool inverted) const;
    bool hasPalette() const { return m_palette != nullptr; }
    /// The palette's entries (null without one).
    const ColorTable* getPalette() const { return m_palette.get(); }

    int bitsPerSample = 8;
    bool grayscale = false;
    /// 1 "isd", 2 "multiShade", 3 "both", 0 anything else.
    int smdType = 0;
    bool paletteMode = false;

private:
    void buildIdentity();
    void buildAroundSystemColors();

    std::unique_ptr<ColorTable> m_palette;
    std::unique_ptr<ColorTable> m_colorTable;
    std::unique_ptr<ColorTable> m_invertedColorTable;
};

/// Selects the monitor palette into a device context for one drawing and back at its end; on
/// true-colour screens it changes nothing.
class MonitorPaletteScope {
public:
    explicit MonitorPaletteScope(platform::gfx::Dc* dc);
    ~MonitorPaletteScope();
    MonitorPaletteScope(const MonitorPaletteScope&) = delete;
    MonitorPaletteScope& operator=(const MonitorPaletteScope&) = delete;

private:
    platform::gfx::Dc* m_dc;
};
