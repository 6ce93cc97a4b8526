#pragma once

class PaletteTable;
class ColorRangeMap;

/// Turns the palette and colour-map selectors an image record keeps into the tables its pixel
/// image reads. The part of the program that owns the tables installs one for the whole run;
/// without it, and for selector 0, an image shows without a table.
class DisplayTables {
public:
    virtual ~DisplayTables() = default;
    /// The table of a selector; null when there is none.
    virtual const PaletteTable* palette(int selector) const = 0;
    virtual const ColorRangeMap* colorMap(int selector) const = 0;

    /// Installs the tables (not owned; null removes them).
    static void install(const DisplayTables* tables);
    static const PaletteTable* paletteOf(int selector);
    static const ColorRangeMap* colorMapOf(int selector);
};
