#include "core/geometry/dPain.h"

#include <cmath>

namespace {

bool assign(dPoint& target, const dPoint& value) {
    return target.set(value.x, value.y, value.z);
}

// A plane without a usable first axis has no normal: the zero vector says so to callers that
// test the normal's length (the turn would otherwise leave axis2 in its place).
dPoint normalOf(const dPoint& axis1, const dPoint& axis2) {
    const double length = std::sqrt(axis1.x * axis1.x + axis1.y * axis1.y + axis1.z * axis1.z);
    if (!(length > 0) || !std::isfinite(length))
        return {};
    dPoint n = axis2;
    return n.rotate(270, axis1);
}

} // namespace

bool dPain::set(const dPoint& newOrigin, const dPoint& newAxis1, const dPoint& newAxis2) {
    // Every point is stored: no short-circuit past the first change.
    const bool changedOrigin = assign(origin, newOrigin);
    const bool changedAxis1 = assign(axis1, newAxis1);
    const bool changedAxis2 = assign(axis2, newAxis2);
    const bool changedNormal = assign(normal, normalOf(axis1, axis2));
    return changedOrigin || changedAxis1 || changedAxis2 || changedNormal;
}

dPoint dPain::pointAt(double a, double b) const {
    return {origin.x + a * axis1.x + b * axis2.x, origin.y + a * axis1.y + b * axis2.y,
            origin.z + a * axis1.z + b * axis2.z};
}
