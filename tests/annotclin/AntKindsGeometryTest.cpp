// Every kind the factory knows, created by a few drags, dragged by its body, corners and ends,
// then turned, moved, mirrored and turned back: what it stores after each step, where it is hit
// on a grid of points, what it snaps to, which areas hold it and what it draws, all kept as one
// digest a kind. The shapes share much of their geometry through common helpers, and a change to
// one of them that moved a point, a hit or a stroke of any kind changes that kind's digest.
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
    {"point", 0x9d59528552bf6dc6ull},
    {"pointArrow", 0xd93b2045f901c29ull},
    {"line", 0x666e9ac5ab3892a9ull},
    {"split", 0x5dbc4a2cfcd32c37ull},
    {"rect", 0x9bccab3f6e39f3full},
    {"parallel", 0x7c45f9ac3c6f85c8ull},
    {"vertical", 0xf9f5e65dd16b47bbull},
    {"circle", 0xd536ea5f8fdb0c93ull},
    {"circle2p", 0xf76bffe581a99e4full},
    {"circle3p", 0x84b4094b85d12f15ull},
    {"polygon", 0xa2927fd77b9d1ad1ull},
    {"polygon_close", 0xa2927fd77b9d1ad1ull},
    {"freeline", 0x91f16e65b2d5a017ull},
    {"fill", 0x615a74eb7dbdfbc8ull},
    {"arrow", 0x6d9a4f9ef21ecff2ull},
    {"balloon", 0x4925e6c76996d839ull},
    {"arrowHead", 0x82d5a70f9f3c429dull},
    {"number", 0xe127fbc637098b5bull},
    {"density", 0xd25956a2338cc8bdull},
    {"2Dpos", 0xd25956a2338cc8bdull},
    {"3Dpos", 0xd25956a2338cc8bdull},
    {"distance", 0x9cb1a22bcd45a072ull},
    {"joint", 0x20d79c48f72bd18eull},
    {"freeDistance", 0xcc4bbdb120fb4c9full},
    {"multiDistance", 0x5ea6b279d6e3b129ull},
    {"parallelDistance", 0xe93d42600149002full},
    {"ellipse", 0x3dc57d6d2705f26eull},
    {"vertebral", 0x85f95cf1f53713c3ull},
    {"lineMap", 0xf952c0189c58e8e5ull},
    {"pt2line", 0x6164076300b674b6ull},
    {"rectMeasure", 0x7d87660a4ba76357ull},
    {"circleMeasure", 0x4762b0542858f4b2ull},
    {"precisecircleMeasure", 0x44daa74208379789ull},
    {"polygonMeasure", 0x1359ae16d6c850c9ull},
    {"freelineMeasure", 0x4351c1d215b40950ull},
    {"angle_3point", 0x272116e024d00363ull},
    {"angle_2line", 0xaea9b649c6ab7324ull},
    {"angle_CE", 0x1143f0c7e7da3efull},
    {"angle_AA", 0x44e4f32ca86de4fcull},
    {"angle_horz", 0x9d3c5d1ff33dd1d3ull},
    {"ratio", 0xea741cec5aa9fa63ull},
    {"parallelRatio", 0x1042923f80e3df41ull},
    {"cratio", 0x7e7b32decc42ccf5ull},
    {"stamp", 0xf31bf4e8158042f1ull},
    {"template", 0x2e4437847eca4ad2ull},
    {"bitmap", 0xd35992d58963dd16ull},
    {"fta", 0x3a26587705919e55ull},
    {"echo_distance", 0xf927821e405ec5f9ull},
    {"time", 0xf927821e405ec5f9ull},
    {"speed", 0xf927821e405ec5f9ull},
    {"accel", 0xf927821e405ec5f9ull},
    {"qlv_ed", 0x7dfb423fce49cb69ull},
    {"qlv_es", 0x7dfb423fce49cb69ull},
    {"doppler", 0x7dfb423fce49cb69ull},
    {"e_a", 0xc65bd3871e175032ull},
    {"perimeterMeasure", 0x32ef63b5df8baf2ull},
    {"voi_sphere", 0x4a98c814c343e258ull},
    {"spine", 0xd64aec99ecb03486ull},
    {"evans_idx", 0x6eb05c660451f828ull},
    {"rect_shutter", 0x9bccab3f6e39f3full},
    {"circle_shutter", 0x778b022cac4e98b7ull},
    {"polygon_shutter", 0xb676db4fd45472b8ull},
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
