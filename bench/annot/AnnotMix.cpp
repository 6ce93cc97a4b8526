// The annotation mix of the set-drawing and store benchmarks.
#include "AnnotMix.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "core/desktop/CBitmapEx.h"
#include "platform/gfx/Bitmap.h"

namespace gfx = platform::gfx;

namespace annotbench {

namespace {

/// A 24 × 24 arrow mark, one bit a pixel, in the stamp section's hexadecimal form.
std::string stampBits() {
    // The initialiser runs on the first call alone and later calls copy the finished string: 24
    // rows of eight digits, 192 characters.
    static const std::string hex = [] {
        std::string out;
        for (int y = 0; y < 24; ++y) {
            unsigned row = 0;
            for (int x = 0; x < 24; ++x) {
                // In row y the head covers columns 12 - y to 11 + y, which is 2y pixels: none in
                // row 0, columns 11 and 12 in row 1, columns 1 to 22 in row 11. From row 12 on,
                // the shaft takes over with columns 8 to 15.
                const bool head = y < 12 && x >= 12 - y && x <= 11 + y;
                const bool shaft = y >= 12 && x >= 8 && x < 16;
                // Shifting left before adding puts the leftmost pixel in the highest of the 24
                // bits. Row 1 becomes 0x001800 and a shaft row 0x00FF00.
                row = row << 1 | (head || shaft ? 1u : 0u);
            }
            // Six digits hold the 24 pixels and the fixed "00" pads the row from three bytes to
            // four. With the terminator that makes exactly nine characters, so a wider mark needs
            // a larger buffer and another format.
            char word[9];
            std::snprintf(word, sizeof word, "%06X00", row);
            out += word;
        }
        return out;
    }();
    return hex;
}

} // namespace

const std::string& pictureFile() {
    // The file is written once in a process. Later calls return the path without looking at the
    // disk, so a file removed during the run is not made again.
    static const std::string path = [] {
        const std::string file = "/tmp/ky-annot-bench-logo.bmp";
        gfx::Bitmap logo(64, 32);
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 64; ++x) {
                // The factors keep each channel within 0 to 255 over 64 × 32 pixels: red ends at
                // 252, green falls to 7 and blue ends at 188. A larger picture would need smaller
                // factors.
                logo.setPixel(x, y, gfx::makeRgb(x * 4, 255 - y * 8, (x + y) * 2));
            }
        }
        CBitmapEx picture;
        // The pixels move into the picture here, so logo must not be used after this line.
        picture.attach(std::move(logo));
        picture.saveBitmap(file);
        return file;
    }();
    return path;
}

