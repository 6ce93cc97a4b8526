// Display shutters from data sets and from shutter annotations: the shapes, the values kept as
// read, validity, clones and copies.

#include <gtest/gtest.h>

#include "dicom/SFElementSet.h"
#include "image/ImageShutter.h"
#include "image/ShutterShape.h"

namespace {

// The element number within group 0x0018 and its value as text, with several values separated by a
// backslash.
struct Element {
    std::uint16_t element;
    std::string text;
};

// Builds a small data set and returns what the factory makes of it, which is null when no shutter
// can be formed. A negative presentation leaves element 0x1622 out.
std::unique_ptr<ImageShutter> fromDataSet(const std::vector<Element>& elements, int presentation = -1) {
    SFElementSet set;
    // Present in each data set, so a test can check that the shutter takes its SOP class from
    // there.
    set.setString(0x0008, 0x0016, "UI", "1.2.840.10008.5.1.4.1.1.2");
    for (const Element& e : elements)
        set.setString(0x0018, e.element, e.element == 0x1600 ? "CS" : "IS", e.text);
    if (presentation >= 0)
        set.setUShort(0x0018, 0x1622, "US", static_cast<std::uint16_t>(presentation));
    return ImageShutter::createFromDataSet(set);
}

platform::gfx::RECT edges(const ImageShutter& shutter) {
    platform::gfx::RECT rect;
    // The cast to a reference throws for any other shape, so a wrong shape fails the test instead
    // of yielding meaningless edges.
    dynamic_cast<const ImageShutterRectangle&>(shutter).getEdges(rect);
    return rect;
}

// Separates two outcomes: no shutter at all, and a shutter that exists but is not valid. One edge
// is enough to create a rectangle, yet it is valid only with usable edges. A circle needs a radius
// and exactly two centre values. Six polygon values make three vertices and a valid shape, five
// make two vertices and an invalid one, and two values make no shutter.
TEST(ImageShutterTest, ShapesFromDataSets) {
    struct Case {
        const char* name;
        std::vector<Element> elements;
        const char* shape; ///< null: no shutter
        bool valid;
    } cases[] = {
        {"rectangle",
         {{0x1600, "RECTANGULAR"}, {0x1602, "10"}, {0x1604, "200"}, {0x1606, "20"}, {0x1608, "300"}},
         "rectangular",
         true},
        {"left edge only", {{0x1600, "RECTANGULAR"}, {0x1602, "10"}}, "rectangular", false},
        {"rectangle without edges", {{0x1600, "RECTANGULAR"}}, nullptr, false},
        {"negative edge kept",
         {{0x1600, "RECTANGULAR"}, {0x1602, "-5"}, {0x1604, "200"}, {0x1606, "20"}, {0x1608, "300"}},
         "rectangular",
         false},
        {"two shapes", {{0x1600, "RECTANGULAR\\CIRCULAR"}, {0x1602, "10"}}, nullptr, false},
        {"lower-case shape", {{0x1600, "rectangular"}, {0x1602, "10"}}, nullptr, false},
        {"circle", {{0x1600, "CIRCULAR"}, {0x1610, "200\\300"}, {0x1612, "150"}}, "circular", true},
        {"circle without radius", {{0x1600, "CIRCULAR"}, {0x1610, "200\\300"}}, nullptr, false},
        {"circle with one centre value",
         {{0x1600, "CIRCULAR"}, {0x1610, "200"}, {0x1612, "150"}},
         nullptr,
         false},
        {"circle with three centre values",
         {{0x1600, "CIRCULAR"}, {0x1610, "1\\2\\3"}, {0x1612, "150"}},
         nullptr,
         false},
        {"polygon", {{0x1600, "POLYGONAL"}, {0x1620, "10\\20\\30\\40\\50\\60"}}, "polygonal", true},
        {"polygon, odd value ignored",
         {{0x1600, "POLYGONAL"}, {0x1620, "10\\20\\30\\40\\50"}},
         "polygonal",
         false},
        {"polygon of two values", {{0x1600, "POLYGONAL"}, {0x1620, "10\\20"}}, nullptr, false},
        {"empty shape", {{0x1600, ""}}, nullptr, false},
    };
    for (const Case& c : cases) {
        const auto shutter = fromDataSet(c.elements);
        if (!c.shape) {
            EXPECT_EQ(shutter, nullptr) << c.name;
            continue;
        }
        // Stops the test here, because the checks below dereference the pointer.
        ASSERT_NE(shutter, nullptr) << c.name;
        EXPECT_STREQ(shutter->getShapeName(), c.shape) << c.name;
        EXPECT_EQ(shutter->isValid(), c.valid) << c.name;
        EXPECT_EQ(shutter->getSopClassUID(), "1.2.840.10008.5.1.4.1.1.2") << c.name;
    }
}

TEST(ImageShutterTest, DicomRowColumnOrderBecomesXY) {
    // Only the left edge is given; the three missing edges read as 0.
    const auto rectangle = fromDataSet({{0x1600, "RECTANGULAR"}, {0x1602, "10"}});
    const platform::gfx::RECT rect = edges(*rectangle);
    EXPECT_EQ(rect.left, 10);
    EXPECT_EQ(rect.right, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.bottom, 0);

    // The centre is stored as row, then column, so 200\300 becomes x 300 and y 200.
    const auto circle = fromDataSet({{0x1600, "CIRCULAR"}, {0x1610, "200\\300"}, {0x1612, "150"}});
    platform::gfx::Point centre;
    int radius = 0;
    dynamic_cast<const ImageShutterCircular&>(*circle).getCircle(centre, radius);
    EXPECT_EQ(centre, (platform::gfx::Point{300, 200}));
    EXPECT_EQ(radius, 150);

    // The values pair up as row and column: 10\20 becomes (20, 10) and 30\40 becomes (40, 30). The
    // fifth value has no partner and is dropped.
    const auto polygon = fromDataSet({{0x1600, "POLYGONAL"}, {0x1620, "10\\20\\30\\40\\50"}});
    std::vector<platform::gfx::Point> vertices;
    dynamic_cast<const ImageShutterPolygonal&>(*polygon).getVertices(vertices);
    EXPECT_EQ(vertices, (std::vector<platform::gfx::Point>{{20, 10}, {40, 30}}));
}

// The grey is the high byte of the 16-bit value: 32768 is 0x8000 and gives 128, and 0x12FF gives
// 0x12 because the low byte is cut off, not rounded. The full value stays available beside it.
TEST(ImageShutterTest, PresentationValueGivesTheGrey) {
    const struct {
        int value;
        int grey;
    } cases[] = {{65535, 255}, {0, 0}, {32768, 128}, {0x12FF, 0x12}};
    for (const auto& c : cases) {
        const auto shutter = fromDataSet({{0x1600, "CIRCULAR"}, {0x1610, "1\\1"}, {0x1612, "1"}}, c.value);
        EXPECT_EQ(shutter->getPresentationValue(), c.value);
        EXPECT_EQ(shutter->getPresentationGrey(), c.grey) << c.value;
    }
}

/// The shape's own values as text: edges, centre and radius, or vertices.
std::string shapeValues(const ImageShutter& shutter) {
    // Gives clones of different shapes one comparable form. The shapes used below read "1 2 9 8 "
    // for the rectangle, "6,5 r7" for the circle and "2,1 4,3 6,5 " for the polygon. An unknown
    // shape leaves the text empty.
    std::string text;
    if (const auto* rectangle = dynamic_cast<const ImageShutterRectangle*>(&shutter)) {
        platform::gfx::RECT edges;
        rectangle->getEdges(edges);
        for (const int edge : {edges.left, edges.top, edges.right, edges.bottom})
            text += std::to_string(edge) + " ";
    } else if (const auto* circle = dynamic_cast<const ImageShutterCircular*>(&shutter)) {
        platform::gfx::Point centre;
        int radius = 0;
        circle->getCircle(centre, radius);
        text = std::to_string(centre.x) + "," + std::to_string(centre.y) + " r" + std::to_string(radius);
    } else if (const auto* polygon = dynamic_cast<const ImageShutterPolygonal*>(&shutter)) {
        std::vector<platform::gfx::Point> vertices;
        polygon->getVertices(vertices);
        for (const platform::gfx::Point& vertex : vertices)
            text += std::to_string(vertex.x) + "," + std::to_string(vertex.y) + " ";
    }
    return text;
}

TEST(ImageShutterTest, ClonesCopyValuesButNotTheSopClass) {
    // The list owns the shutters and its elements are const, so the loop can only refer to them.
    // The value 300 differs from 0, so a clone that lost it would be noticed.
    const auto shapes = {
        fromDataSet({{0x1600, "RECTANGULAR"}, {0x1602, "1"}, {0x1604, "9"}, {0x1606, "2"}, {0x1608, "8"}},
                    300),
        fromDataSet({{0x1600, "CIRCULAR"}, {0x1610, "5\\6"}, {0x1612, "7"}}, 300),
        fromDataSet({{0x1600, "POLYGONAL"}, {0x1620, "1\\2\\3\\4\\5\\6"}}, 300),
    };
    for (const auto& shutter : shapes) {
        const auto copy = shutter->clone();
        EXPECT_STREQ(copy->getShapeName(), shutter->getShapeName());
        EXPECT_EQ(copy->getPresentationValue(), 300);
        EXPECT_EQ(copy->isValid(), shutter->isValid());
        // The SOP class belongs to the data set the shutter was read from, and a clone starts with
        // an empty one.
        EXPECT_EQ(copy->getSopClassUID(), "");
        EXPECT_EQ(shapeValues(*copy), shapeValues(*shutter));
    }
    auto polygon = fromDataSet({{0x1600, "POLYGONAL"}, {0x1620, "1\\2\\3\\4\\5\\6"}});
    auto& shape = dynamic_cast<ImageShutterPolygonal&>(*polygon);
    // Copying a shape onto itself must leave it intact. An implementation that empties its
    // vertices before reading the source would end with none instead of three.
    shape.copyFrom(shape);
    std::vector<platform::gfx::Point> vertices;
    shape.getVertices(vertices);
    EXPECT_EQ(vertices.size(), 3u);
}

/// A shutter annotation as the annotation classes show it.
class Annotation : public ShutterShape {
public:
    std::string type;
    // The annotation's coordinates are divided by this rate to get image pixels.
    double scale = 1;
    // The three optional shapes decide what the getters report: an unset one makes its getter
    // return false and leaves the output untouched.
    std::optional<platform::gfx::RECT> rect;
    // The centre and a point on the circle, not a radius; the radius follows from the distance
    // between the two.
    std::optional<std::pair<platform::gfx::Point, platform::gfx::Point>> circle;
    std::optional<std::vector<platform::gfx::Point>> vertices;

