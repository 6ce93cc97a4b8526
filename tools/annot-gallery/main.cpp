// The annotation primitives on sheets: every primitive in the four draw types with and
// without the anti-aliased renderer (shapes, then texts), and the shutters. --out DIR writes
// shapes.png, text.png and shutters.png there.
#include <QImage>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "annot/DrawPrimitives.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Dc.h"
#include "platform/ui/Application.h"
#include "platform/ui/PainterDc.h"

namespace gfx = platform::gfx;

namespace {

constexpr int kCell = 80;
constexpr ColorRef kBackground = gfx::makeRgb(96, 96, 96);
constexpr ColorRef kColor = gfx::makeRgb(255, 220, 0);
constexpr ColorRef kSecond = gfx::makeRgb(0, 0, 160);

/// One primitive drawn in a cell whose top-left corner is (x, y).
using Figure = std::function<void(gfx::Dc*, bool antiAlias, int drawType, int x, int y)>;

LineSegment at(int x, int y, int x1, int y1, int x2, int y2) {
    return LineSegment(x + x1, y + y1, x + x2, y + y2);
}

PointList points(int x, int y, std::initializer_list<gfx::Point> list) {
    PointList out;
    for (const gfx::Point& p : list) {
        out.push_back({x + p.x, y + p.y});
    }
    return out;
}

const std::vector<Figure>& shapeFigures() {
    static const std::vector<Figure> figures = {
        [](gfx::Dc* dc, bool aa, int t, int x, int y) {
            drawLine(aa, dc, at(x, y, 10, 10, 70, 60), true, kColor, 2, t, kSecond, 0, 0, {});
        },
        [](gfx::Dc* dc, bool aa, int t, int x, int y) {
            drawLine(aa, dc, at(x, y, 10, 20, 70, 20), false, kColor, 1, t, kSecond, gfx::PS_DASH, 0, {});
            drawLine(aa, dc, at(x, y, 10, 40, 70, 40), false, kColor, 1, t, kSecond, gfx::PS_DASHDOT, 20,
                     {x + 40, y + 40});
        },
        [](gfx::Dc* dc, bool aa, int t, int x, int y) {
            drawPolygon(aa, dc, points(x, y, {{10, 10}, {70, 20}, {40, 40}, {60, 70}, {15, 60}}), true, true,
                        kColor, 2, t, kSecond, 0, 0, {});
        },
        [](gfx::Dc* dc, bool aa, int t, int x, int y) {
            drawCurve(aa, dc, points(x, y, {{10, 40}, {30, 10}, {50, 70}, {70, 40}}), false, false, kColor, 2,
                      t, kSecond, 0, 0, {});
        },
        [](gfx::Dc* dc, bool aa, int t, int x, int y) {
            drawPolyline(aa, dc, points(x, y, {{10, 10}, {70, 10}, {10, 40}, {70, 70}}), kColor, 2, t,
                         kSecond, 0, {});
        },
        [](gfx::Dc* dc, bool aa, int t, int x, int y) {
            drawArrow(aa, dc, at(x, y, 10, 10, 70, 70), kHeadNotched, 20, 15, false, false, kColor, 2, t,
                      kSecond, 0, {});
            drawArrow(aa, dc, at(x, y, 70, 10, 40, 40), kHeadOpen, 12, 30, false, false, kColor, 1, t,
                      kSecond, 0, {});
        },
        [](gfx::Dc* dc, bool aa, int t, int x, int y) {
            drawRect(aa, dc, {x + 10, y + 10, x + 70, y + 50}, false, kColor, 2, t, true, kSecond, 0, {});
        },
        [](gfx::Dc* dc, bool aa, int t, int x, int y) {
            drawEllipse(aa, dc, {x + 10, y + 15, x + 70, y + 65}, false, kColor, 2, t, false, kSecond, 0, 15,
                        {x + 40, y + 40});
        },
        [](gfx::Dc* dc, bool aa, int t, int x, int y) {
            drawArc(aa, dc, {x + 10, y + 10, x + 70, y + 70}, {x + 70, y + 40}, {x + 40, y + 70}, false,
                    kColor, 2, t, kSecond, 0, 0, {});
        },
        [](gfx::Dc* dc, bool aa, int t, int x, int y) {
            const gfx::Point four[4] = {
                {x + 10, y + 40}, {x + 40, y + 25}, {x + 70, y + 40}, {x + 40, y + 55}};
            drawFourPointEllipse(aa, dc, four, false, kColor, 1, t, kSecond, 0, 0, {});
        },
        [](gfx::Dc* dc, bool aa, int t, int x, int y) {
            drawPointMark(aa, dc, {x + 40, y + 40}, 8, true, kColor, 2, t, kSecond, 0, {});
        },
        [](gfx::Dc* dc, bool aa, int t, int x, int y) {
            fillClosedCurve(aa, dc, points(x, y, {{10, 40}, {40, 10}, {70, 40}, {40, 70}}), false, kColor, 70,
                            0, {});
        },
        [](gfx::Dc* dc, bool, int, int x, int y) {
            drawDashedLine(dc, at(x, y, 10, 40, 70, 40), kColor, 2, 0, {});
            drawDottedFrame(dc, {x + 10, y + 10, x + 70, y + 70}, kColor, 0, {});
            drawHandles(dc, points(x, y, {{20, 60}, {60, 60}}), 0, {});
        },
    };
    return figures;
}

const std::vector<Figure>& textFigures() {
    static const std::vector<Figure> figures = {
        [](gfx::Dc* dc, bool aa, int t, int x, int y) {
            gfx::LOGFONT font{};
            font.lfHeight = -14;
            drawText(aa, dc, {x + 40, y + 20}, &font, "Text", kAnchorCentre | kAnchorMiddle, true, kColor, t,
                     kSecond, 0, {});
            drawTextInRect(aa, dc, {x + 5, y + 40, x + 75, y + 70}, &font, "Box",
                           kAnchorCentre | kAnchorMiddle, true, kColor, t, kSecond, 0, {});
        },
        [](gfx::Dc* dc, bool aa, int t, int x, int y) {
            gfx::LOGFONT font{};
            font.lfHeight = -12;
            drawBalloon(aa, dc, at(x, y, 10, 70, 30, 40), &font, "Hi", {x + 30, y + 10, x + 70, y + 30},
                        false, kColor, t, kSecond, false, 0, {});
        },
    };
    return figures;
}

/// A sheet of the figures in rows, the columns the four draw types without and then with the
/// anti-aliased renderer.
gfx::Bitmap sheet(const std::vector<Figure>& figures) {
    gfx::Bitmap bitmap(8 * kCell, static_cast<int>(figures.size()) * kCell, kBackground);
    std::unique_ptr<gfx::Dc> dc = gfx::createMemoryDc(bitmap);
    for (std::size_t row = 0; row < figures.size(); ++row) {
        for (int column = 0; column < 8; ++column) {
            figures[row](dc.get(), column >= 4, column % 4, column * kCell, static_cast<int>(row) * kCell);
        }
    }
    dc->flush();
    return bitmap;
}

gfx::Bitmap shutters() {
    gfx::Bitmap bitmap(3 * 120, 120, kBackground);
    std::unique_ptr<gfx::Dc> dc = gfx::createMemoryDc(bitmap);
    drawRectShutter(false, dc.get(), {30, 30, 130, 90}, true, kColor, 1, {10, 10, 110, 110}, plain);
    drawEllipseShutter(true, dc.get(), {150, 20, 230, 100}, true, kColor, 2, {130, 10, 230, 110}, plain, true,
                       kSecond, 0);
    drawPolygonShutter(true, dc.get(), {{260, 20}, {350, 40}, {300, 110}}, true, true, kColor, 2,
                       {250, 10, 350, 110}, true, outline, kSecond, 0);
    dc->flush();
    return bitmap;
}

bool save(const gfx::Bitmap& bitmap, const std::string& path) {
    const QImage image = platform::ui::wrapBitmap(bitmap).copy();
    if (!image.save(QString::fromStdString(path))) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    std::string out = ".";
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--out") == 0) {
            out = argv[i + 1];
        }
    }
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    platform::ui::Application app(argc, argv);
    startGdiplus(true);
    bool ok = save(sheet(shapeFigures()), out + "/shapes.png");
    ok = save(sheet(textFigures()), out + "/text.png") && ok;
    ok = save(shutters(), out + "/shutters.png") && ok;
    stopGdiplus();
    return ok ? 0 : 1;
}
