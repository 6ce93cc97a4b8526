/*
 * Creates display shutters from DICOM attributes or from on-screen annotations and keeps their
 * geometry in image pixels. Both factories pick the class by shape name through newShape, then let
 * the new object fill itself, and return it only when that succeeds. Filling checks that the
 * values are there, not that they make sense; isValid does that and has to be asked separately.
 * clone works through each class's own copyFrom.
 */
#include "image/ImageShutter.h"

#include <cmath>
#include <cstdlib>

#include "core/geometry/Geometry.h"
#include "core/text/Numbers.h"
#include "core/text/TextUtil.h"
#include "dicom/SFElementSet.h"
#include "dicom/Tags.h"
#include "image/ShutterShape.h"

namespace {

/// An annotation coordinate in image pixels: divided by the scale rate, halves away from zero.
int unzoom(int value, double scaleRate) {
    // A zero scale rate would divide by zero, so the coordinate is taken as already being in image
    // pixels.
    if (scaleRate == 0)
        return value;
    return static_cast<int>(std::lround(value / scaleRate));
}

platform::gfx::Point unzoom(const platform::gfx::Point& p, double scaleRate) {
    return {unzoom(p.x, scaleRate), unzoom(p.y, scaleRate)};
}

int toInt(const std::string& text) {
    return util::readLeadingNumber<int>(text);
}

/// A new shutter of the shape's own class with its values (copyFrom), for clone.
template <typename Shape> std::unique_ptr<ImageShutter> imageShutterCopy(const Shape& shape) {
    // Built as the concrete class because copyFrom is not virtual and each shape has its own.
    auto copy = std::make_unique<Shape>();
    copy->copyFrom(shape);
    return copy;
}

} // namespace

std::unique_ptr<ImageShutter> ImageShutter::createFromDataSet(const SFElementSet& dataSet) {
    // The names are matched exactly, case included, and in the order newShape expects.
    std::unique_ptr<ImageShutter> shutter =
        newShape(dataSet.getString(tags::kShutterShape), {"RECTANGULAR", "CIRCULAR", "POLYGONAL"});
    if (!shutter || !shutter->readDataset(dataSet))
        return nullptr;
    // Read after the shape, so these two values are set only on a shutter that is really returned.
    shutter->m_presentationValue = dataSet.getUShort(tags::kShutterPresentationValue, 0);
    shutter->m_sopClassUid = dataSet.getString(tags::kSOPClassUID);
    return shutter;
}

std::unique_ptr<ImageShutter> ImageShutter::createFromAnnotation(const ShutterShape& shape) {
    std::unique_ptr<ImageShutter> shutter =
        newShape(shape.getTypeName(), {"rect_shutter", "circle_shutter", "polygon_shutter"});
    // Nothing here sets a presentation value, so an annotation's shutter keeps 0 and draws black
    // until setPresentationValue is called.
    if (!shutter || !shutter->setFromAnnotation(shape))
        return nullptr;
    return shutter;
}

std::unique_ptr<ImageShutter> ImageShutter::newShape(const std::string& name,
                                                     const std::array<const char*, 3>& names) {
    // Position decides the class, which lets the two factories share this code with different
    // vocabularies. Swapping two names in a caller's array would create the wrong shape without
    // any error.
    if (name == names[0])
        return std::make_unique<ImageShutterRectangle>();
    if (name == names[1])
        return std::make_unique<ImageShutterCircular>();
    if (name == names[2])
        return std::make_unique<ImageShutterPolygonal>();
    return nullptr;
}

void ImageShutter::copyCommon(const ImageShutter& other) {
    m_presentationValue = other.m_presentationValue;
}

// Rectangle.

bool ImageShutterRectangle::setFromAnnotation(const ShutterShape& shape) {
    platform::gfx::RECT rect;
    if (!shape.getRect(rect))
        return false;
    // The annotation is in scaled coordinates: at scale rate 2 a left edge of 101 becomes 50.5 and
    // is rounded to 51.
    const double z = shape.getScaleRate();
    m_left = unzoom(rect.left, z);
    m_right = unzoom(rect.right, z);
    m_top = unzoom(rect.top, z);
    m_bottom = unzoom(rect.bottom, z);
    return true;
}

bool ImageShutterRectangle::readDataset(const SFElementSet& dataSet) {
    // The texts are kept until the end because, once converted, a missing edge could not be told
    // from one that is really 0.
    const std::string left = dataSet.getString(tags::kShutterLeftVerticalEdge);
    const std::string right = dataSet.getString(tags::kShutterRightVerticalEdge);
    const std::string top = dataSet.getString(tags::kShutterUpperHorizontalEdge);
    const std::string bottom = dataSet.getString(tags::kShutterLowerHorizontalEdge);
    m_left = toInt(left);
    m_right = toInt(right);
    m_top = toInt(top);
    m_bottom = toInt(bottom);
    // One edge is enough to count as a rectangle. The members are overwritten even when this gives
    // false.
    return !left.empty() || !right.empty() || !top.empty() || !bottom.empty();
}

