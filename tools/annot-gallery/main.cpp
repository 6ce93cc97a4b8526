// The annotation primitives on sheets: every primitive in the four draw types with and
// without the anti-aliased renderer (shapes, then texts), and the shutters; then the angle,
// line, point, region and echo annotations as an image shows them, read from their stored
// sections. --out DIR writes shapes.png, text.png, shutters.png, angles.png, lines.png,
// points.png, regions.png, echo.png and labels.png there.
#include <QImage>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "annot/Annotation.h"
#include "annot/AnnotationSets.h"
#include "annot/AntObject.h"
#include "annot/DrawPrimitives.h"
#include "annotclin/AntE_A.h"
#include "annotclin/AntEchoFreeline.h"
#include "annotclin/AntEchoLine.h"
#include "annotclin/AntFreeQLV.h"
#include "core/settings/IniFileManager.h"
#include "core/system/BufferPtr.h"
#include "dicom/Uids.h"
#include "image/ZubImage.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Dc.h"
#include "platform/ui/Application.h"
#include "platform/ui/PainterDc.h"
#include "records/image/ImageAttribute.h"
#include "records/image/UltrasoundRegion.h"
#include "records/study/ImageInfo.h"

namespace gfx = platform::gfx;

/// The angle and index kinds' sheet (AngleSheet.cpp).
bool saveAngleSheet(const std::string& path);
/// The labelling kinds' sheet (LabelSheet.cpp).
bool saveLabelSheet(const std::string& path);

