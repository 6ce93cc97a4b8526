// Every kind the factory knows, created by a few drags and then turned, moved, mirrored and
// turned back: what it stores after each step, where it is hit on a grid of points, what it
// snaps to, which areas hold it and what it draws, all kept as one digest a kind. The shapes
// share much of their geometry through common helpers, and a change to one of them that moved
// a point, a hit or a stroke of any kind changes that kind's digest.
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
    auto image = std::make_unique<ImageInfo>(nullptr, false, 0);
    image->setStoredSize(kImageSide, kImageSide);
    image->setZoom(0, zoom, true);
    image->setRotation(rotation, mirrored);
    return image;
}

/// The kind created by dragging across a few points of the image; null when the factory makes
/// nothing of the type.
std::unique_ptr<AntObject> created(const std::string& type, ImageInfo& image) {
    IniFileManager empty;
    empty.setValue("S", "TYPE", type);
    std::unique_ptr<AntObject> object = AntFactory::create(type, empty, "S");
    if (!object)
        return nullptr;
    object->loadIni(empty, "S");
    const gfx::Point at[] = {{100, 100}, {300, 140}, {320, 300}, {120, 330}, {200, 220}, {260, 160}};
    for (int step = 0; step < 5; ++step) {
        object->beginCreate(&image, at[step], 0, step);
        object->dragCreate(&image, at[step + 1], step);
        if (object->endCreateStep(&image, at[step + 1], step) != 1)
            break;
    }
    object->finishCreate(at[5]);
    return object;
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

/// Everything the kind shows of its geometry through the steps.
std::string geometryOf(AntObject& object, ImageInfo& image, ImageInfo& turned) {
    std::ostringstream out;
    out.precision(12);
    writeStored(out, object);
    writeHits(out, object, image);
    writeSnapsAndAreas(out, object);
    writeDrawing(out, object, image);
    object.transform(30, 7, -3);
    writeStored(out, object);
    writeHits(out, object, image);
    writeSnapsAndAreas(out, object);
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
    {"point", 0x9a4b5e35cf40e4c3ull},
    {"pointArrow", 0xab909dcdf6f1ccf5ull},
    {"line", 0xd8c406e84b7e2989ull},
    {"split", 0xae9c3bc8abfcb3b4ull},
    {"rect", 0xb94c5c7bb68404bfull},
    {"parallel", 0x43cb830af9ccbaa4ull},
    {"vertical", 0xfff0312f4302014ull},
    {"circle", 0x264f403c47488263ull},
    {"circle2p", 0xf8f0b974f608ebfdull},
    {"circle3p", 0xea5021e2f637db4ull},
    {"polygon", 0x761d7e14e61b2da0ull},
    {"polygon_close", 0x761d7e14e61b2da0ull},
    {"freeline", 0x9685cd06c441b282ull},
    {"fill", 0x21151e6607e2f41ull},
    {"arrow", 0xdc8834a19937a8b1ull},
    {"balloon", 0xbdd8cfb3ff2390a4ull},
    {"arrowHead", 0xcf921afe8380e7c5ull},
    {"number", 0x200db4043d509fc2ull},
    {"density", 0x6cdc94c23b0d5309ull},
    {"2Dpos", 0x6cdc94c23b0d5309ull},
    {"3Dpos", 0x6cdc94c23b0d5309ull},
    {"distance", 0x558701a7deb3236cull},
    {"joint", 0x47d1775cdc035d1ull},
    {"freeDistance", 0x903b9dfb5ccfbeceull},
    {"multiDistance", 0x19ea9af4d23fd14eull},
    {"parallelDistance", 0x17402824711ec91bull},
    {"ellipse", 0x75c55c51133ea37dull},
    {"vertebral", 0x5eb5c006b66da0f3ull},
    {"lineMap", 0x9bd431d252d9f04cull},
    {"pt2line", 0x332cf3d3b9f1938ull},
    {"rectMeasure", 0xf5096b5760617889ull},
    {"circleMeasure", 0xa9a0d2c697b9f02ull},
    {"precisecircleMeasure", 0x4a03b661422b91e5ull},
    {"polygonMeasure", 0x74e0ea9ef82c3f6dull},
    {"freelineMeasure", 0xd56e363cf6cc8541ull},
    {"angle_3point", 0x48e8a3f480e25784ull},
    {"angle_2line", 0x554dcf2bb875ad1dull},
    {"angle_CE", 0xe81ae7ae836f157aull},
    {"angle_AA", 0x5bf428a3709672c6ull},
    {"angle_horz", 0xd58014ee0e034b17ull},
    {"ratio", 0xe6cd25fa97015db5ull},
    {"parallelRatio", 0xfb3d21c6836d75feull},
    {"cratio", 0xe780061c99ebf523ull},
    {"stamp", 0xe4089029a1a733d1ull},
    {"template", 0xf2ec1d87e84af430ull},
    {"bitmap", 0x3b1c556b5d6654ddull},
    {"fta", 0x3d78145f6aa8d3ccull},
    {"echo_distance", 0xb96f40dafa579e7dull},
    {"time", 0xb96f40dafa579e7dull},
    {"speed", 0xb96f40dafa579e7dull},
    {"accel", 0xb96f40dafa579e7dull},
    {"qlv_ed", 0xc0c95c7f7bac19a2ull},
    {"qlv_es", 0xc0c95c7f7bac19a2ull},
    {"doppler", 0xc0c95c7f7bac19a2ull},
    {"e_a", 0xfaee1aed6c75eb70ull},
    {"perimeterMeasure", 0x47ceb2d5eeeaed1cull},
    {"voi_sphere", 0x40dd61c0ccecd200ull},
    {"spine", 0x227f0ede6c9934ceull},
    {"evans_idx", 0x61edf62ca1f640a4ull},
    {"rect_shutter", 0x3ba88013c981e6d3ull},
    {"circle_shutter", 0xf9b50c9f4ab7e782ull},
    {"polygon_shutter", 0x13a8dff6ea3564bull},
};

TEST(AntKindsGeometry, EveryKindStoresHitsSnapsAndDrawsAsBefore) {
    // The annotation sets in force, as at start-up: an image's set gives the kinds their style.
    const KindFiles::Registered registered(registerClientAnnotationKinds);
    auto image = imageAt(1.0, 0, false);
    auto turned = imageAt(2.0, 90, true);
    std::size_t checked = 0;
    for (const std::string& type : AntFactory::typeNames()) {
        std::unique_ptr<AntObject> object = created(type, *image);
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
