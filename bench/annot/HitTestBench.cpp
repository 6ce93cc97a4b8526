// Hit testing: the inside test of a 10,000-corner outline at 1,024 points against
// QPainterPath::contains (odd-even fill) on the same corners and points in the same run; the
// counter gives the points off the outline where the two answers differ (on it, ours is inside
// and Qt's either).
#include <benchmark/benchmark.h>

#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <vector>

#include "annot/AntObject.h"
#include "platform/gfx/Point.h"

namespace gfx = platform::gfx;

namespace {

constexpr int kCorners = 10000;
constexpr int kGrid = 32;

/// A star-shaped concave outline round (1000, 1000): radii 300 to 900 in turn.
const std::vector<gfx::Point>& outline() {
    static const std::vector<gfx::Point> corners = [] {
        std::vector<gfx::Point> out;
        for (int i = 0; i < kCorners; ++i) {
            const double angle = 6.283185307179586 * i / kCorners;
            const double radius = 600 + 300 * std::sin(angle * 37) + (i % 2 ? 0 : 7);
            out.push_back({1000 + static_cast<int>(std::lround(radius * std::cos(angle))),
                           1000 + static_cast<int>(std::lround(radius * std::sin(angle)))});
        }
        return out;
    }();
    return corners;
}

/// The probes: a 32 × 32 grid over the outline's box, off the integer lattice of its corners.
const std::vector<gfx::Point>& probes() {
    static const std::vector<gfx::Point> points = [] {
        std::vector<gfx::Point> out;
        for (int y = 0; y < kGrid; ++y)
            for (int x = 0; x < kGrid; ++x)
                out.push_back({60 + x * 1900 / kGrid, 63 + y * 1900 / kGrid});
        return out;
    }();
    return points;
}

bool onOutline(gfx::Point p) {
    const auto& corners = outline();
    gfx::Point a = corners.back();
    for (const gfx::Point& b : corners) {
        const long long side = (long long)(b.x - a.x) * (p.y - a.y) - (long long)(b.y - a.y) * (p.x - a.x);
        if (side == 0 && std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) &&
            std::min(a.y, b.y) <= p.y && p.y <= std::max(a.y, b.y))
            return true;
        a = b;
    }
    return false;
}

void BM_InsidePolygon(benchmark::State& state) {
    const auto& polygon = outline();
    long inside = 0;
    for (auto _ : state) {
        inside = 0;
        for (const gfx::Point& p : probes())
            inside += AntObject::isInsidePolygon(p, polygon);
        benchmark::DoNotOptimize(inside);
    }
    state.counters["inside"] = double(inside);
    state.counters["time_per_test"] =
        benchmark::Counter(double(state.iterations()) * double(probes().size()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_InsidePolygonQPainterPath(benchmark::State& state) {
    QPolygonF corners;
    for (const gfx::Point& p : outline())
        corners << QPointF(p.x, p.y);
    QPainterPath path;
    path.addPolygon(corners);
    path.closeSubpath();
    path.setFillRule(Qt::OddEvenFill);
    long differing = 0;
    for (const gfx::Point& p : probes())
        differing +=
            !onOutline(p) && path.contains(QPointF(p.x, p.y)) != AntObject::isInsidePolygon(p, outline());
    long inside = 0;
    for (auto _ : state) {
        inside = 0;
        for (const gfx::Point& p : probes())
            inside += path.contains(QPointF(p.x, p.y));
        benchmark::DoNotOptimize(inside);
    }
    state.counters["inside"] = double(inside);
    state.counters["differing_off_outline"] = double(differing);
}

BENCHMARK(BM_InsidePolygon)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsidePolygonQPainterPath)->Unit(benchmark::kMillisecond);

} // namespace
