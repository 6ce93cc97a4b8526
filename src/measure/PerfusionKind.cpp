/*
 * Turns a region kind into its label through a fixed table, checking the range first so that no
 * number indexes outside it.
 */
#include "measure/PerfusionKind.h"

#include <array>

std::string perfusionKindName(int kind) {
    static const std::array<const char*, 12> names = {"None", "LA", "SPV",    "SMV",   "RRV",    "IVC",
                                                      "AAO",  "PV", "SPLEEN", "LIVER", "MUSCLE", "TUMOR"};
    if (kind < 0 || kind >= static_cast<int>(names.size()))
        return "Default";
    return names[static_cast<std::size_t>(kind)];
}
