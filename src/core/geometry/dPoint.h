#pragma once

/// A point or vector in three dimensions: patient-space positions and orientations of images.
class dPoint {
public:
    dPoint() = default;
    dPoint(double x, double y, double z) : x(x), y(y), z(z) {}

    /// this − other, coordinate by coordinate.
    dPoint operator-(const dPoint& other) const;
    /// The Euclidean distance to other.
    double distanceTo(const dPoint& other) const;
    /// Scales to unit length; a zero vector (or one whose length is not a number) stays as it is.
    dPoint& normalize();
    /// Turns the point about the axis through the origin by -angle degrees in the right-hand
    /// sense (a quaternion turn with pi taken as 3.141592653). The axis length does not matter;
    /// a zero or non-finite axis leaves the point unchanged.
    dPoint& rotate(double angle, const dPoint& axis);

    /// Stores the coordinates; true when any differed (a NaN always counts as a change).
    bool set(double x, double y, double z);
    bool setX(double value);
    bool setY(double value);
    bool setZ(double value);

    friend bool operator==(const dPoint&, const dPoint&) = default;

    double x = 0;
    double y = 0;
    double z = 0;
};
