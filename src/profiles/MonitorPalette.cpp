/*
 * Builds the 256-entry grey tables for 8-bit bitmaps from the monitor settings and the display's
 * depth. Loading first drops the old tables, then builds either a straight ramp or one laid
 * between the system's colours, and hands copies to the renderer. A 12-bit monitor type gets no
 * tables at all. Only the process-wide object touches the renderer's table; another instance keeps
 * its own to itself.
 */
#include "profiles/MonitorPalette.h"

#include "core/settings/IniFile.h"
#include "image/BitmapInfo.h"
#include "image/ZubImage.h"
#include "platform/desktop/Desktop.h"

#include <memory>
#include <utility>

namespace {

// Keeps the low eight bits only, so callers must stay within 0 to 255.
RgbQuad grey(unsigned level) {
    const auto value = static_cast<std::uint8_t>(level);
    return {value, value, value, 0};
}

RgbQuad fromColor(platform::gfx::ColorRef color) {
    return {static_cast<std::uint8_t>(platform::gfx::blueOf(color)),
            static_cast<std::uint8_t>(platform::gfx::greenOf(color)),
            static_cast<std::uint8_t>(platform::gfx::redOf(color)), 0};
}

RgbQuad inverted(const RgbQuad& entry) {
    return {static_cast<std::uint8_t>(255 - entry.blue), static_cast<std::uint8_t>(255 - entry.green),
            static_cast<std::uint8_t>(255 - entry.red), 0};
}

// An explicit MONITOR_TYPE wins over the two switches, and SMD wins over USE_256_PALETTE. Null
// settings give an empty type, which loads as 8 bits and not grayscale.
std::string monitorType(const IniFile* settings) {
    if (!settings)
        return {};
    std::string type = settings->getString("MONITOR", "MONITOR_TYPE", "");
    if (type.empty()) {
        if (settings->getBool("KyClient", "SMD", false))
            type = "smd10bit";
        else if (settings->getBool("KyClient", "USE_256_PALETTE", false))
            type = "grayscale";
    }
    return type;
}

int smdTypeOf(const std::string& text) {
    return text == "isd" ? 1 : text == "multiShade" ? 2 : text == "both" ? 3 : 0;
}

// The renderer's 8-bit grey bitmaps take their colour table from here; it gets its own copy of
// the two tables, so a later load or release never changes a table while it is being read.
void installGrayTable(const MonitorPalette::ColorTable& plain, const MonitorPalette::ColorTable& inverse) {
    using Tables = std::pair<MonitorPalette::ColorTable, MonitorPalette::ColorTable>;
    auto tables = std::make_shared<const Tables>(plain, inverse);
    setMonitorGrayTable([tables](platform::gfx::RGBQUAD* destination, bool invertedTable) {
        const MonitorPalette::ColorTable& table = invertedTable ? tables->second : tables->first;
        // Writes all 256 entries without a size check, so the destination must have room for them.
        for (std::size_t i = 0; i < table.size(); ++i)
            destination[i] = {table[i].blue, table[i].green, table[i].red, table[i].reserved};
    });
}

} // namespace

MonitorPalette& MonitorPalette::instance() {
    static MonitorPalette palette;
    return palette;
}

void MonitorPalette::load(const IniFile* settings) {
    const std::string type = monitorType(settings);
    bitsPerSample = type == "smd10bit" ? 12 : 8;
    grayscale = type == "grayscale";
    smdType = settings ? smdTypeOf(settings->getString("MONITOR", "SMD_TYPE", "")) : 0;
    paletteMode = settings && settings->getBool("MONITOR", "PALETTEMODE", false);
    ZubImage::setPaletteMode(paletteMode);
    // Comes before the early return, so a change to the 12-bit type leaves no tables from an
    // earlier load behind.
    release();
    if (bitsPerSample != 8)
        return;
    // The grayscale type takes the other branch even on a true-colour display; it keeps no system
    // colours there, so its ramp is the same 256 greys.
    if (platform::desktop::display().bitsPerPixel() > 8 && !grayscale)
        buildIdentity();
    else
        buildAroundSystemColors();
    // Both builders fill all three tables, so the pointers are valid here.
    if (this == &instance())
        installGrayTable(*m_colorTable, *m_invertedColorTable);
}

// Without tables the renderer falls back to its linear grey ramp.
void MonitorPalette::release() {
    m_palette.reset();
    m_colorTable.reset();
    m_invertedColorTable.reset();
    if (this == &instance())
        setMonitorGrayTable({});
}

void MonitorPalette::buildIdentity() {
    m_palette = std::make_unique<ColorTable>();
    m_colorTable = std::make_unique<ColorTable>();
    m_invertedColorTable = std::make_unique<ColorTable>();
    for (unsigned i = 0; i < 256; ++i) {
        (*m_palette)[i] = grey(i);
        (*m_colorTable)[i] = grey(i);
        (*m_invertedColorTable)[i] = grey(255 - i);
    }
}

// On an 8-bit display the system keeps its colours at both ends of the palette; the greys fill
// the entries between. An odd count leaves the one entry after the ramp black.
void MonitorPalette::buildAroundSystemColors() {
    const platform::desktop::Display& display = platform::desktop::display();
    const int count = display.systemColorCount();
    // Half of the system colours stay at each end. With 20 of them, entries 0 to 9 and 246 to 255
    // are kept and 236 greys fill 10 to 245. A count outside 0 to 255, or the grayscale type,
    // keeps none and leaves all 256 entries to the ramp.
    const int kept = count >= 0 && count < 256 && !grayscale ? count / 2 : 0;
    const int levels = kept > 0 ? 256 - count : 256;
    const std::vector<platform::gfx::ColorRef> system = display.systemPalette();
    // An index beyond what the system palette delivers gives black instead of reading past its
    // end.
    const auto systemEntry = [&system](int i) {
        return static_cast<std::size_t>(i) < system.size() ? fromColor(system[static_cast<std::size_t>(i)])
                                                           : RgbQuad{};
    };
    m_palette = std::make_unique<ColorTable>();
    for (int i = 0; i < kept; ++i) {
        (*m_palette)[static_cast<std::size_t>(i)] = systemEntry(i);
        (*m_palette)[static_cast<std::size_t>(255 - i)] = systemEntry(255 - i);
    }
    // Spreads the greys evenly by integer division: with 236 levels, step 118 gives 128 and the
    // last step, 235, gives 254. The result stays below 256, and with 256 levels it equals the
    // step.
    for (int j = 0; j < levels; ++j)
        (*m_palette)[static_cast<std::size_t>(kept + j)] = grey(static_cast<unsigned>(j * 256 / levels));
    m_colorTable = std::make_unique<ColorTable>(*m_palette);
    m_invertedColorTable = std::make_unique<ColorTable>();
    // Inverts the colours and not the order of the entries, so the kept system colours are
    // inverted in place too.
    for (std::size_t i = 0; i < 256; ++i)
        (*m_invertedColorTable)[i] = inverted((*m_colorTable)[i]);
}

bool MonitorPalette::realize(platform::desktop::UpdateTarget*) const {
    return false;
}

// The destination needs room for 256 entries. Without a table it is left as it was, so callers
// should not count on it being filled.
void MonitorPalette::getColorTable(RgbQuad* destination, bool invertedTable) const {
    const ColorTable* table = invertedTable ? m_invertedColorTable.get() : m_colorTable.get();
    if (table && destination)
        std::copy(table->begin(), table->end(), destination);
}

MonitorPaletteScope::MonitorPaletteScope(platform::gfx::Dc* dc) : m_dc(dc) {}

MonitorPaletteScope::~MonitorPaletteScope() = default;
