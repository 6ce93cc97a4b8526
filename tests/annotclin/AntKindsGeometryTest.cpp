// Every kind the factory knows, created by a few drags, dragged by its body, corners and ends
// (upright and turned), then turned, moved, mirrored and turned back: what it stores after each
// step, where it is hit on a grid of points, what it snaps to, which areas hold it and what it
// draws, all kept as one digest a kind. The shapes share much of their geometry through common
// helpers, and a change to one of them that moved a point, a hit or a stroke of any kind changes
// that kind's digest.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "annot/AntFactory.h"
#include "annot/AntObject.h"
#include "annot/HandleCode.h"
#include "annotclin/ClientAnnotationKinds.h"
#include "annotclin/KindFiles.h"
#include "core/settings/IniFileManager.h"
#include "records/study/ImageInfo.h"
#include "support/RecordingDc.h"

namespace gfx = platform::gfx;

namespace ant_kinds_geometry_test {

constexpr int kImageSide = 400;
constexpr int kGridStep = 23;

std::unique_ptr<ImageInfo> imageAt(double zoom, int rotation, bool mirrored) {
    return KindFiles::squareImage(kImageSide, zoom, rotation, mirrored);
}

void writeStored(std::ostream& out, const AntObject& object) {
    IniFileManager saved;
    object.saveIni(saved, "S");
    std::vector<std::string> keys;
    saved.getKeyNames(keys, "S", "");
    for (const std::string& key : keys)
        out << key << '=' << saved.getString("S", key, "") << ';';
    out << '\n';
}

void writeHits(std::ostream& out, AntObject& object, ImageInfo& image) {
    for (int y = 0; y <= kImageSide; y += kGridStep)
        for (int x = 0; x <= kImageSide; x += kGridStep)
            out << object.hitTest(&image, {x, y}, 0, -1) << ',';
    out << '\n';
}

void writeSnapsAndAreas(std::ostream& out, const AntObject& object) {
    const gfx::Point c = object.getCenterInt();
    for (gfx::Point p : {c, gfx::Point{c.x + 4, c.y - 3}, gfx::Point{205, 215}, gfx::Point{100, 100},
                         gfx::Point{300, 140}}) {
        const bool snapped = object.snapPoint(p);
        out << snapped << ':' << p.x << ',' << p.y << ';';
    }
    for (const gfx::Rect& area :
         {gfx::Rect{0, 0, 400, 400}, gfx::Rect{90, 90, 330, 340}, gfx::Rect{150, 150, 250, 250}})
        out << object.isInside(area) << ';';
    out << '\n';
}

void writeDrawing(std::ostream& out, AntObject& object, ImageInfo& image) {
    kytest::RecordingDc dc;
    object.draw(false, &dc, &image, nullptr, 0, true, 1, -1);
    for (const kytest::RecordingDc::Call& call : dc.calls) {
        out << call.op << ' ' << call.text << ' ' << call.rect.left << ',' << call.rect.top << ','
            << call.rect.right << ',' << call.rect.bottom << ' ' << call.color << ' ' << call.pen.width << ' '
            << call.rotation << ' ' << call.at.x << ',' << call.at.y << ':';
        for (const gfx::Path::Element& e : call.path.elements()) {
            out << int(e.kind);
            for (std::size_t i = 0; i < e.points.size(); ++i)
                out << ' ' << e.points[i].x << ',' << e.points[i].y;
            out << ' ' << e.left << ',' << e.top << ',' << e.right << ',' << e.bottom << ' ' << e.startAngle
                << ',' << e.sweepAngle << e.text << '|';
        }
        out << '\n';
    }
}

/// Drags by the body, two corners and the two ends, each from the object's centre and from
/// where the creation began.
void writeDrags(std::ostream& out, AntObject& object, ImageInfo& image) {
    for (const int handleCode :
         {handle::kBody, handle::kCornerX1Y1, handle::kCornerX2Y2, handle::kFirstEnd, handle::kSecondEnd}) {
        for (const gfx::Point from : {object.getCenterInt(), gfx::Point{100, 100}}) {
            const bool begun = object.beginDrag(&image, from, handleCode);
            out << begun << ';';
            if (!begun)
                continue;
            object.drag(&image, {from.x + 9, from.y - 4});
            object.endDrag(&image, {from.x + 17, from.y - 11});
            writeStored(out, object);
        }
    }
}

/// Everything the kind shows of its geometry through the steps.
std::string geometryOf(AntObject& object, ImageInfo& image, ImageInfo& turned) {
    std::ostringstream out;
    out.precision(12);
    writeStored(out, object);
    writeHits(out, object, image);
    writeSnapsAndAreas(out, object);
    writeDrawing(out, object, image);
    writeDrags(out, object, image);
    object.transform(30, 7, -3);
    writeStored(out, object);
    writeHits(out, object, image);
    writeSnapsAndAreas(out, object);
    writeDrags(out, object, image);
    object.mirror(kImageSide);
    writeStored(out, object);
    writeHits(out, object, image);
    writeDrawing(out, object, turned);
    object.transform(-45, 0, 0);
    writeStored(out, object);
    writeSnapsAndAreas(out, object);
    writeDrawing(out, object, image);
    return out.str();
}

std::uint64_t digestOf(const std::string& text) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

/// Kinds whose place or hits follow the measured height of their text or whether their result
/// label shows, which the suite's other tests change for the process; their own tests hold them.
const std::set<std::string> kTextPlacedKinds = {"text", "axis", "multiAxis", "spine2"};

/// The digests as the kinds gave them; a kind that is new here shows its digest in the failure.
const std::map<std::string, std::uint64_t> kDigests = {
    {"point", 0x422b698b69ca5a99ull},
    {"pointArrow", 0xff6be0f2f2bb2127ull},
    {"line", 0x321491c65ba120ccull},
    {"split", 0xa66c36143143be06ull},
    {"rect", 0xd3d95461a954e536ull},
    {"parallel", 0x8cd6049d7f2c8c40ull},
    {"vertical", 0xe0d42360a97cb270ull},
    {"circle", 0x4dd174bbc09f6a0bull},
    {"circle2p", 0x3a893a168bf9fdacull},
    {"circle3p", 0x5599dfe189e02648ull},
    {"polygon", 0xb46cbfbc63769270ull},
    {"polygon_close", 0xb46cbfbc63769270ull},
    {"freeline", 0xacc7f588efc6fed7ull},
    {"fill", 0xfa969e0e6fc5a808ull},
    {"arrow", 0xd8c19165e8ae2b95ull},
    {"balloon", 0x5daa84f7af30121eull},
    {"arrowHead", 0xc9c970a21a92fc13ull},
    {"number", 0xfbc8f8b57e2fa9a4ull},
    {"density", 0x4782662e560553c4ull},
    {"2Dpos", 0x4782662e560553c4ull},
    {"3Dpos", 0x4782662e560553c4ull},
    {"distance", 0xf1bf540efaed438aull},
    {"joint", 0xadce61cc9bc3b5ddull},
    {"freeDistance", 0xbf5b54389c2f759full},
    {"multiDistance", 0x25a9c3d06501d2f5ull},
    {"parallelDistance", 0x2cf2ef03fd227a34ull},
    {"ellipse", 0x20d75a153eb89aa4ull},
    {"vertebral", 0xacd052b7f3a5773bull},
    {"lineMap", 0x6a27c1309c1a339dull},
    {"pt2line", 0x932a5cec5fff5315ull},
    {"rectMeasure", 0x2c378c85e38ef509ull},
    {"circleMeasure", 0xfcc64f5af388eb62ull},
    {"precisecircleMeasure", 0xc755e9b6b779d030ull},
    {"polygonMeasure", 0xb70fcb9ef8b2a320ull},
    {"freelineMeasure", 0x6221e4a29c2a3b74ull},
    {"angle_3point", 0x2385097d56854c5bull},
    {"angle_2line", 0xd51ab9caf40975ecull},
    {"angle_CE", 0x8e241358fbb63318ull},
    {"angle_AA", 0xc5b91242de71b0f0ull},
    {"angle_horz", 0x4d2ae03a71b7e4a3ull},
    {"ratio", 0x5b411bc796e7f970ull},
    {"parallelRatio", 0x4f3308fe038ef320ull},
    {"cratio", 0x42f8264fd258a07cull},
    {"stamp", 0xc977425184e6b2b8ull},
    {"template", 0x1dc377a7c68a8570ull},
    {"bitmap", 0x1a767b66341536caull},
    {"fta", 0x30ab7284fa641cabull},
    {"echo_distance", 0xf565bc2e3001b533ull},
    {"time", 0xf565bc2e3001b533ull},
    {"speed", 0xf565bc2e3001b533ull},
    {"accel", 0xf565bc2e3001b533ull},
    {"qlv_ed", 0xb687106eb49ef0dull},
    {"qlv_es", 0xb687106eb49ef0dull},
    {"doppler", 0xb687106eb49ef0dull},
    {"e_a", 0x4254af593b15d661ull},
    {"perimeterMeasure", 0x4daa53b6d32c46b0ull},
    {"voi_sphere", 0x6c9026685338b1c6ull},
    {"spine", 0xf9705a3cfb0c536eull},
    {"evans_idx", 0xe1d71287649a9d88ull},
    {"rect_shutter", 0xde1ee04749428412ull},
    {"circle_shutter", 0xb24447dec919d49ull},
    {"polygon_shutter", 0xdc0b2ecfd2ab9fffull},
};

TEST(AntKindsGeometry, EveryKindStoresHitsSnapsAndDrawsAsBefore) {
    // The annotation sets in force, as at start-up: an image's set gives the kinds their style.
    const KindFiles::Registered registered(registerClientAnnotationKinds);
    auto image = imageAt(1.0, 0, false);
    auto turned = imageAt(2.0, 90, true);
    std::size_t checked = 0;
    for (const std::string& type : AntFactory::typeNames()) {
        std::unique_ptr<AntObject> object = KindFiles::createdByDrags(type, *image);
        if (!object || kTextPlacedKinds.count(type) != 0)
            continue;
        const std::string geometry = geometryOf(*object, *image, *turned);
        const auto expected = kDigests.find(type);
        const std::uint64_t digest = digestOf(geometry);
        if (expected == kDigests.end() || expected->second != digest)
            ADD_FAILURE() << "{\"" << type << "\", 0x" << std::hex << digest << "ull},\n" << geometry;
        ++checked;
    }
    // No kind of the table is left out of the factory.
    EXPECT_EQ(checked, kDigests.size());
}

} // namespace ant_kinds_geometry_test
