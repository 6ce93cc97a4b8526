/*
 * Translates view type numbers to names and groups, and names back to numbers, through two tables
 * indexed by the view type, so both must keep the same order.
 */
#include "profiles/ViewPosDef.h"

#include <array>

namespace {

constexpr std::array<const char*, 14> kViewTypeNames = {
    "ML", "MLO", "CC", "LM", "LMO", "FB", "SIO", "ISO", "XCC", "XCCL", "XCCM", "SPECIMEN", "XTABLE", "ECC"};
// Related views share a group numbered after its lowest view type: XCC, XCCL and XCCM (8, 9, 10)
// are all group 8.
constexpr std::array<int, 14> kViewGroups = {0, 0, 2, 3, 3, 5, 6, 7, 8, 8, 8, 11, 12, 13};

bool known(int viewType) {
    return viewType >= 0 && viewType < static_cast<int>(kViewTypeNames.size());
}

} // namespace

std::string viewTypeName(int viewType) {
    return known(viewType) ? kViewTypeNames[static_cast<std::size_t>(viewType)] : "";
}

int viewTypeGroup(int viewType) {
    return known(viewType) ? kViewGroups[static_cast<std::size_t>(viewType)] : -1;
}

std::string lateralityName(int laterality) {
    return laterality == 0 ? "R" : laterality == 1 ? "L" : "";
}

int viewTypeOf(const std::string& name) {
    for (std::size_t i = 0; i < kViewTypeNames.size(); ++i)
        if (name == kViewTypeNames[i])
            return static_cast<int>(i);
    return -1;
}
