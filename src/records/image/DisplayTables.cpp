/*
 * Keeps the installed table provider in one atomic pointer and resolves selectors through it.
 */
#include "records/image/DisplayTables.h"

#include <atomic>

namespace {

std::atomic<const DisplayTables*> g_tables{nullptr};

} // namespace

void DisplayTables::install(const DisplayTables* tables) {
    g_tables.store(tables);
}

const PaletteTable* DisplayTables::paletteOf(int selector) {
    // Loaded once into a local, so the null test and the call use the same pointer even if install
    // runs in between.
    const DisplayTables* tables = g_tables.load();
    return tables != nullptr && selector != 0 ? tables->palette(selector) : nullptr;
}

const ColorRangeMap* DisplayTables::colorMapOf(int selector) {
    const DisplayTables* tables = g_tables.load();
    return tables != nullptr && selector != 0 ? tables->colorMap(selector) : nullptr;
}