std::unique_ptr<ImageShutter> ImageShutterRectangle::clone() const {
    return imageShutterCopy(*this);
}

bool ImageShutterRectangle::isValid() const {
    // Edges at 0 are allowed, but the rectangle must have a width and a height: left 10 with right
    // 10 is refused.
    return m_left >= 0 && m_right >= 0 && m_top >= 0 && m_bottom >= 0 && m_left < m_right && m_top < m_bottom;
}

void ImageShutterRectangle::copyFrom(const ImageShutterRectangle& other) {
    copyCommon(other);
    m_left = other.m_left;
    m_right = other.m_right;
    m_top = other.m_top;
    m_bottom = other.m_bottom;
}

void ImageShutterRectangle::getEdges(platform::gfx::RECT& rect) const {
    rect.left = m_left;
    rect.top = m_top;
    rect.right = m_right;
    rect.bottom = m_bottom;
}

// Circle.

bool ImageShutterCircular::setFromAnnotation(const ShutterShape& shape) {
    platform::gfx::Point centre;
    platform::gfx::Point edge;
    if (!shape.getCircle(centre, edge))
        return false;
    // Both points are converted before the distance is taken, so the radius comes out in image
    // pixels too. At scale rate 2, centre (100, 100) and edge point (150, 100) become (50, 50) and
    // (75, 50), a radius of 25.
    const double z = shape.getScaleRate();
    centre = unzoom(centre, z);
    edge = unzoom(edge, z);
    m_centreX = centre.x;
    m_centreY = centre.y;
    m_radius = getDistance(centre, edge);
    return true;
}

bool ImageShutterCircular::readDataset(const SFElementSet& dataSet) {
    const std::vector<std::string> centre =
        util::tokenize(dataSet.getString(tags::kCenterOfCircularShutter), "\\");
    const std::string radius = dataSet.getString(tags::kRadiusOfCircularShutter);
    // Tested before any member is written, so a failed read leaves the circle as it was.
    if (centre.size() != 2 || radius.empty())
        return false;
    // DICOM gives row then column.
    m_centreY = toInt(centre[0]);
    // The text 120\80 gives y 120 and x 80.
    m_centreX = toInt(centre[1]);
    m_radius = toInt(radius);
    return true;
}

std::unique_ptr<ImageShutter> ImageShutterCircular::clone() const {
    return imageShutterCopy(*this);
}

bool ImageShutterCircular::isValid() const {
    // The image size is not known here, so a centre beyond the right or bottom border passes.
    return m_centreX >= 0 && m_centreY >= 0 && m_radius > 0;
}

void ImageShutterCircular::copyFrom(const ImageShutterCircular& other) {
    copyCommon(other);
    m_centreX = other.m_centreX;
    m_centreY = other.m_centreY;
    m_radius = other.m_radius;
}

void ImageShutterCircular::getCircle(platform::gfx::Point& centre, int& radius) const {
    centre = {m_centreX, m_centreY};
    radius = m_radius;
}

// Polygon.

bool ImageShutterPolygonal::setFromAnnotation(const ShutterShape& shape) {
    std::vector<platform::gfx::Point> vertices;
    if (!shape.getVertices(vertices))
        return false;
    const double z = shape.getScaleRate();
    for (auto& vertex : vertices)
        vertex = unzoom(vertex, z);
    // The member is replaced only after the vertices were obtained, so a refused annotation leaves
    // the old polygon in place.
    m_vertices = std::move(vertices);
    return true;
}

bool ImageShutterPolygonal::readDataset(const SFElementSet& dataSet) {
    const std::vector<std::string> values =
        util::tokenize(dataSet.getString(tags::kVerticesOfThePolygonalShutter), "\\");
    // This only asks for more than one pair. 10\20\30\40 is accepted as the points (20, 10) and
    // (40, 30), and isValid then refuses it for having fewer than three vertices.
    if (values.size() <= 2)
        return false;
    m_vertices.clear();
    // Pairs of row and column; an unpaired last value is ignored.
    for (std::size_t i = 0; i + 1 < values.size(); i += 2)
        m_vertices.push_back({toInt(values[i + 1]), toInt(values[i])});
    return true;
}

std::unique_ptr<ImageShutter> ImageShutterPolygonal::clone() const {
    return imageShutterCopy(*this);
}

// Needs three vertices to enclose an area. Vertices beyond the right or bottom border pass;
// drawing pulls them back to the image.
bool ImageShutterPolygonal::isValid() const {
    if (m_vertices.size() < 3)
        return false;
    for (const auto& vertex : m_vertices)
        if (vertex.x < 0 || vertex.y < 0)
            return false;
    return true;
}

void ImageShutterPolygonal::copyFrom(const ImageShutterPolygonal& other) {
    if (&other == this)
        return;
    copyCommon(other);
    m_vertices = other.m_vertices;
}
