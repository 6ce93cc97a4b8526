// Qt's path filling is an independent rasteriser for the measurement regions: at points that
// do not lie on an edge both must agree on inside and outside.
#include <gtest/gtest.h>

#include <QPainterPath>
#include <QPolygonF>
#include <QTransform>

#include <cmath>
#include <random>

#include "image/RegionUtil.h"

namespace {

/// Whether (x, y) lies within a hair of an edge of the path, where the two may differ.
bool nearEdge(const QPainterPath& path, double x, double y) {
    constexpr double kHair = 1e-6;
    const bool inside = path.contains(QPointF(x, y));
    for (const QPointF d : {QPointF(kHair, 0), QPointF(-kHair, 0), QPointF(0, kHair), QPointF(0, -kHair)})
        if (path.contains(QPointF(x, y) + d) != inside)
            return true;
    return false;
}

int compareOnGrid(const RegionUtil& region, const QPainterPath& path, double step) {
    const QRectF box = path.boundingRect().adjusted(-2, -2, 2, 2);
    int compared = 0;
    for (double y = box.top(); y < box.bottom(); y += step)
        for (double x = box.left(); x < box.right(); x += step) {
            if (nearEdge(path, x, y))
                continue;
            EXPECT_EQ(region.contains(x, y), path.contains(QPointF(x, y))) << x << "," << y;
            ++compared;
        }
    return compared;
}

} // namespace

TEST(RegionUtilAgainstQt, TurnedPolygonsAndEllipsesAgreeOffTheEdges) {
    std::mt19937 random(11);
    std::uniform_real_distribution<double> coordinate(-20, 120);
    std::uniform_real_distribution<double> turn(-180, 180);
    for (int round = 0; round < 12; ++round) {
        const double angle = round == 0 ? 0 : turn(random);
        const QPointF centre(coordinate(random), coordinate(random));
        QTransform about;
        about.translate(centre.x(), centre.y());
        about.rotate(angle);
        about.translate(-centre.x(), -centre.y());

        // A polygon of 7 random vertices, edges crossing: the even-odd rule decides.
        std::vector<RegionUtil::Vertex> vertices;
        QPolygonF polygon;
        for (int i = 0; i < 7; ++i) {
            const double x = coordinate(random), y = coordinate(random);
            vertices.push_back({x, y});
            polygon << QPointF(x, y);
        }
        QPainterPath polygonPath;
        polygonPath.setFillRule(Qt::OddEvenFill);
        polygonPath.addPolygon(polygon);
        polygonPath.closeSubpath();
        RegionUtil region;
        ASSERT_TRUE(region.makePolygon(vertices, angle, {centre.x(), centre.y()}));
        EXPECT_GT(compareOnGrid(region, about.map(polygonPath), 0.7), 1000) << "round " << round;

        const double x = coordinate(random), y = coordinate(random);
        const double w = 5 + std::fabs(coordinate(random)) / 2, h = 5 + std::fabs(coordinate(random)) / 3;
        QPainterPath ellipsePath;
        ellipsePath.setFillRule(Qt::OddEvenFill);
        ellipsePath.addEllipse(QRectF(x, y, w, h));
        ASSERT_TRUE(region.makeEllipse(x, y, w, h, angle, {centre.x(), centre.y()}));
        // Qt draws the ellipse with four Bezier arcs, which stray from the true curve by less
        // than 0.03 % of the radius; points that close to the curve are left out.
        const QPainterPath turned = about.map(ellipsePath);
        const QRectF box = turned.boundingRect().adjusted(-2, -2, 2, 2);
        const double c = std::cos(angle * M_PI / 180), s = std::sin(angle * M_PI / 180);
        const QPointF ellipseCentre = about.map(QPointF(x + w / 2, y + h / 2));
        int compared = 0;
        for (double py = box.top(); py < box.bottom(); py += 0.7)
            for (double px = box.left(); px < box.right(); px += 0.7) {
                const double dx = px - ellipseCentre.x(), dy = py - ellipseCentre.y();
                const double u = (c * dx + s * dy) / (w / 2), v = (-s * dx + c * dy) / (h / 2);
                if (std::fabs(u * u + v * v - 1) < 0.01)
                    continue;
                EXPECT_EQ(region.contains(px, py), turned.contains(QPointF(px, py))) << px << "," << py;
                ++compared;
            }
        EXPECT_GT(compared, 100) << "round " << round;
    }
}
