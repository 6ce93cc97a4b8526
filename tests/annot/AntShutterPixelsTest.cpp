// The three shutter annotations painted on a picture with the plain renderer, at zoom 1 and 2
// and mirrored: the pixels they black out are the image's outside of the shape as numpy
// computes it from the shape alone, up to a band of a pixel and a half along the edge. The
// program's offscreen application is the one the drawing tests register (once per program).
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "annot/Annotation.h"
#include "annot/AnnotationSets.h"
#include "annot/AntObject.h"
#include "annot/DrawPrimitives.h"
#include "annot/TestAnt.h"
#include "core/settings/IniFileManager.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Dc.h"
#include "support/TestSupport.h"

namespace gfx = platform::gfx;

namespace AntShutterPixelsTest {

constexpr ColorRef kGrey = gfx::makeRgb(128, 128, 128);

/// A shutter section and the shape numpy tests, in stored pixels: "rect l t r b", "circle cx cy
/// r" or "polygon x y x y ...".
struct Shutter {
    const char* section;
    const char* shape;
};

const Shutter kShutters[] = {
    {"TYPE=rect_shutter\nRECT=40,20,150,80\n", "rect 40 20 150 80"},
    {"TYPE=circle_shutter\nCENTER=90,50\nOUTER=130,50\n", "circle 90 50 40"},
    // Concave: a notch cut into the right side.
    {"TYPE=polygon_shutter\nCLOSE=true\nPT:1=20,10\nPT:2=180,10\nPT:3=100,50\nPT:4=180,90\nPT:5=20,90\n",
     "polygon 20 10 180 10 100 50 180 90 20 90"},
};

/// Compares the black pixels of a picture with the outside of the shape mapped to the view
/// (stored × zoom, mirrored about the zoomed width), inside the image's display box; prints the
/// pixels that differ away from the edge band, and the black count against the analytic area.
const char* const kCompare = R"(import sys, numpy as np
lines = sys.stdin.read().split('\n')
w, h, zoom, mirrored, width = (float(v) for v in lines[0].split())
w, h = int(w), int(h)
box = [int(v) for v in lines[1].split()]
shape = lines[2].split()
black = np.array([c == '1' for c in lines[3]], dtype=bool).reshape(h, w)
ys, xs = np.mgrid[0:h, 0:w]
cx, cy = xs + 0.5, ys + 0.5
def view(x):
    x = x * zoom
    return width * zoom - x if mirrored else x
kind, v = shape[0], [float(s) for s in shape[1:]]
if kind == 'rect':
    l, r = sorted((view(v[0]), view(v[2])))
    t, b = v[1] * zoom, v[3] * zoom
    inside = (cx >= l) & (cx <= r) & (cy >= t) & (cy <= b)
    edge = np.minimum.reduce([abs(cx - l), abs(cx - r), abs(cy - t), abs(cy - b)])
    area = (r - l) * (b - t)
elif kind == 'circle':
    x0, y0, rad = view(v[0]), v[1] * zoom, v[2] * zoom
    d = np.hypot(cx - x0, cy - y0)
    inside, edge, area = d <= rad, abs(d - rad), np.pi * rad * rad
else:
    px = np.array([view(x) for x in v[0::2]]); py = np.array(v[1::2]) * zoom
    inside = np.zeros_like(cx, dtype=bool); edge = np.full(cx.shape, np.inf)
    area = 0.0
    for i in range(len(px)):
        ax, ay, bx, by = px[i], py[i], px[i - 1], py[i - 1]
        area += (bx - ax) * (by + ay) / 2
        crosses = ((ay > cy) != (by > cy)) & (cx < (bx - ax) * (cy - ay) / (by - ay + 1e-300) + ax)
        inside ^= crosses
        dx, dy = bx - ax, by - ay
        u = np.clip(((cx - ax) * dx + (cy - ay) * dy) / (dx * dx + dy * dy), 0, 1)
        edge = np.minimum(edge, np.hypot(cx - ax - u * dx, cy - ay - u * dy))
    area = abs(area)
inBox = (cx >= box[0]) & (cx < box[2]) & (cy >= box[1]) & (cy < box[3])
expected = inBox & ~inside
wrong = (black != expected) & (edge > 1.5)
outside = (box[2] - box[0]) * (box[3] - box[1]) - area
print(int(wrong.sum()), round(abs(black.sum() - outside) / outside, 3))
)";