    std::string getTypeName() const override { return type; }
    double getScaleRate() const override { return scale; }
    bool getRect(platform::gfx::RECT& out) const override {
        if (rect)
            out = *rect;
        return rect.has_value();
    }
    bool getCircle(platform::gfx::Point& centre, platform::gfx::Point& edge) const override {
        if (circle) {
            centre = circle->first;
            edge = circle->second;
        }
        return circle.has_value();
    }
    bool getVertices(std::vector<platform::gfx::Point>& out) const override {
        if (vertices)
            out = *vertices;
        return vertices.has_value();
    }
};

TEST(ImageShutterTest, ShapesFromAnnotationsInImagePixels) {
    Annotation circle;
    circle.type = "circle_shutter";
    circle.scale = 2;
    // The points are 60 and 80 apart, a distance of 100. At scale 2 the radius becomes 50 and the
    // centre (50, 50).
    circle.circle = {{100, 100}, {160, 180}};
    auto shutter = ImageShutter::createFromAnnotation(circle);
    ASSERT_NE(shutter, nullptr);
    platform::gfx::Point centre;
    int radius = 0;
    dynamic_cast<ImageShutterCircular&>(*shutter).getCircle(centre, radius);
    EXPECT_EQ(centre, (platform::gfx::Point{50, 50}));
    EXPECT_EQ(radius, 50);
    // An annotation carries no presentation value, so the shutter has 0.
    EXPECT_EQ(shutter->getPresentationValue(), 0);

    Annotation rect;
    rect.type = "rect_shutter";
    rect.scale = 4;
    // Divided by 4, the edges are -1.5, 0.5, 4.5 and 2.5. All are halves, which makes the rounding
    // rule visible: rounding to even would give 0, 4 and 2 for the last three.
    rect.rect = platform::gfx::RECT{-6, 2, 18, 10};
    shutter = ImageShutter::createFromAnnotation(rect);
    ASSERT_NE(shutter, nullptr);
    const platform::gfx::RECT r = edges(*shutter);
    // Halves round away from zero.
    EXPECT_EQ(r.left, -2);
    EXPECT_EQ(r.top, 1);
    EXPECT_EQ(r.right, 5);
    EXPECT_EQ(r.bottom, 3);

    Annotation polygon;
    polygon.type = "polygon_shutter";
    // A scale of 0 cannot be divided by; the vertices are taken over unchanged.
    polygon.scale = 0;
    polygon.vertices = std::vector<platform::gfx::Point>{{1, 2}, {3, 4}, {5, 6}};
    shutter = ImageShutter::createFromAnnotation(polygon);
    ASSERT_NE(shutter, nullptr);
    std::vector<platform::gfx::Point> vertices;
    dynamic_cast<ImageShutterPolygonal&>(*shutter).getVertices(vertices);
    EXPECT_EQ(vertices, *polygon.vertices);

    // The type name alone selects the getter. This annotation has a rectangle but no circle, so
    // getCircle returns false and no shutter is made.
    Annotation wrong = rect;
    wrong.type = "circle_shutter"; // a rectangle annotation named as a circle
    EXPECT_EQ(ImageShutter::createFromAnnotation(wrong), nullptr);
    // A usable rectangle does not help when the type name is not one of the shutter types.
    Annotation other = rect;
    other.type = "line";
    EXPECT_EQ(ImageShutter::createFromAnnotation(other), nullptr);
}

} // namespace