namespace {

// Figures place themselves by offsets of 5 to 75 inside this cell, which keeps a margin to the
// neighbours. A sheet is eight cells wide, so 640 pixels; a figure that reaches past 80 would run
// into the next column or row.
constexpr int kMainCell = 80;
constexpr ColorRef kMainBackground = gfx::makeRgb(96, 96, 96);
constexpr ColorRef kColor = gfx::makeRgb(255, 220, 0);
constexpr ColorRef kSecond = gfx::makeRgb(0, 0, 160);
constexpr ColorRef kRegionOutline = gfx::makeRgb(120, 200, 255);

/// One primitive drawn in a cell whose top-left corner is (x, y).
using Figure = std::function<void(gfx::Dc*, bool antiAlias, int drawType, int x, int y)>;

// Moves a segment from cell coordinates to sheet coordinates by adding the cell's corner to both
// ends: at(80, 160, 10, 10, 70, 60) runs from (90, 170) to (150, 220).
LineSegment at(int x, int y, int x1, int y1, int x2, int y2) {
    return LineSegment(x + x1, y + y1, x + x2, y + y2);
}

// Does for a list of points what at() does for a segment. The order is kept, since the polygon and
// curve figures depend on it.
PointList points(int x, int y, std::initializer_list<gfx::Point> list) {
    PointList out;
    for (const gfx::Point& p : list) {
        out.push_back({x + p.x, y + p.y});
    }
    return out;
}

// Each entry becomes one row of the sheet, in list order, and is called eight times by sheet().
// The list is static and built on the first call; its functions capture nothing, so all they draw
// depends on their arguments. A new entry makes the sheet one row taller.
const std::vector<Figure>& shapeFigures() {
    static const std::vector<Figure> figures = {
        [](gfx::Dc* dc, bool aa, int t, int x, int y) {
            drawLine(aa, dc, at(x, y, 10, 10, 70, 60), true, kColor, 2, t, kSecond, 0, 0, {});
        },
        [](gfx::Dc* dc, bool aa, int t, int x, int y) {
            // Two pen styles in one cell. The first line passes 0 and an empty point as its last
            // arguments; the second passes 20 together with its own midpoint, (40, 40) in the
            // cell.
            drawLine(aa, dc, at(x, y, 10, 20, 70, 20), false, kColor, 1, t, kSecond, gfx::PS_DASH, 0, {});
            drawLine(aa, dc, at(x, y, 10, 40, 70, 40), false, kColor, 1, t, kSecond, gfx::PS_DASHDOT, 20,
                     {x + 40, y + 40});
        },
        [](gfx::Dc* dc, bool aa, int t, int x, int y) {
            // Five corners without the first one repeated at the end.
            drawPolygon(aa, dc, points(x, y, {{10, 10}, {70, 20}, {40, 40}, {60, 70}, {15, 60}}), true, true,
                        kColor, 2, t, kSecond, 0, 0, {});
        },
        [](gfx::Dc* dc, bool aa, int t, int x, int y) {
            drawCurve(aa, dc, points(x, y, {{10, 40}, {30, 10}, {50, 70}, {70, 40}}), false, false, kColor, 2,
                      t, kSecond, 0, 0, {});
        },
        [](gfx::Dc* dc, bool aa, int t, int x, int y) {
            drawPolyline(aa, dc, points(x, y, {{10, 10}, {70, 10}, {10, 40}, {70, 70}}), kColor, 2, t,
                         kSecond, gfx::PS_SOLID, 0, {});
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
            // The rectangle from (10, 15) to (70, 65) has its centre at (40, 40), the point that
            // is passed with the 15.
            drawEllipse(aa, dc, {x + 10, y + 15, x + 70, y + 65}, false, kColor, 2, t, false, kSecond, 0, 15,
                        {x + 40, y + 40});
        },
        [](gfx::Dc* dc, bool aa, int t, int x, int y) {
            // The bounding square is 60 pixels wide around (40, 40), so both given points lie on
            // its circle of radius 30: (70, 40) at the right and (40, 70) at the bottom.
            drawArc(aa, dc, {x + 10, y + 10, x + 70, y + 70}, {x + 70, y + 40}, {x + 40, y + 70}, false,
                    kColor, 2, t, kSecond, 0, 0, {});
        },
        [](gfx::Dc* dc, bool aa, int t, int x, int y) {
            // Left, top, right and bottom points, in that order, symmetric about (40, 40): 60
            // pixels across and 30 high.
            const gfx::Point four[4] = {
                {x + 10, y + 40}, {x + 40, y + 25}, {x + 70, y + 40}, {x + 40, y + 55}};
            drawFourPointEllipse(aa, dc, four, false, kColor, 1, t, kSecond, 0, 0, {});
        },
        [](gfx::Dc* dc, bool aa, int t, int x, int y) {
            drawPointMark(aa, dc, {x + 40, y + 40}, 8, true, kColor, 2, t, kSecond, 0, {});
        },
        [](gfx::Dc* dc, bool aa, int t, int x, int y) {
            // This call takes no draw type, so the four columns of one renderer get identical
            // arguments and should look alike.
            fillClosedCurve(aa, dc, points(x, y, {{10, 40}, {40, 10}, {70, 40}, {40, 70}}), false, kColor, 70,
                            0, {});
        },
        [](gfx::Dc* dc, bool, int, int x, int y) {
            // These three helpers take neither the renderer flag nor the draw type, so all eight
            // cells of this row are drawn by the same calls.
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
            // The empty braces zero all other fields of the font. By the Windows convention a
            // negative lfHeight asks for a character height, here 14 pixels, rather than a line
            // cell height. The two calls share the font, one anchored at a point and one inside a
            // box.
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
            // The segment runs from (10, 70) up to (30, 40); the text box from (30, 10) to (70,
            // 30) sits above its end.
            drawBalloon(aa, dc, at(x, y, 10, 70, 30, 40), &font, "Hi", {x + 30, y + 10, x + 70, y + 30},
                        false, kColor, t, kSecond, false, 0, {});
        },
    };
    return figures;
}

/// A sheet of the figures in rows, the columns the four draw types without and then with the
/// anti-aliased renderer.
gfx::Bitmap sheet(const std::vector<Figure>& figures) {
    // The height follows the number of figures: 13 shapes give 640 by 1040 pixels, two text
    // figures 640 by 160. The bitmap is declared before the drawing context that paints into it,
    // so it is destroyed after it.
    gfx::Bitmap bitmap(8 * kMainCell, static_cast<int>(figures.size()) * kMainCell, kMainBackground);
    std::unique_ptr<gfx::Dc> dc = gfx::createMemoryDc(bitmap);
    for (std::size_t row = 0; row < figures.size(); ++row) {
        for (int column = 0; column < 8; ++column) {
            // The column number carries both settings: 0 to 3 are the draw types without
            // anti-aliasing, 4 to 7 the same types with it. Column 6 is therefore draw type 2,
            // anti-aliased, with its cell starting at x = 480.
            figures[row](dc.get(), column >= 4, column % 4, column * kMainCell,
                         static_cast<int>(row) * kMainCell);
        }
    }
    // Drawing that the context still holds back has to reach the bitmap before the bitmap is
    // returned.
    dc->flush();
    return bitmap;
}

// Draws a rectangular, an elliptical and a polygonal shutter in three panels of 120 pixels. Each
// call also gets a rectangle of 100 by 100 pixels set 10 pixels into its panel, which leaves a
// strip of background between neighbours. The coordinates are those of the whole sheet, so moving
// a panel means changing both the shape and this rectangle.
gfx::Bitmap shutters() {
    gfx::Bitmap bitmap(3 * 120, 120, kMainBackground);
    std::unique_ptr<gfx::Dc> dc = gfx::createMemoryDc(bitmap);
    drawRectShutter(false, dc.get(), {30, 30, 130, 90}, true, kColor, 1, {10, 10, 110, 110}, plain);
    drawEllipseShutter(true, dc.get(), {150, 20, 230, 100}, true, kColor, 2, {130, 10, 230, 110}, plain, true,
                       kSecond, 0);
    // The corner at (350, 40) lies right on the edge of the panel's rectangle, which ends at x =
    // 350.
    drawPolygonShutter(true, dc.get(), {{260, 20}, {350, 40}, {300, 110}}, true, true, kColor, 2,
                       {250, 10, 350, 110}, true, outline, kSecond, 0);
    dc->flush();
    return bitmap;
}

// The annotation sheets: one kind a cell, read from a section as files hold it.

constexpr int kAntCell = 160;
// Six cells of 160 pixels make each of these sheets 960 pixels wide; annotationSheet() derives the
// number of rows from the number of sections.
constexpr int kAntColumns = 6;

/// A section's keys for a cell whose top-left corner is (x, y).
using Section = std::function<std::string(int x, int y)>;

std::string pt(int x, int y) {
    return std::to_string(x) + "," + std::to_string(y);
}

// Writes a segment as two key lines. The key names are arguments because the kinds differ: START
// and END, START1 and END1, FIRST and SECOND, or numbered ones such as 1:2:START. The coordinates
// are used as given, so the caller adds the cell's corner.
std::string segmentKeys(const char* first, const char* second, int x1, int y1, int x2, int y2) {
    return std::string(first) + "=" + pt(x1, y1) + "\n" + second + "=" + pt(x2, y2) + "\n";
}

// A section with the segment that many line kinds share, rising from (20, 100) to (130, 40) in the
// cell. The extra keys are appended as they are, so each must end with a line break:
// annotationSheet() puts the COLOR key directly behind the section.
std::string line(const char* type, int x, int y, const std::string& more = {}) {
    return std::string("TYPE=") + type + "\n" +
           segmentKeys("START", "END", x + 20, y + 100, x + 130, y + 40) + more;
}

// Two horizontal segments 60 pixels apart and of unequal length, 125 and 85 pixels, so that a kind
// comparing them has something other than 1:1 to show.
std::string pair(const char* type, int x, int y) {
    return std::string("TYPE=") + type + "\n" +
           segmentKeys("START1", "END1", x + 15, y + 30, x + 140, y + 30) +
           segmentKeys("START2", "END2", x + 15, y + 90, x + 100, y + 90);
}

// Returns 15 fixed sections, then 7 arrow heads and 12 split variants: 34 cells in six rows, the
// last two cells empty. The functions run later, when annotationSheet() knows each cell's corner.
std::vector<Section> lineSections() {
    std::vector<Section> sections = {
        [](int x, int y) { return line("line", x, y); },
        [](int x, int y) { return line("arrow", x, y, "HASNO=true\nNO=1\n"); },
        [](int x, int y) { return line("balloon", x, y, "CAPTION=balloon\n"); },
        [](int x, int y) { return line("balloon", x, y, "CAPTION=clear\nTRANS=true\n"); },
        [](int x, int y) { return line("angle_horz", x, y); },
        [](int x, int y) {
            // Two crossed pairs, keyed by pair, then axis. The first crosses at (50, 40) with
            // lengths 60 and 40, the second at (115, 100) with 50 and 40. The MINUS key belongs to
            // the second pair through its "2:" prefix.
            return "TYPE=multiAxis\n" + segmentKeys("1:1:START", "1:1:END", x + 20, y + 40, x + 80, y + 40) +
                   segmentKeys("1:2:START", "1:2:END", x + 50, y + 20, x + 50, y + 60) + "2:MINUS=true\n" +
                   segmentKeys("2:1:START", "2:1:END", x + 90, y + 100, x + 140, y + 100) +
                   segmentKeys("2:2:START", "2:2:END", x + 115, y + 80, x + 115, y + 120);
        },
        [](int x, int y) {
            return "TYPE=multiDistance\n" + segmentKeys("1:START", "1:END", x + 20, y + 40, x + 120, y + 40) +
                   "2:MINUS=true\n" + segmentKeys("2:START", "2:END", x + 20, y + 100, x + 80, y + 100);
        },
        [](int x, int y) { return pair("ratio", x, y); },
        [](int x, int y) {
            return "TYPE=axis\n" + segmentKeys("START1", "END1", x + 20, y + 60, x + 140, y + 60) +
                   segmentKeys("START2", "END2", x + 80, y + 20, x + 80, y + 100);
        },
        [](int x, int y) {
            // The point at x = 130 lies beyond the segment's end at x = 80, so the perpendicular
            // from it meets the line's extension and not the segment itself.
            return "TYPE=pt2line\n" + segmentKeys("FIRST", "SECOND", x + 10, y + 110, x + 80, y + 110) +
                   "THARD=" + pt(x + 130, y + 30) + "\n";
        },
        [](int x, int y) { return pair("parallel", x, y); },
        [](int x, int y) { return pair("parallelDistance", x, y); },
        [](int x, int y) { return pair("parallelRatio", x, y); },
        [](int x, int y) {
            // The second segment starts on the first, at (80, 110), and goes straight up for 90
            // pixels.
            return "TYPE=vertical\n" + segmentKeys("START1", "END1", x + 15, y + 110, x + 140, y + 110) +
                   segmentKeys("START2", "END2", x + 80, y + 110, x + 80, y + 20);
        },
        [](int x, int y) {
            // The GRAPH rectangle starts at y = 115, below the segment's lowest point at y = 100,
            // so the profile does not cover the line it is taken from. Its values come from the
            // ramp record.
            return line("lineMap", x, y,
                        "STRESS=0.5\nGRAPH=" + pt(x + 10, y + 115) + "," + pt(x + 150, y + 155) + "\n");
        },
    };
    // The loop value is captured by copy, because the function runs after the loop has ended and a
    // reference would dangle.
    for (int arrow = 0; arrow <= 6; ++arrow) {
        sections.push_back(
            [arrow](int x, int y) { return line("arrow", x, y, "ARROW=" + std::to_string(arrow) + "\n"); });
    }
    // Each SPLIT value adds two neighbouring cells, a distance and then a split, so the two kinds
    // can be compared at the same setting.
    for (int split = 0; split <= 5; ++split) {
        sections.push_back([split](int x, int y) {
            return line("distance", x, y, "SPLIT=" + std::to_string(split) + "\n");
        });
        sections.push_back([split](int x, int y) {
            return "TYPE=split\n" + segmentKeys("START", "END", x + 20, y + 80, x + 140, y + 80) +
                   "SPLIT=" + std::to_string(split) + "\n";
        });
    }
    return sections;
}

// Four point kinds and the eight WAY values of the point arrow, 12 cells in two full rows. Most
// points sit at (80, 60), above the cell's middle.
std::vector<Section> pointSections() {
    std::vector<Section> sections = {
        [](int x, int y) { return "TYPE=point\nPOINT=" + pt(x + 80, y + 60) + "\n"; },
        [](int x, int y) { return "TYPE=density\nPOINT=" + pt(x + 80, y + 60) + "\n"; },
        [](int x, int y) { return "TYPE=number\nNO=7\nPOINT=" + pt(x + 80, y + 60) + "\n"; },
        [](int x, int y) {
            // The points of this kind are numbered from 0, so pointKeys(), which starts at 1, does
            // not fit here.
            return "TYPE=arrowHead\nPT:0=" + pt(x + 40, y + 100) + "\nPT:1=" + pt(x + 90, y + 70) +
                   "\nPT:2=" + pt(x + 120, y + 40) + "\n";
        },
    };
    for (int way = 0; way < 8; ++way) {
        sections.push_back([way](int x, int y) {
            return "TYPE=pointArrow\nWAY=" + std::to_string(way) + "\nPOINT=" + pt(x + 80, y + 60) + "\n";
        });
    }
    return sections;
}

// Numbers the points from 1 in list order, since the counter is raised before it is used. In the
// cell at (160, 0) a first point of (20, 30) becomes PT:1=180,30.
std::string pointKeys(int x, int y, std::initializer_list<gfx::Point> list) {
    std::string keys;
    int n = 0;
    for (const gfx::Point& p : list)
        keys += "PT:" + std::to_string(++n) + "=" + pt(x + p.x, y + p.y) + "\n";
    return keys;
}

// Left, top, right and bottom are offsets in the cell. rectKey(160, 0, 20, 30, 140, 120) gives
// RECT=180,30,300,120.
std::string rectKey(int x, int y, int l, int t, int r, int b) {
    return "RECT=" + pt(x + l, y + t) + "," + pt(x + r, y + b) + "\n";
}

/// The region and circle kinds (the shutters, which black out the whole image, are on their
/// own sheet).
std::vector<Section> regionSections() {
    // Makes a section function for a kind drawn through the same six points, so the outline kinds
    // can be compared cell by cell. The function keeps the two pointers and not the text; string
    // literals last as long as the program, whereas the characters of a temporary string would be
    // gone when the sheet is built.
    const auto outline = [](const char* type, const char* more) {
        return [type, more](int x, int y) {
            return std::string("TYPE=") + type + "\n" + more +
                   pointKeys(x, y, {{20, 30}, {90, 15}, {140, 60}, {110, 130}, {60, 110}, {25, 140}});
        };
    };
    return {
        outline("polygon", "CLOSE=true\n"),
        outline("polygon_close", "CLOSE=false\n"),
        outline("joint", ""),
        outline("polygonMeasure", "CLOSE=true\n"),
        outline("freeline", ""),
        outline("fill", ""),
        outline("freelineMeasure", ""),
        outline("freeDistance", ""),
        outline("perimeterMeasure", ""),
        [](int x, int y) { return "TYPE=rect\n" + rectKey(x, y, 20, 30, 140, 120); },
        [](int x, int y) { return "TYPE=rectMeasure\n" + rectKey(x, y, 20, 30, 140, 120); },
        [](int x, int y) {
            return "TYPE=ellipse\n" + segmentKeys("START1", "END1", x + 20, y + 80, x + 140, y + 80) +
                   segmentKeys("START2", "END2", x + 80, y + 40, x + 80, y + 120);
        },
        [](int x, int y) { return "TYPE=circle\n" + rectKey(x, y, 30, 30, 130, 130); },
        [](int x, int y) { return "TYPE=circle\nFILL=true\n" + rectKey(x, y, 30, 30, 130, 130); },
        [](int x, int y) { return "TYPE=circleMeasure\n" + rectKey(x, y, 30, 30, 130, 130); },
        [](int x, int y) {
            // A radius of 50 around (80, 80), the same circle that the RECT of the circle kinds
            // spans from 30 to 130. The three-point circle below lies on it too, so the different
            // ways of giving a circle should agree.
            return "TYPE=circle2p\nCENTER=" + pt(x + 80, y + 80) + "\nOUTER=" + pt(x + 130, y + 80) + "\n";
        },
        [](int x, int y) {
            return "TYPE=circle3p\nP0=" + pt(x + 30, y + 80) + "\nP1=" + pt(x + 80, y + 30) +
                   "\nP2=" + pt(x + 130, y + 80) + "\n";
        },
        [](int x, int y) {
            return "TYPE=precisecircleMeasure\nVALTYPE=0\nVALUE=30\n" + rectKey(x, y, 50, 50, 110, 110);
        },
    };
}

/// An image record of the sheet's size over a 16-bit ramp, shown at zoom 1, for the kinds that
/// read pixels (the line profile, the density).
std::unique_ptr<ImageInfo> rampRecord(int width, int height) {
    // The size must be that of the sheet, so that the coordinates in the sections are also pixel
    // positions in the image.
    auto record = std::make_unique<ImageInfo>(nullptr, false, 0);
    record->setStoredSize(width, height);
    record->setZoom(0, 1.0, true);
    auto pixels = ZubImage::create(2, {width, height}, 1, 12, 16, false, false, 0, 0, 1, nullptr, 0, nullptr,
                                   8, nullptr, 0, false);
    {
        // The inner block ends the hold on the pixel buffer before the image is moved into the
        // record.
        util::BufferPtr<std::uint8_t> guard(pixels->pixelBuffer());
        // Rows are stepped in bytes, as the image reports them, because a row may be longer than
        // two bytes times the width.
        const int row = pixels->bytesPerRow();
        for (int y = 0; y < height; ++y) {
            auto* values = reinterpret_cast<std::uint16_t*>(guard.get() + static_cast<std::size_t>(y) * row);
            for (int x = 0; x < width; ++x) {
                // A slope of 7 per column and 1 per row, with 300 added in every other band of
                // nine columns, so a profile shows steps as well as a ramp. At (10, 5) that is 70
                // + 300 + 5 = 375. The remainder keeps values within 12 bits: at (600, 0), 4200
                // wraps to 104.
                values[x] = static_cast<std::uint16_t>((x * 7 + (x / 9 % 2) * 300 + y) % 4096);
            }
        }
    }
    record->setPixelImage(std::move(pixels));
    return record;
}

/// The sections read into one set, one a cell, and each drawn as a finished object would be.
/// The objects of an ".at5" text ("ANT:1" to "ANT:count") drawn as finished objects on a
/// record, over what under paints first.
gfx::Bitmap drawnObjects(const std::string& text, int count, ImageInfo& record, int width, int height,
                         const std::function<void(gfx::Dc*)>& under = {}) {
    // The text is parsed as a settings file, so the section names must run from ANT:1 to ANT:count
    // without a gap. The annotation set lives until the function ends, and the object pointers it
    // returns are used within that time and not deleted here.
    IniFileManager ini;
    ini.parseText(text.data(), static_cast<int>(text.size()));
    Annotation set;
    gfx::Bitmap bitmap(width, height, kMainBackground);
    std::unique_ptr<gfx::Dc> dc = gfx::createMemoryDc(bitmap);
    // Calling an empty std::function would throw, hence the test. It paints before the objects, so
    // they end up on top.
    if (under)
        under(dc.get());
    for (int i = 1; i <= count; ++i) {
        // A section that yields no object is skipped without a message: its place stays background
        // and the exit code does not change. An empty cell on a sheet is thus the sign of a kind
        // that is not registered or cannot be read.
        if (AntObject* ant = set.loadAntObject(ini, "ANT:" + std::to_string(i), "gallery")) {
            ant->draw(true, dc.get(), &record, nullptr, 0, false, 0, -1);
        }
    }
    dc->flush();
    return bitmap;
}

/// The sections read into one set, one a cell, and each drawn as a finished object would be.
gfx::Bitmap annotationSheet(const std::vector<Section>& sections) {
    // Division rounded up: 34 sections give 39 / 6 = 6 rows, 12 give 2 and 18 give 3.
    const int rows = (static_cast<int>(sections.size()) + kAntColumns - 1) / kAntColumns;
    const int width = kAntColumns * kAntCell, height = rows * kAntCell;
    std::string text;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        // Cells fill from left to right, then down: section 8, counted from 0, lands in column 2
        // of row 1, at (320, 160).
        const int x = static_cast<int>(i) % kAntColumns * kAntCell,
                  y = static_cast<int>(i) / kAntColumns * kAntCell;
        // Sections count from 0 here but their names from 1, as drawnObjects() expects. The colour
        // is written as text and equals kColor.
        text += "[ANT:" + std::to_string(i + 1) + "]\n" + sections[i](x, y) + "COLOR=255,220,0\n";
    }
    auto record = rampRecord(width, height);
    return drawnObjects(text, static_cast<int>(sections.size()), *record, width, height);
}

