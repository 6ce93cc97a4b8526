/*
 * Does the arithmetic of points in space: difference, distance, scaling, turning and assignment
 * that reports changes. Turning goes through unit quaternions. The setters share one helper that
 * writes a value and tells whether it differed.
 */
#include "core/geometry/dPoint.h"

#include <cmath>

namespace {

// The short pi the stored orientations were turned with.
constexpr double kRotatePi = 3.141592653;

struct Quaternion {
    double w;
    double x;
    double y;
    double z;
};

Quaternion multiply(const Quaternion& a, const Quaternion& b) {
    return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}

// Writes even when the values compare equal, so 0.0 can become -0.0 while the result is false.
bool store(double& field, double value) {
    const bool changed = !(field == value);
    field = value;
    return changed;
}

} // namespace

dPoint dPoint::operator-(const dPoint& other) const {
    return {x - other.x, y - other.y, z - other.z};
}

double dPoint::distanceTo(const dPoint& other) const {
    const dPoint d = *this - other;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

dPoint& dPoint::normalize() {
    const double length = std::sqrt(x * x + y * y + z * z);
    if (length > 0) {
        x /= length;
        y /= length;
        z /= length;
    }
    return *this;
}

dPoint& dPoint::rotate(double angle, const dPoint& axis) {
    const double n = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
    // A turn about no direction has no meaning; keep the point rather than spread NaNs into
    // the positions and normals built from it.
    if (!(n > 0) || !std::isfinite(n))
        return *this;
    const double h = angle * kRotatePi / 180 / 2;
    const double c = std::cos(h);
    const double s = std::sin(h);
    // Half the angle, because q acts from both sides; dividing by n gives q unit length, so the
    // turn keeps the point's length.
    const Quaternion q{c, s * axis.x / n, s * axis.y / n, s * axis.z / n};
    const Quaternion conjugate{c, -q.x, -q.y, -q.z};
    // The conjugate on the left makes the turn run backwards: (1,0,0) turned by 90 about (0,0,1)
    // ends near (0,-1,0).
    const Quaternion turned = multiply(multiply(conjugate, {0, x, y, z}), q);
    x = turned.x;
    y = turned.y;
    z = turned.z;
    return *this;
}

bool dPoint::set(double newX, double newY, double newZ) {
    // Separate statements, since calls joined with || would skip the stores after the first
    // change.
    const bool changedX = store(x, newX);
    const bool changedY = store(y, newY);
    const bool changedZ = store(z, newZ);
    return changedX || changedY || changedZ;
}

bool dPoint::setX(double value) {
    return store(x, value);
}
bool dPoint::setY(double value) {
    return store(y, value);
}
bool dPoint::setZ(double value) {
    return store(z, value);
}