const std::string& mixText() {
    // Building the text once keeps its cost out of the timed loops, which take the reference
    // beforehand. The string lives until the program ends, so callers may hold on to it.
    static const std::string text = [] {
        const auto pt = [](int x, int y) { return std::to_string(x) + "," + std::to_string(y); };
        // One writer for each kind, called with the annotation's anchor point. The writers capture
        // pt by reference, which holds because the table is used and destroyed inside this
        // initialiser. Each result must end with a line break, or the next section header would
        // run on into the last value.
        const std::vector<std::function<std::string(int, int)>> kinds = {
            [&](int x, int y) {
                return "TYPE=line\nSTART=" + pt(x, y) + "\nEND=" + pt(x + 80, y + 40) + "\n";
            },
            [&](int x, int y) {
                return "TYPE=arrow\nARROW=2\nCAPTION=tip\nSTART=" + pt(x, y) + "\nEND=" + pt(x + 80, y + 40) +
                       "\n";
            },
            [&](int x, int y) {
                return "TYPE=distance\nSPLIT=2\nSTART=" + pt(x, y) + "\nEND=" + pt(x + 90, y + 10) + "\n";
            },
            [&](int x, int y) {
                // Two groups of crossing axes: 60 and 40 long, meeting at (x + 30, y), and the
                // MINUS group of 30 and 20, meeting at (x + 15, y + 40). The reach up to y - 20
                // stays on the picture because y is at least 20.
                return "TYPE=multiAxis\n1:1:START=" + pt(x, y) + "\n1:1:END=" + pt(x + 60, y) +
                       "\n1:2:START=" + pt(x + 30, y - 20) + "\n1:2:END=" + pt(x + 30, y + 20) +
                       "\n2:MINUS=true\n2:1:START=" + pt(x, y + 40) + "\n2:1:END=" + pt(x + 30, y + 40) +
                       "\n2:2:START=" + pt(x + 15, y + 30) + "\n2:2:END=" + pt(x + 15, y + 50) + "\n";
            },
            [&](int x, int y) {
                return "TYPE=multiDistance\n1:START=" + pt(x, y) + "\n1:END=" + pt(x + 70, y) +
                       "\n2:START=" + pt(x, y + 30) + "\n2:END=" + pt(x + 40, y + 30) + "\n";
            },
            [&](int x, int y) {
                return "TYPE=ratio\nSTART1=" + pt(x, y) + "\nEND1=" + pt(x + 30, y) +
                       "\nSTART2=" + pt(x, y + 20) + "\nEND2=" + pt(x + 60, y + 20) + "\n";
            },
            [&](int x, int y) {
                return "TYPE=split\nSPLIT=3\nSTART=" + pt(x, y) + "\nEND=" + pt(x + 120, y + 40) + "\n";
            },
            [&](int x, int y) {
                return "TYPE=pt2line\nFIRST=" + pt(x, y) + "\nSECOND=" + pt(x + 100, y) +
                       "\nTHARD=" + pt(x + 150, y + 40) + "\n";
            },
            [&](int x, int y) {
                return "TYPE=parallelDistance\nSTART1=" + pt(x, y) + "\nEND1=" + pt(x + 100, y) +
                       "\nSTART2=" + pt(x, y + 50) + "\nEND2=" + pt(x + 40, y + 50) + "\n";
            },
            [&](int x, int y) { return "TYPE=point\nPOINT=" + pt(x, y) + "\n"; },
            [&](int x, int y) {
                return "TYPE=polygonMeasure\nCLOSE=true\nPT:1=" + pt(x, y) + "\nPT:2=" + pt(x + 80, y + 10) +
                       "\nPT:3=" + pt(x + 60, y + 70) + "\nPT:4=" + pt(x + 10, y + 50) + "\n";
            },
            [&](int x, int y) {
                return "TYPE=freeline\nPT:1=" + pt(x, y) + "\nPT:2=" + pt(x + 20, y + 15) +
                       "\nPT:3=" + pt(x + 45, y + 20) + "\nPT:4=" + pt(x + 70, y + 5) + "\n";
            },
            [&](int x, int y) {
                return "TYPE=rectMeasure\nRECT=" + pt(x, y) + "," + pt(x + 90, y + 60) + "\n";
            },
            [&](int x, int y) {
                // The two axes, 80 and 60 long, cross in the middle of both at (x + 40, y + 30).
                return "TYPE=ellipse\nSTART1=" + pt(x, y + 30) + "\nEND1=" + pt(x + 80, y + 30) +
                       "\nSTART2=" + pt(x + 40, y) + "\nEND2=" + pt(x + 40, y + 60) + "\n";
            },
            [&](int x, int y) {
                return "TYPE=circleMeasure\nRECT=" + pt(x, y) + "," + pt(x + 60, y + 60) + "\n";
            },
            [&](int x, int y) {
                // The three points lie on a circle of radius 30 round (x + 30, y + 30), so they
                // are never on one line.
                return "TYPE=circle3p\nP0=" + pt(x, y + 30) + "\nP1=" + pt(x + 30, y) +
                       "\nP2=" + pt(x + 60, y + 30) + "\n";
            },
            [&](int x, int y) {
                return "TYPE=precisecircleMeasure\nVALTYPE=0\nVALUE=20\nRECT=" + pt(x, y) + "," +
                       pt(x + 40, y + 40) + "\n";
            },
            [&](int x, int y) {
                // Dividing x by its step of 37 varies the type from 0 to 3 over the run: the
                // annotation at index 17 has x = 649, and 649 / 37 = 17 gives type 1. The lowest
                // ends, at y + 170, set how far down an anchor may lie.
                return "TYPE=cratio\nCRATIO_TYPE=" + std::to_string((x / 37) % 4) +
                       "\nCENTER_START=" + pt(x + 70, y) + "\nCENTER_END=" + pt(x + 70, y + 140) +
                       "\nHLEFT_START=" + pt(x + 40, y) + "\nHLEFT_END=" + pt(x + 40, y + 140) +
                       "\nHRIGHT_START=" + pt(x + 100, y) + "\nHRIGHT_END=" + pt(x + 100, y + 140) +
                       "\nBLEFT_START=" + pt(x, y + 30) + "\nBLEFT_END=" + pt(x, y + 170) +
                       "\nBRIGHT_START=" + pt(x + 140, y + 30) + "\nBRIGHT_END=" + pt(x + 140, y + 170) +
                       "\n";
            },
            [&](int x, int y) {
                // The inner lines are 40 apart and the outer ones 140, with the centre line
                // midway. The inner ones start at y - 30, yet stay on the picture: this kind falls
                // on indices 18, 48, 78 and so on, where y is never below 44.
                return "TYPE=evans_idx\nCENTER_START=" + pt(x + 70, y) +
                       "\nCENTER_END=" + pt(x + 70, y + 140) + "\nILEFT_START=" + pt(x + 50, y - 30) +
                       "\nILEFT_END=" + pt(x + 50, y + 110) + "\nIRIGHT_START=" + pt(x + 90, y - 30) +
                       "\nIRIGHT_END=" + pt(x + 90, y + 110) + "\nOLEFT_START=" + pt(x, y) +
                       "\nOLEFT_END=" + pt(x, y + 140) + "\nORIGHT_START=" + pt(x + 140, y) +
                       "\nORIGHT_END=" + pt(x + 140, y + 140) + "\n";
            },
            [&](int x, int y) {
                return "TYPE=angle_2line\nSTART1=" + pt(x, y + 80) + "\nEND1=" + pt(x + 120, y + 80) +
                       "\nSTART2=" + pt(x + 30, y + 120) + "\nEND2=" + pt(x + 100, y + 10) + "\n";
            },
            [&](int x, int y) {
                // The same type as the entry before, but with COBB set and two segments that do
                // not meet. One rises 20 over 80 and the other falls 30 over 80, so their
                // directions are about 35 degrees apart.
                return "TYPE=angle_2line\nCOBB=true\nSTART1=" + pt(x, y + 20) + "\nEND1=" + pt(x + 80, y) +
                       "\nSTART2=" + pt(x + 10, y + 100) + "\nEND2=" + pt(x + 90, y + 130) + "\n";
            },
            [&](int x, int y) {
                return "TYPE=angle_3point\nFIRST=" + pt(x, y) + "\nSECOND=" + pt(x + 60, y + 100) +
                       "\nTHARD=" + pt(x + 120, y + 20) + "\n";
            },
            [&](int x, int y) {
                return "TYPE=angle_CE\nFIRST=" + pt(x, y + 90) + "\nSECOND=" + pt(x + 140, y + 90) +
                       "\nTHARD=" + pt(x + 20, y + 30) + "\n";
            },
            [&](int x, int y) {
                return "TYPE=angle_AA\nSTART1=" + pt(x, y + 100) + "\nEND1=" + pt(x + 160, y + 100) +
                       "\nSTART2=" + pt(x + 10, y + 40) + "\nEND2=" + pt(x + 50, y + 60) +
                       "\nSTART3=" + pt(x + 150, y + 40) + "\nEND3=" + pt(x + 110, y + 60) + "\n";
            },
            [&](int x, int y) {
                // Three upright lines of lengths 60, 50 and 62, so the middle one is the shortest.
                return "TYPE=vertebral\n1:START=" + pt(x, y) + "\n1:END=" + pt(x, y + 60) +
                       "\n2:START=" + pt(x + 30, y + 5) + "\n2:END=" + pt(x + 30, y + 55) +
                       "\n3:START=" + pt(x + 60, y) + "\n3:END=" + pt(x + 60, y + 62) + "\n";
            },
            [&](int x, int y) {
                // The midpoints of the first three lines share x + 20 and the fourth is at x + 30.
                // The line through the last two midpoints therefore leans about 11 degrees from
                // the one through the first two.
                return "TYPE=fta\nSTART1=" + pt(x, y) + "\nEND1=" + pt(x + 40, y) +
                       "\nSTART2=" + pt(x, y + 50) + "\nEND2=" + pt(x + 40, y + 50) +
                       "\nSTART3=" + pt(x, y + 90) + "\nEND3=" + pt(x + 40, y + 90) +
                       "\nSTART4=" + pt(x + 10, y + 140) + "\nEND4=" + pt(x + 50, y + 140) + "\n";
            },
            [&](int x, int y) {
                return "TYPE=text\nCAPTION=lateral%CR%view " + std::to_string(x) + "\nPOINT=" + pt(x, y) +
                       "\n";
            },
            [&](int x, int y) {
                // CX and CY must match the 24 × 24 mark that stampBits packs. The box is twice
                // that size, so the mark is enlarged, and the angle runs from -20 to 19.
                return "TYPE=stamp\nRECT=" + pt(x, y) + "," + pt(x + 48, y + 48) +
                       "\nOBJ_DEGREE=" + std::to_string(x % 40 - 20) +
                       "\nCX=24\nCY=24\nSTAMP=" + stampBits() + "\n";
            },
            [&](int x, int y) {
                // The shape and line coordinates lie round 0,0 and stay the same for each
                // template; only OBJ_CENTER and DEG change. The first shape repeats its first
                // corner at the end, the second stays open.
                return "TYPE=template\nOBJ_CENTER=" + pt(x + 60, y + 60) + "\nDEG=" + std::to_string(y % 90) +
                       "\nSUB=true\nDESCRIPTION=stem<br>size 2\nSHAPE:1=-50,-20,50,-20,50,20,-50,20,-50,-20\n"
                       "SHAPE:2=-30,0,0,-15,30,0\nLINE:1=0,-40,0,40\n";
            },
            [&](int x, int y) {
                // Asking for the path writes the picture if it is not there yet, so the file is in
                // place before the text is handed out. The box enlarges the 64 × 32 picture by
                // 1.25 both ways.
                return "TYPE=bitmap\nRECT=" + pt(x, y) + "," + pt(x + 80, y + 40) +
                       "\nPATH=" + pictureFile() + "\n";
            },
        };
        // COUNT is written by hand and must agree with the loop below it.
        std::string t = "[ANNOTATION]\nCOUNT=1000\n";
        for (int i = 0; i < 1000; ++i) {
            // Anchors run from 20 to 1819. The widest reach to the right is 160 and the deepest
            // 170, so figures end by 1979 and 1989, inside 2048. As 37 and 53 share no factor with
            // 1800, no two of the 1,000 anchors have the same x or the same y.
            const int x = 20 + (i * 37) % 1800, y = 20 + (i * 53) % 1800;
            // Sections count from 1 while i counts from 0. With 30 writers taken in turn, 1,000
            // annotations give the first ten 34 uses and the others 33.
            t += "[ANT:" + std::to_string(i + 1) + "]\nCOLOR=255,220,0\nUSERID=bench\n" +
                 kinds[static_cast<std::size_t>(i) % kinds.size()](x, y);
        }
        return t;
    }();
    return text;
}