/// The shutter read from its section and drawn, mask on, on a grey picture of the view.
std::string blackPixels(const Shutter& shutter, ImageInfo& image, int& width, int& height, gfx::Rect& box) {
    IniFileManager ini;
    const std::string text = std::string("[S]\n") + shutter.section;
    ini.parseText(text.data(), static_cast<int>(text.size()));
    Annotation set;
    AntObject* ant = set.loadAntObject(ini, "S", "test");
    EXPECT_NE(ant, nullptr) << shutter.section;
    if (!ant)
        return {};
    box = image.getDisplayRect();
    width = box.right + 10;
    height = box.bottom + 10;
    gfx::Bitmap picture(width, height, kGrey);
    ant->setShutterMask(true);
    {
        std::unique_ptr<gfx::Dc> dc = gfx::createMemoryDc(picture);
        ant->draw(false, dc.get(), &image, nullptr, 0, false, 0, -1);
        dc->flush();
    }
    std::string bits;
    bits.reserve(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bits += picture.pixel(x, y) == gfx::makeRgb(0, 0, 0) ? '1' : '0';
    return bits;
}

TEST(AntShutterPixels, BlackPixelsAreTheOutsideOfTheShapeAtEveryZoomAndMirrored) {
    installAnnotationSets();
    startGdiplus(true);
    for (const Shutter& shutter : kShutters) {
        for (const double zoom : {1.0, 2.0}) {
            for (const bool mirrored : {false, true}) {
                auto image = annottest::imageAt(zoom, 1.0, 0, mirrored);
                int width = 0, height = 0;
                gfx::Rect box{};
                const std::string bits = blackPixels(shutter, *image, width, height, box);
                ASSERT_FALSE(bits.empty());
                std::ostringstream input;
                input << width << ' ' << height << ' ' << zoom << ' ' << (mirrored ? 1 : 0) << ' '
                      << image->getColumns() << '\n'
                      << box.left << ' ' << box.top << ' ' << box.right << ' ' << box.bottom << '\n'
                      << shutter.shape << '\n'
                      << bits;
                const auto r = kytest::runPython(kCompare, input.str());
                ASSERT_EQ(r.err, "") << r.err;
                std::istringstream out(r.out);
                int wrong = -1;
                double areaError = 1;
                out >> wrong >> areaError;
                const std::string where = std::string(shutter.shape) + " zoom " + std::to_string(zoom) +
                                          (mirrored ? " mirrored" : "");
                EXPECT_EQ(wrong, 0) << where;
                // The band holds under one per cent of the outside area here.
                EXPECT_LT(areaError, 0.02) << where;
            }
        }
    }
    stopGdiplus();
}

/// The shutter of a section drawn on a 220 × 120 grey picture, on the image (or none), with
/// the mask and the handles as given.
gfx::Bitmap drawnOnGrey(const Shutter& shutter, ImageInfo* image, bool mask, bool handles) {
    IniFileManager ini;
    const std::string text = std::string("[S]\n") + shutter.section;
    ini.parseText(text.data(), static_cast<int>(text.size()));
    Annotation set;
    AntObject* ant = set.loadAntObject(ini, "S", "test");
    gfx::Bitmap picture(220, 120, kGrey);
    if (!ant || !ant->asShutterShape()) {
        ADD_FAILURE() << shutter.section;
        return picture;
    }
    ant->setShutterMask(mask);
    std::unique_ptr<gfx::Dc> dc = gfx::createMemoryDc(picture);
    ant->draw(false, dc.get(), image, nullptr, 0, handles, 0, -1);
    dc->flush();
    return picture;
}

/// How many pixels of the picture are black, and how many are not the grey ground.
void countPixels(const gfx::Bitmap& picture, int& black, int& drawn) {
    black = drawn = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            black += picture.pixel(x, y) == gfx::makeRgb(0, 0, 0);
            drawn += picture.pixel(x, y) != kGrey;
        }
}

TEST(AntShutterPixels, WithTheMaskOffAShutterUnderEditShowsOnlyItsOutline) {
    installAnnotationSets();
    startGdiplus(true);
    auto image = annottest::imageAt(1.0);
    for (const Shutter& shutter : kShutters) {
        // Under edit (handles on): the outline and its handles.
        int black = 0, drawn = 0;
        countPixels(drawnOnGrey(shutter, image.get(), false, true), black, drawn);
        // No mask: the only black is the dark rim of the handles (thousands of pixels with it).
        EXPECT_LT(black, 400) << shutter.shape;
        EXPECT_GT(drawn, 100) << shutter.shape;
    }
    stopGdiplus();
}

TEST(AntShutterPixels, WithoutAnImageNoShutterBlacksAnything) {
    // Nothing to cover: the mask needs the image's box, and none may be taken as empty.
    installAnnotationSets();
    startGdiplus(true);
    for (const Shutter& shutter : kShutters) {
        int black = 0, drawn = 0;
        countPixels(drawnOnGrey(shutter, nullptr, true, false), black, drawn);
        EXPECT_EQ(black, 0) << shutter.shape;
    }
    stopGdiplus();
}

} // namespace AntShutterPixelsTest
