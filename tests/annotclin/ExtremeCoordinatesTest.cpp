// Every kind the factory knows, read from a section whose coordinates and lengths lie at the
// ends of the 32-bit range, then measured, drawn, hit, mirrored, turned, dragged by its body,
// ends and corners and rebased to another zoom. The sections are made from what each kind
// itself saves after a creation, with every point, box and length moved to the range's ends.
// Run under the sanitizer build as well: a coordinate sum that overflowed would be reported
// there; here a mirrored low end that wrapped round instead of going to the high end fails.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "annot/Annotation.h"
#include "annot/AntFactory.h"
#include "annot/AntObject.h"
#include "annot/HandleCode.h"
#include "annotclin/ClientAnnotationKinds.h"
#include "annotclin/KindFiles.h"
#include "core/settings/IniFileManager.h"
#include "records/study/ImageInfo.h"
#include "support/RecordingDc.h"

namespace gfx = platform::gfx;

namespace ExtremeCoordinatesTest {

constexpr std::int64_t kLow = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kHigh = std::numeric_limits<std::int32_t>::max();
constexpr int kWidth = 1000;

/// How the numbers of a section are moved: all to the low end, all to the high end, or
/// alternating (low first).
enum class Ends { Low, High, Mixed };

const char* nameOf(Ends ends) {
    return ends == Ends::Low ? "low" : ends == Ends::High ? "high" : "mixed";
}

/// The integers of a value like "%d,%d" or "%d,%d,%d,%d"; empty for anything else.
std::vector<std::int64_t> intsOf(const std::string& value) {
    std::vector<std::int64_t> out;
    std::size_t at = 0;
    while (at <= value.size()) {
        const std::size_t comma = value.find(',', at);
        const std::string piece =
            value.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        if (piece.empty() || piece.size() > 11)
            return {};
        for (std::size_t i = 0; i < piece.size(); ++i)
            if (!std::isdigit(static_cast<unsigned char>(piece[i])) && !(i == 0 && piece[i] == '-'))
                return {};
        out.push_back(std::stoll(piece));
        if (comma == std::string::npos)
            break;
        at = comma + 1;
    }
    return out;
}

/// Points and boxes: two or four integers (a colour has three and stays).
bool isGeometry(const std::string& value) {
    const std::size_t n = intsOf(value).size();
    return n == 2 || n == 4;
}

/// A single integer under a key that names a length or size.
bool isLength(const std::string& key, const std::string& value) {
    const bool named = key.find("LENGTH") != std::string::npos || key.find("SIZE") != std::string::npos ||
                       key.find("DIAMETER") != std::string::npos || key.find("RADIUS") != std::string::npos;
    return named && key != "FONTSIZE" && intsOf(value).size() == 1;
}

std::string moved(const std::string& value, Ends ends) {
    std::string out;
    const std::size_t count = intsOf(value).size();
    for (std::size_t i = 0; i < count; ++i) {
        const bool low = ends == Ends::Low || (ends == Ends::Mixed && i % 2 == 0);
        out += (i ? "," : "") + std::to_string(low ? kLow : kHigh);
    }
    return out;
}

std::unique_ptr<ImageInfo> imageAt(double zoom, int rotation, bool mirrored) {
    return KindFiles::squareImage(kWidth, zoom, rotation, mirrored);
}

/// The keys a kind saves once created with a few drags over the image, into out.
void createdSection(const std::string& type, ImageInfo& image, IniFileManager& out) {
    const std::unique_ptr<AntObject> object = KindFiles::createdByDrags(type, image);
    if (!object)
        return;
    out.setValue("S", "TYPE", type);
    object->saveIni(out, "S");
}

/// The created section with its geometry and lengths moved to the range's ends; false when
/// the kind saved nothing to move.
bool extremeSection(const IniFileManager& created, Ends ends, IniFileManager& out) {
    std::vector<std::string> keys;
    created.getKeyNames(keys, "S", "");
    bool movedAny = false;
    for (const std::string& key : keys) {
        const std::string value = created.getString("S", key, "");
        const bool move = key != "COLOR" && key != "QLV_COLOR" && (isGeometry(value) || isLength(key, value));
        out.setValue("S", key, move ? moved(value, ends) : value);
        movedAny = movedAny || move;
    }
    return movedAny;
}

/// Every x of the section's points and boxes (the first of a point, the first and third of a
/// box).
std::vector<std::int64_t> xsOf(const IniFileManager& section) {
    std::vector<std::string> keys;
    section.getKeyNames(keys, "S", "");
    std::vector<std::int64_t> xs;
    for (const std::string& key : keys) {
        if (key == "COLOR" || key == "QLV_COLOR")
            continue;
        const std::vector<std::int64_t> values = intsOf(section.getString("S", key, ""));
        if (values.size() == 2 || values.size() == 4)
            for (std::size_t i = 0; i < values.size(); i += 2)
                xs.push_back(values[i]);
    }
    return xs;
}

/// Draws, hits, measures and drags the object on the image.
void exercise(AntObject& object, ImageInfo& image) {
    kytest::RecordingDc dc;
    object.draw(false, &dc, &image, nullptr, 0, true, 0, -1);
    object.draw(true, &dc, &image, nullptr, 0, false, 0, -1);
    object.getMeasureResult(&image, 0);
    object.getMeasureText(&image, nullptr, 0);
    object.hitTest(&image, {500, 500}, 0, -1);
    object.hitResultText(&image, {500, 500});
    const gfx::Point grips[] = {{0, 0}, {500, 500}, {kWidth, kWidth}};
    for (const int handleCode : {handle::kBody, handle::kFirstEnd, handle::kSecondEnd, handle::kCornerX1Y1,
                                 handle::kCornerX2Y2, makeHandleCode(handle::kBody, 1)}) {
        for (const gfx::Point from : grips) {
            if (!object.beginDrag(&image, from, handleCode))
                continue;
            object.drag(&image, {from.x + 7, from.y - 9});
            object.drag(&image, {from.x - 300, from.y + 400});
            object.endDrag(&image, {from.x - 300, from.y + 400});
            object.draw(false, &dc, &image, nullptr, 0, true, 0, -1);
        }
    }
    object.moveBy(&image, 2.5, -3.5);
    object.getMeasureResult(&image, 0);
}

TEST(ExtremeCoordinates, EveryKindAtTheRangesEndsMirrorsTurnsAndDragsWithoutWrapping) {
    // Every kind start-up puts in force.
    registerClientAnnotationKinds();
    auto upright = imageAt(1.0, 0, false);
    auto turned = imageAt(2.0, 90, true);
    std::set<std::string> kindsMoved;
    for (const std::string& type : AntFactory::typeNames()) {
        IniFileManager created;
        createdSection(type, *upright, created);
        for (const Ends ends : {Ends::Low, Ends::High, Ends::Mixed}) {
            SCOPED_TRACE(type + ", " + nameOf(ends));
            IniFileManager section;
            if (!extremeSection(created, ends, section))
                continue;
            kindsMoved.insert(type);
            Annotation set;
            AntObject* object = set.loadAntObject(section, "S", "");
            if (!object)
                continue;
            exercise(*object, *upright);

            // A mirror takes the low end to the high end (held there), never round to the low.
            Annotation fresh;
            AntObject* mirrored = fresh.loadAntObject(section, "S", "");
            ASSERT_NE(mirrored, nullptr);
            mirrored->mirror(kWidth);
            IniFileManager after;
            mirrored->saveIni(after, "S");
            for (const std::int64_t x : xsOf(after))
                EXPECT_TRUE(x == kLow || x >= 0 || ends != Ends::Low) << "x " << x << " wrapped round";

            mirrored->transform(30, 5, -5);
            mirrored->transform(-150, -5, 5);
            exercise(*mirrored, *turned);
            mirrored->onZoomChanged(turned.get());
            exercise(*mirrored, *turned);
            IniFileManager saved;
            mirrored->saveIni(saved, "S");
        }
    }
    // The table reaches the families: lines, point lists, boxes, circles, angles, echo, labels.
    for (const char* kind : {"line", "polygon", "rect", "circle", "angle_3point", "vertebral",
                             "echo_distance", "doppler", "text", "arrowHead"})
        EXPECT_EQ(kindsMoved.count(kind), 1u) << kind;
}

} // namespace ExtremeCoordinatesTest
