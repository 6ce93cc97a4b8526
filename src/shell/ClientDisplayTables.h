#pragma once

#include <array>

#include "image/PaletteTable.h"
#include "records/image/DisplayTables.h"

/// The pseudo-colour tables the client puts in force for the image records' palette selectors:
/// 1 hot iron, 2 rainbow, 3 cool to warm; every other selector, and every colour-map selector,
/// shows the image without a table. The tables are built in, since no settings file names any.
class ClientDisplayTables : public DisplayTables {
public:
    static constexpr int kPaletteCount = 3;

    ClientDisplayTables();
    const PaletteTable* palette(int selector) const override;
    const ColorRangeMap* colorMap(int selector) const override;

    /// The client's tables, made once; installed for the whole run by the start-up.
    static const ClientDisplayTables& instance();

private:
    std::array<PaletteTable, kPaletteCount> m_palettes;
};