/// The echo kinds on a synthetic ultrasound image of five calibrated regions (2-D in cm twice,
/// an M-mode strip in s and cm, a Doppler strip in s and cm/s twice), each region outlined.
gfx::Bitmap echoSheet() {
    // Unlike the other sheets this one has no cells; the sections below carry fixed positions
    // within the regions.
    constexpr int kWidth = 960, kHeight = 720;
    auto record = rampRecord(kWidth, kHeight);
    record->setAttribute(ImageAttribute::SopClassUid, uids::kUltrasoundImageStorage);
    std::vector<UltrasoundRegion> regions(5);
    // The first four numbers are the scales per pixel: two in cm, one in s, one in cm/s, with 0
    // where a region has none. The fifth tells 2-D (1), M-mode (2) and Doppler (3) apart, and the
    // last four are the region's corners. Neighbouring regions are 10 pixels apart.
    regions[0] = {0.02, 0.02, 0, 0, 1, 10, 10, 470, 470};
    regions[1] = {0.025, 0.025, 0.005, 0, 2, 480, 10, 950, 230};
    regions[2] = {0, 0, 0.004, 1.5, 3, 480, 240, 950, 470};
    regions[3] = {0.02, 0.02, 0, 0, 1, 10, 480, 470, 710};
    regions[4] = {0, 0, 0.004, 1.5, 3, 480, 480, 950, 710};
    record->setUltrasoundRegions(regions);
    // Each object lies inside a single region, whose scales apply to it. The first distance spans
    // 140 by 140 pixels at 0.02 cm, about 3.96 cm; the first time 180 pixels at 0.005 s, 0.9 s;
    // the speed 160 pixels at 1.5 cm/s, 240 cm/s. Moving a point across a border changes what is
    // measured.
    const std::vector<std::string> sections = {
        "TYPE=echo_distance\nSTART=60,80\nEND=200,220\nSPLIT=2\n",
        "TYPE=echo_distance\nSTART=240,300\nEND=420,380\n",
        "TYPE=echo_distance\nSTART=600,40\nEND=600,200\n",
        "TYPE=time\nSTART=640,120\nEND=820,120\n",
        "TYPE=time\nSTART=520,280\nEND=700,280\n",
        "TYPE=speed\nSTART=760,260\nEND=760,420\n",
        "TYPE=accel\nSTART=820,300\nEND=920,420\n",
        "TYPE=doppler\nPT:1=500,450\nPT:2=520,380\nPT:3=540,330\nPT:4=560,320\nPT:5=590,360\n"
        "PT:6=620,400\nPT:7=650,420\nPT:8=680,440\nPT:9=700,450\n",
        "TYPE=qlv_ed\nPT:1=80,690\nPT:2=60,640\nPT:3=62,590\nPT:4=80,545\nPT:5=115,520\nPT:6=150,525\n"
        "PT:7=180,555\nPT:8=195,600\nPT:9=192,650\nPT:10=170,695\n",
        "TYPE=qlv_es\nPT:1=280,690\nPT:2=265,650\nPT:3=270,610\nPT:4=290,580\nPT:5=320,570\n"
        "PT:6=350,585\nPT:7=365,620\nPT:8=360,660\nPT:9=345,695\n",
        "TYPE=e_a\nPT:1=520,580\nPT:2=560,500\nPT:3=640,580\nPT:4=700,540\nPT:5=760,580\n",
    };
    std::string text;
    for (std::size_t i = 0; i < sections.size(); ++i)
        text += "[ANT:" + std::to_string(i + 1) + "]\n" + sections[i] + "COLOR=255,220,0\n";
    // The region outlines go in as the layer painted first. Capturing by reference works because
    // drawnObjects() calls the function before it returns, while the regions still exist.
    return drawnObjects(text, static_cast<int>(sections.size()), *record, kWidth, kHeight, [&](gfx::Dc* dc) {
        for (const UltrasoundRegion& r : regions)
            drawDottedFrame(dc, {r.x0, r.y0, r.x1, r.y1}, kRegionOutline, 0, {});
    });
}

