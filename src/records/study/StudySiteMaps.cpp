/*
 * Keeps one process-wide pointer to the maps in force; null becomes the identity maps, so
 * current() can dereference it unchecked.
 */
#include "records/study/StudySiteMaps.h"

#include <atomic>

namespace {

const StudySiteMaps kIdentity;
std::atomic<const StudySiteMaps*> g_maps{&kIdentity};

} // namespace

const StudySiteMaps& StudySiteMaps::current() {
    return *g_maps.load();
}

void StudySiteMaps::install(const StudySiteMaps* maps) {
    g_maps.store(maps ? maps : &kIdentity);
}
