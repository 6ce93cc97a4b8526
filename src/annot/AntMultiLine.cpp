/*
 * Keeps a list of single segments, each with a minus flag, and on top of it a distance that adds
 * up their lengths. AntMultiLine handles creation, storage and drawing through the shared item
 * helpers, with only segments[0] of each item in use. AntMultiDistance adds the measuring: the
 * result object, the plain sum and the summary text all go through forEachItem() and treat minus
 * segments alike. Saving walks m_items directly.
 */
#include "annot/AntMultiLine.h"

#include "annot/internal/LinePairs.h"
#include "core/settings/IniFile.h"
#include "core/streams/XMLGroup.h"
#include "core/streams/ZubStream.h"
#include "core/text/Numbers.h"
#include "measure/MeasureDistance.h"
#include "records/study/ImageInfo.h"

namespace gfx = platform::gfx;
using namespace annot::internal;

namespace {

constexpr const char* kAntMultiLineMinusKey = "MINUS";
constexpr const char* kAntMultiLineStartKey = "START";
constexpr const char* kAntMultiLineEndKey = "END";

} // namespace

// The segment list.

void AntMultiLine::beginCreate(ImageInfo* image, gfx::Point point, int extra, int) {
    beginItem(image, point, extra != 0);
}

void AntMultiLine::dragCreate(ImageInfo*, gfx::Point point, int) {
    dragItem(point);
}

void AntMultiLine::saveIni(IniFile& ini, const std::string& section) const {
    AntObject::saveIni(ini, section);
    int n = 0;
    for (const Item& item : m_items) {
        ++n;
        // The flag is written only when set, which matches the default of false in loadIni().
        if (item.minus) {
            ini.setBool(section, itemKey(n, kAntMultiLineMinusKey), true);
        }
        ini.setPoint(section, itemKey(n, kAntMultiLineStartKey), item.segments[0].firstEnd());
        ini.setPoint(section, itemKey(n, kAntMultiLineEndKey), item.segments[0].secondEnd());
    }
}

bool AntMultiLine::loadIni(IniFile& ini, const std::string& section) {
    if (!AntObject::loadIni(ini, section)) {
        return false;
    }
    // Cleared only after the base class has loaded, so a failed load keeps the old segments, and
    // before either form is read, so that the two can add up.
    m_items.clear();
    // Files of the single-line form hold their one segment unnumbered.
    if (!ini.getValue(section, kAntMultiLineStartKey, "").empty()) {
        // The unnumbered segment goes in first and numbered ones follow it. Since saveIni() counts
        // from 1 over the whole list, it is stored as number 1 from then on.
        Item legacy;
        legacy.segments[0] = LineSegment(ini.getPoint(section, kAntMultiLineStartKey, {0, 0}),
                                         ini.getPoint(section, kAntMultiLineEndKey, {0, 0}));
        m_items.push_back(legacy);
    }
    readItems(section, [&](int n, Item& item) {
        // A number without a start point ends the list, so with 1, 2 and 4 present only the first
        // two are read. A missing end point does not end it and becomes (0, 0).
        if (ini.getValue(section, itemKey(n, kAntMultiLineStartKey), "").empty()) {
            return false;
        }
        item.minus = ini.getBool(section, itemKey(n, kAntMultiLineMinusKey), false);
        item.segments[0] = LineSegment(ini.getPoint(section, itemKey(n, kAntMultiLineStartKey), {0, 0}),
                                       ini.getPoint(section, itemKey(n, kAntMultiLineEndKey), {0, 0}));
        return true;
    });
    return true;
}

void AntMultiLine::writeXml(ZubStream& stream) const {
    AntObject::writeXml(stream);
    XMLGroup list(&stream, "distancelist");
    for (const Item& item : m_items) {
        XMLGroup distance(&stream, "distance");
        if (item.minus) {
            stream.writeXmlBool("minus", true);
        }
        stream.writeXmlPoint("start", item.segments[0].firstEnd());
        stream.writeXmlPoint("end", item.segments[0].secondEnd());
    }
}

void AntMultiLine::draw(bool antiAlias, gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter, int,
                        bool handles, int resultMode, int) {
    drawItems(antiAlias, dc, image, formatter, handles, resultMode, true);
}

// The summed distance.

AntMultiDistance::AntMultiDistance() = default;
AntMultiDistance::~AntMultiDistance() = default;

void AntMultiDistance::clearResultText() {
    AntObject::clearResultText();
    // The result holds lengths measured earlier, so it has to be invalidated together with the
    // text of the base class.
    invalidateResult(m_result);
}

MeasureResult* AntMultiDistance::getMeasureResult(ImageInfo* image, int) {
    return measuredResult(m_result, [&](MeasureDistance& result) {
        // Without an image no segments are added, because there is nothing to measure them
        // against.
        if (!image) {
            return;
        }
        result.beginSegments(*image);
        forEachItem(
            [&](const Item& item) { result.addSegment(item.minus, item.segments[0], getScaleRate()); });
    });
}

double AntMultiDistance::getLengthSum(const ImageInfo& image) const {
    double sum = 0;
    forEachItem([&](const Item& item) {
        const double length = lengthOf(image, item.segments[0]);
        // Segments of 10, minus 4, and 3 add up to 9. The total can fall below zero when the minus
        // segments are longer together.
        sum += item.minus ? -length : length;
    });
    return sum;
}

std::string AntMultiDistance::getSummaryText(const ImageInfo& image) const {
    std::string text;
    forEachItem([&](const Item& item) {
        // Each length is formatted without a sign; the minus flag goes along separately and
        // appendSummaryTerm() puts in the operator.
        appendSummaryTerm(text, item.minus, util::formatDouble(lengthOf(image, item.segments[0])));
    });
    return text;
}
