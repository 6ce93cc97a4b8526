/*
 * Keeps pairs of crossing axes and derives a measured result, a product sum, a longest axis and a
 * summary text from them. While a pair is drawn it is pending, and shapePending() derives its
 * second axis from the first. Saving and XML output walk m_items and so cover only finished pairs,
 * whereas the measuring methods use forEachItem(), which also takes in the pending one. Segments
 * are numbered straight through the pairs, two to each, and getSegmentInEffect() relies on that to
 * find an axis's partner.
 */
#include "annot/AntMultiAxis.h"

#include <algorithm>

#include "annot/HandleCode.h"
#include "annot/internal/LinePairs.h"
#include "core/settings/IniFile.h"
#include "core/streams/XMLGroup.h"
#include "core/streams/ZubStream.h"
#include "core/text/Numbers.h"
#include "measure/MeasureProduct.h"
#include "records/study/ImageInfo.h"

namespace gfx = platform::gfx;
using namespace annot::internal;

namespace {

constexpr const char* kMinusKey = "MINUS";
constexpr const char* kAxisKeys[2][2] = {{"1:START", "1:END"}, {"2:START", "2:END"}};

} // namespace

AntMultiAxis::AntMultiAxis() : Cloneable(2) {}
// Defined here because the header only forward-declares MeasureProduct, and deleting m_result
// needs the complete type.
AntMultiAxis::~AntMultiAxis() = default;

LineSegment AntMultiAxis::getSegmentInEffect(int index) const {
    const int kind = handleKind(m_dragKind);
    const int p = static_cast<int>(handlePart(m_dragKind));
    // Partners are an even index and the odd one after it, so 2 and 3 belong together. When an end
    // of axis 3 is dragged, asking for 2 returns it swung along, while asking for 3 returns the
    // moved axis itself. A body drag fails the end test, so the partner stays.
    const int partner = index % 2 == 0 ? index + 1 : index - 1;
    if (m_dragKind != 0 && p == partner && (kind == handle::kFirstEnd || kind == handle::kSecondEnd)) {
        return annot::internal::swingPartner(getStoredSegment(index), getStoredSegment(p), movedSegment(p),
                                             kind, true);
    }
    return movedSegment(index);
}

void AntMultiAxis::shapePending() {
    // Needs a pending pair. The second axis is rebuilt from the first, so nothing set on it
    // earlier survives; pairs read from a file are not forced to a right angle.
    LineSegment& first = m_pending->segments[0];
    m_pending->segments[1] = first.perpendicularAt(first.getCenter());
}

void AntMultiAxis::beginCreate(ImageInfo* image, gfx::Point point, int extra, int) {
    beginItem(image, point, extra != 0);
}

void AntMultiAxis::dragCreate(ImageInfo*, gfx::Point point, int) {
    dragItem(point);
}

// Persistence.

void AntMultiAxis::saveIni(IniFile& ini, const std::string& section) const {
    AntObject::saveIni(ini, section);
    int n = 0;
    for (const Item& pair : m_items) {
        // Numbers start at 1, so the first axis of the second pair starts under 2:1:START.
        ++n;
        if (pair.minus) {
            ini.setBool(section, itemKey(n, kMinusKey), true);
        }
        for (int k = 0; k < 2; ++k) {
            ini.setPoint(section, itemKey(n, kAxisKeys[k][0]), pair.segments[k].firstEnd());
            ini.setPoint(section, itemKey(n, kAxisKeys[k][1]), pair.segments[k].secondEnd());
        }
    }
}

bool AntMultiAxis::loadIni(IniFile& ini, const std::string& section) {
    if (!AntObject::loadIni(ini, section)) {
        return false;
    }
    // Emptied only once the base class has loaded, so a failed load leaves the present pairs
    // alone.
    m_items.clear();
    readItems(section, [&](int n, Item& pair) {
        // Only the start of the first axis decides whether a pair exists. Its other points fall
        // back to (0, 0) when they are missing.
        if (ini.getValue(section, itemKey(n, kAxisKeys[0][0]), "").empty()) {
            return false;
        }
        pair.minus = ini.getBool(section, itemKey(n, kMinusKey), false);
        for (int k = 0; k < 2; ++k) {
            pair.segments[k] = LineSegment(ini.getPoint(section, itemKey(n, kAxisKeys[k][0]), {0, 0}),
                                           ini.getPoint(section, itemKey(n, kAxisKeys[k][1]), {0, 0}));
        }
        return true;
    });
    return true;
}

void AntMultiAxis::writeXml(ZubStream& stream) const {
    AntObject::writeXml(stream);
    XMLGroup list(&stream, "axislist");
    for (const Item& pair : m_items) {
        XMLGroup axis(&stream, "axis");
        if (pair.minus) {
            stream.writeXmlBool("minus", true);
        }
        stream.writeXmlPoint("start1", pair.segments[0].firstEnd());
        stream.writeXmlPoint("end1", pair.segments[0].secondEnd());
        stream.writeXmlPoint("start2", pair.segments[1].firstEnd());
        stream.writeXmlPoint("end2", pair.segments[1].secondEnd());
    }
}

// Measuring.

void AntMultiAxis::clearResultText() {
    AntObject::clearResultText();
    invalidateResult(m_result);
}

MeasureResult* AntMultiAxis::getMeasureResult(ImageInfo* image, int) {
    return measuredResult(m_result, [&](MeasureProduct& result) {
        // Without an image the result gets no axes at all.
        if (!image) {
            return;
        }
        result.beginAxes(*image);
        forEachItem([&](const Item& pair) {
            result.addAxes(pair.minus, pair.segments[0], pair.segments[1], getScaleRate(), false);
        });
    });
}

double AntMultiAxis::getProductSum(const ImageInfo& image) const {
    double sum = 0;
    forEachItem([&](const Item& pair) {
        const double product = lengthOf(image, pair.segments[0]) * lengthOf(image, pair.segments[1]);
        // Pairs of 10 by 5, minus 4 by 2, and 3 by 3 give 50 - 8 + 9 = 51.
        sum += pair.minus ? -product : product;
    });
    return sum;
}

double AntMultiAxis::getLongestAxis(const ImageInfo& image) const {
    double longest = 0;
    forEachItem([&](const Item& pair) {
        // Minus pairs are passed over, however long their axes are. Starting from 0 gives 0 when
        // no other pair is left.
        if (!pair.minus) {
            longest =
                std::max({longest, lengthOf(image, pair.segments[0]), lengthOf(image, pair.segments[1])});
        }
    });
    return longest;
}

std::string AntMultiAxis::getSummaryText(const ImageInfo& image) const {
    std::string text;
    forEachItem([&](const Item& pair) {
        appendSummaryTerm(text, pair.minus,
                          "(" + util::formatDouble(lengthOf(image, pair.segments[0])) + "*" +
                              util::formatDouble(lengthOf(image, pair.segments[1])) + ")");
    });
    return text;
}

// Drawing.

void AntMultiAxis::draw(bool antiAlias, gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter, int,
                        bool handles, int resultMode, int) {
    drawItems(antiAlias, dc, image, formatter, handles, resultMode, false);
}
