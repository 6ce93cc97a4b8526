#pragma once

#include "core/geometry/dPoint.h"

/// A plane in patient space: an origin and two in-plane axes, with the normal derived from them.
class dPain {
public:
    /// Stores the three points and derives the normal: axis2 turned by 270 degrees about axis1
    /// (dPoint::rotate), which for perpendicular axes is the unit axis1 crossed with axis2.
    /// An axis1 of zero or non-finite length gives the normal (0,0,0). True when any of the
    /// four points changed.
    bool set(const dPoint& origin, const dPoint& axis1, const dPoint& axis2);
    /// origin + a × axis1 + b × axis2.
    dPoint pointAt(double a, double b) const;

    dPoint origin;
    dPoint axis1;
    dPoint axis2;
    dPoint normal;
};
