#pragma once

#include <optional>
#include <span>

#include "platform/gfx/Point.h"
#include "platform/gfx/Rect.h"

class LineSegment;

// The small geometry the region and circle annotations share: the centre of the circle through
// three points, whether a point lies in the ellipse of a box, and the snap onto a circle's
// outline. The ellipse test is the pixel rule of the region statistics (RegionUtil), so a
// click "inside" a region is a pixel the region counts.

/// The centre of the circle through a, b and c, rounded half away from zero (exact 128-bit
/// terms, so coordinates up to the 32-bit range give the right answer, held to it); none for
/// collinear or coincident points.
std::optional<platform::gfx::Point> findCircumcenter(platform::gfx::Point a, platform::gfx::Point b,
                                                     platform::gfx::Point c);
/// findCircumcenter, with (0, 0) for collinear or coincident points.
platform::gfx::Point circumcenter(platform::gfx::Point a, platform::gfx::Point b, platform::gfx::Point c);
/// Whether the point lies in the ellipse inscribed in the box: left and top edges inside, right
/// and bottom edges outside.
bool ptInEllipse(platform::gfx::Point point, const platform::gfx::Rect& box);
/// When the point lies in the band of width w about the ellipse of the box (the box grown by
/// w / 2 + 1 minus the box shrunk by as much; the whole grown ellipse when the shrunk box turns
/// over), moves it onto the circle of half the box's width about the box's middle: true.
bool snapToEllipse(platform::gfx::Point& point, const platform::gfx::Rect& box, int w);

/// The turn a transform to angle makes from degree: whole degrees brought into -179 .. 180.
int turnFromDegree(double angle, double degree);
/// p + d, each coordinate held to the 32-bit range.
platform::gfx::Point offsetPoint(platform::gfx::Point p, platform::gfx::Point d);
/// Each point moved by d (offsetPoint).
void offsetPoints(std::span<platform::gfx::Point> points, platform::gfx::Point d);
/// Each point turned about a point by whole degrees, as a transform turns a figure's points.
void turnPoints(std::span<platform::gfx::Point> points, platform::gfx::Point about, int turn);
/// Each point's x reflected at w, as a mirror across an image w stored units wide takes it.
void reflectPointsX(std::span<platform::gfx::Point> points, int w);
/// The box reflected at w, kept normalised: its right edge becomes its left.
void reflectBoxX(platform::gfx::Rect& box, int w);
/// The box moved by d, each coordinate held to the 32-bit range.
platform::gfx::Rect offsetRect(const platform::gfx::Rect& box, platform::gfx::Point d);
/// p moved by a drag's vector (its second end minus its first), summed in 64 bits and held to
/// the 32-bit range: both ends may lie anywhere in it, so the vector itself may not fit.
platform::gfx::Point offsetByDrag(platform::gfx::Point p, const LineSegment& drag);
/// The box from p - half to p + half, each coordinate held to the 32-bit range.
platform::gfx::Rect boxAround(platform::gfx::Point p, int half);
/// The middle of a box in integer halves, (left + right) / 2 and (top + bottom) / 2.
platform::gfx::Point middleOf(const platform::gfx::Rect& box);
/// A box under a drag: a body drag (kind 1) moves it by the drag vector, a corner drag (kinds
/// 7 to 10) spans it from the fixed corner (the drag's start) to the mouse in the object's frame
/// turned by degree about their middle; normalised.
platform::gfx::Rect boxInEffect(const platform::gfx::Rect& stored, int dragKind, const LineSegment& drag,
                                double degree);