const std::string& echoText() {
    static const std::string text = [] {
        const auto pt = [](int x, int y) { return std::to_string(x) + "," + std::to_string(y); };
        std::string t = "[ANNOTATION]\nCOUNT=100\n";
        for (int i = 0; i < 100; ++i) {
            // The 2-D region is the left half, the M-mode strip the top right, Doppler below it.
            const int x = 40 + (i * 97) % 900, y = 40 + (i * 61) % 900;
            std::string keys;
            // Eight cases in turn over 100 annotations: 0 to 3 come up 13 times, the rest 12.
            switch (i % 8) {
            case 0:
                // The anchors that fall to this case have x up to 848, so the lines end by 938 and
                // stay left of the region border at 1024.
                keys =
                    "TYPE=echo_distance\nSPLIT=1\nSTART=" + pt(x, y) + "\nEND=" + pt(x + 90, y + 60) + "\n";
                break;
            case 1:
                // Halving brings x and y down to 20 to 469, which keeps the line inside the top
                // right strip. It is level, so it spans the horizontal direction only.
                keys =
                    "TYPE=time\nSTART=" + pt(1100 + x / 2, y / 2) + "\nEND=" + pt(1200 + x / 2, y / 2) + "\n";
                break;
            case 2:
                // An upright line of 80 pixels in the lower right region, with no horizontal span;
                // the next case spans both directions.
                keys = "TYPE=speed\nSTART=" + pt(1100 + x / 2, 1100 + y / 2) +
                       "\nEND=" + pt(1100 + x / 2, 1180 + y / 2) + "\n";
                break;
            case 3:
                keys = "TYPE=accel\nSTART=" + pt(1100 + x / 2, 1100 + y / 2) +
                       "\nEND=" + pt(1160 + x / 2, 1190 + y / 2) + "\n";
                break;
            case 4: {
                keys = "TYPE=doppler\n";
                const int bx = 1100 + x / 2, by = 1500 + y / 2;
                // The trace climbs 12 pixels a point to 60 at k = 5, holds 60 at k = 6 and is back
                // on the base line at k = 11. Heights are subtracted because y grows downwards.
                for (int k = 0; k < 12; ++k)
                    keys += "PT:" + std::to_string(k + 1) + "=" +
                            pt(bx + 8 * k, by - (k < 6 ? 12 * k : 12 * (11 - k))) + "\n";
                break;
            }
            case 5:
            case 6: {
                // A ventricle outline round from one end of the base to the other, in the 2-D region.
                keys = i % 8 == 5 ? "TYPE=qlv_ed\n" : "TYPE=qlv_es\n";
                const int r = i % 8 == 5 ? 60 : 45;
                for (int k = 0; k < 12; ++k) {
                    // The angle runs from 2.0 to 7.1 radians, about 292 degrees, and leaves a gap
                    // of some 68 degrees at the bottom, where y is largest. The product with 5.1
                    // comes first, so the division is not an integer one.
                    const double a = 2.0 + 5.1 * k / 11;
                    keys += "PT:" + std::to_string(k + 1) + "=" +
                            pt(x / 2 + 100 + static_cast<int>(r * std::cos(a)),
                               y / 2 + 1100 + static_cast<int>(r * std::sin(a))) +
                            "\n";
                }
                break;
            }
            default: {
                keys = "TYPE=e_a\n";
                const int bx = 1100 + x / 2, by = 1500 + y / 2;
                // Offsets from the base line: a first peak 60 high, a return to the line at 40,
                // then a second peak 30 high, half the first.
                const int wave[5][2] = {{0, 0}, {10, -60}, {40, 0}, {60, -30}, {80, 0}};
                for (int k = 0; k < 5; ++k)
                    keys += "PT:" + std::to_string(k + 1) + "=" + pt(bx + wave[k][0], by + wave[k][1]) + "\n";
                break;
            }
            }
            t += "[ANT:" + std::to_string(i + 1) + "]\nCOLOR=255,220,0\nUSERID=bench\n" + keys;
        }
        return t;
    }();
    return text;
}

// The last four numbers of an entry are its box: left, top, right, bottom. The three boxes cover
// the 2048 × 2048 frame without overlapping. The offsets 1100 and 1500 in echoText place its
// figures by these borders, so the two must change together.
std::vector<UltrasoundRegion> echoRegions() {
    return {{0.02, 0.02, 0, 0, 1, 0, 0, 1024, 2048},
            {0.025, 0.025, 0.005, 0, 2, 1024, 0, 2048, 1024},
            {0, 0, 0.004, 1.5, 3, 1024, 1024, 2048, 2048}};
}

} // namespace annotbench