bool save(const gfx::Bitmap& bitmap, const std::string& path) {
    // copy() gives the image pixels of its own, apart from the bitmap's memory. The file format
    // follows from the extension of the path.
    const QImage image = platform::ui::wrapBitmap(bitmap).copy();
    if (!image.save(QString::fromStdString(path))) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

} // namespace

// Draws the sheets one after another and reports failure through the exit code. The kinds of a
// sheet have to be registered before its sections are read, which fixes the order of the calls
// below.
int main(int argc, char** argv) {
    std::string out = ".";
    // The bound leaves room for a value, so an --out at the very end is ignored. If the option is
    // repeated, the last one counts. save() does not create the directory.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--out") == 0) {
            out = argv[i + 1];
        }
    }
    // Qt reads this variable when the application object is built, so it must be set first. A
    // value already in the environment wins over offscreen.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    platform::ui::Application app(argc, argv);
    // Comes before the first sheet because half the columns use the anti-aliased renderer; the
    // matching stop follows the last sheet.
    startGdiplus(true);
    bool ok = save(sheet(shapeFigures()), out + "/shapes.png");
    // The sheet is saved before ok is looked at. Written the other way round, one failure would
    // skip all the sheets after it.
    ok = save(sheet(textFigures()), out + "/text.png") && ok;
    ok = save(shutters(), out + "/shutters.png") && ok;
    ok = saveAngleSheet(out + "/angles.png") && ok;
    installAnnotationSets();
    ok = save(annotationSheet(lineSections()), out + "/lines.png") && ok;
    ok = save(annotationSheet(pointSections()), out + "/points.png") && ok;
    ok = save(annotationSheet(regionSections()), out + "/regions.png") && ok;
    // The echo sheet needs these kinds in addition to the installed sets. Without them its
    // sections would yield no objects, and drawnObjects() would leave them out silently.
    registerEchoLineAnnotations();
    registerEchoTraceAnnotations();
    registerVentricleAnnotations();
    registerEchoEAAnnotations();
    ok = save(echoSheet(), out + "/echo.png") && ok;
    ok = saveLabelSheet(out + "/labels.png") && ok;
    stopGdiplus();
    return ok ? 0 : 1;
}
