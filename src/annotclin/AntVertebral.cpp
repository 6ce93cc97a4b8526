#include "annotclin/AntVertebral.h"

#include <cstdio>
#include <vector>

#include "annot/AntKindSupport.h"
#include "annot/DrawPrimitives.h"
#include "annot/HandleCode.h"
#include "core/geometry/Geometry.h"
#include "core/geometry/GeometryMath.h"
#include "core/settings/IniFile.h"
#include "core/streams/ZubStream.h"
#include "measure/MeasureLabelFormatter.h"
#include "measure/MeasureVertebral.h"
#include "records/study/ImageInfo.h"

namespace gfx = platform::gfx;
using namespace annot;

namespace {

constexpr const char* kKeys[3][2] = {{"1:START", "1:END"}, {"2:START", "2:END"}, {"3:START", "3:END"}};
constexpr const char* kXmlNames[3][2] = {{"s1", "e1"}, {"s2", "e2"}, {"s3", "e3"}};
constexpr const char kLetters[3] = {'A', 'C', 'P'};
/// The tags stand right-aligned, vertically centred at the line's midpoint.
constexpr int kTagAnchor = kAnchorRight | kAnchorMiddle;

} // namespace

AntVertebral::AntVertebral() = default;
AntVertebral::~AntVertebral() = default;

std::unique_ptr<AntObject> AntVertebral::clone() const {
    auto copied = std::make_unique<AntVertebral>();
    copied->copy(*this, 0, 0, 0);
    return copied;
}

void AntVertebral::copy(const AntVertebral& source, double factor, double dx, double dy) {
    copyFrom(source, factor, dx, dy);
    for (int i = 0; i < 3; ++i) {
        m_lines[i] = source.m_lines[i];
    }
    if (dx != 0 || dy != 0) {
        const gfx::Point delta = toStoredPoint(dx, dy);
        for (LineSegment& s : m_lines) {
            s.offsetBy(delta);
        }
    }
}

void AntVertebral::setLines(const LineSegment& anterior, const LineSegment& central,
                            const LineSegment& posterior, double zoom) {
    m_lines[0] = anterior;
    m_lines[1] = central;
    m_lines[2] = posterior;
    m_rate = zoom;
}

LineSegment AntVertebral::getSegment(int part) const {
    const LineSegment& stored = m_lines[part < 0 || part > 2 ? 0 : part];
    if (m_dragKind == 0 || int(handlePart(m_dragKind)) != part) {
        return stored;
    }
    return applyDrag(stored, handleKind(m_dragKind), m_dragSegment.firstEnd(), m_dragSegment.secondEnd());
}

std::string AntVertebral::tagOf(int part, int number) {
    char tag[24];
    std::snprintf(tag, sizeof tag, "%c%d", kLetters[part < 0 || part > 2 ? 0 : part], number);
    return tag;
}

bool AntVertebral::transform(double, double, double) {
    return false;
}

bool AntVertebral::isInside(const gfx::Rect&) const {
    return false;
}

// Stored forms.

void AntVertebral::saveIni(IniFile& ini, const std::string& section) const {
    AntObject::saveIni(ini, section);
    for (int i = 0; i < 3; ++i) {
        ini.setPoint(section, kKeys[i][0], m_lines[i].firstEnd());
        ini.setPoint(section, kKeys[i][1], m_lines[i].secondEnd());
    }
}

bool AntVertebral::loadIni(IniFile& ini, const std::string& section) {
    if (!AntObject::loadIni(ini, section)) {
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        m_lines[i] = LineSegment(ini.getPoint(section, kKeys[i][0], {0, 0}),
                                 ini.getPoint(section, kKeys[i][1], {0, 0}));
    }
    return true;
}

void AntVertebral::writeXml(ZubStream& stream) const {
    AntObject::writeXml(stream);
    for (int i = 0; i < 3; ++i) {
        stream.writeXmlPoint(kXmlNames[i][0], m_lines[i].firstEnd());
        stream.writeXmlPoint(kXmlNames[i][1], m_lines[i].secondEnd());
    }
}

void AntVertebral::writeGraphic(SFElementSet& set) const {
    for (const LineSegment& s : m_lines) {
        if (!addLineGraphic(set, s)) {
            return;
        }
    }
}

// Creation and editing.

void AntVertebral::beginCreate(ImageInfo* image, gfx::Point point, int, int step) {
    onZoomChanged(image);
    if (step >= 0 && step <= 2) {
        m_lines[step] = LineSegment(point, point);
    }
}

void AntVertebral::dragCreate(ImageInfo*, gfx::Point point, int step) {
    if (step < 0 || step > 2) {
        return;
    }
    m_lines[step].x2 = point.x, m_lines[step].y2 = point.y;
    if (step == 2) {
        clearResultText();
    }
}

int AntVertebral::endCreateStep(ImageInfo* image, gfx::Point point, int step) {
    if (step < 0 || step > 2) {
        return 0;
    }
    dragCreate(image, point, step);
    if (divideByRate(m_lines[step].firstEnd()) == divideByRate(m_lines[step].secondEnd())) {
        return 0;
    }
    if (step < 2) {
        return 1;
    }
    clearResultText();
    return 2;
}

bool AntVertebral::beginDrag(ImageInfo* image, gfx::Point point, int handleCode) {
    const double a = getDisplayRate(image);
    for (LineSegment& s : m_lines) {
        s.scale(a);
    }
    return AntObject::beginDrag(image, point, handleCode);
}

void AntVertebral::drag(ImageInfo* image, gfx::Point point) {
    AntObject::drag(image, point);
    const int kind = handleKind(m_dragKind);
    if (kind == handle::kFirstEnd || kind == handle::kSecondEnd) {
        clearResultText();
    }
}

bool AntVertebral::endDrag(ImageInfo* image, gfx::Point point) {
    drag(image, point);
    const LineSegment moved[3] = {getSegment(0), getSegment(1), getSegment(2)};
    for (int i = 0; i < 3; ++i) {
        m_lines[i] = moved[i];
    }
    return AntObject::endDrag(image, point);
}

void AntVertebral::mirror(int width) {
    const int w = geometry::roundToInt(width * getScaleRate());
    for (LineSegment& s : m_lines) {
        s.x1 = geometry::clampToInt(std::int64_t{w} - s.x1);
        s.x2 = geometry::clampToInt(std::int64_t{w} - s.x2);
    }
    clearResultText();
    AntObject::mirror(width);
}

void AntVertebral::onZoomChanged(ImageInfo* image) {
    const double before = m_rate;
    AntObject::onZoomChanged(image);
    if (before != 0 && m_rate != before) {
        for (LineSegment& s : m_lines) {
            s.scale(m_rate / before);
        }
    }
}

// Tests.

int AntVertebral::hitTest(ImageInfo* image, gfx::Point point, int extra, int) {
    for (unsigned part = 0; part < 3; ++part) {
        const LineSegment zoomed(toZoomRect(image, getSegment(int(part)).asRect()));
        if (const int code = hitTestLine(zoomed, point, kHitTolerance)) {
            return makeHandleCode(code, part);
        }
    }
    return AntObject::hitTest(image, point, extra, -1);
}

bool AntVertebral::isInRect(ImageInfo* image, const gfx::Rect& rect) const {
    for (int i = 0; i < 3; ++i) {
        const LineSegment zoomed(toZoomRect(image, getSegment(i).asRect()));
        if (!rect.contains(zoomed.firstEnd()) || !rect.contains(zoomed.secondEnd())) {
            return false;
        }
    }
    return true;
}

// Measuring and drawing.

void AntVertebral::clearResultText() {
    AntObject::clearResultText();
    invalidateResult(m_result);
}

MeasureResult* AntVertebral::getMeasureResult(ImageInfo* image, int) {
    return measuredResult(m_result, [&](MeasureVertebral& result) {
        if (image) {
            result.measure(*image, getSegment(0), getSegment(1), getSegment(2), getScaleRate());
        }
    });
}

void AntVertebral::draw(bool antiAlias, gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter, int,
                        bool handles, int, int) {
    if (!dc) {
        return;
    }
    if (formatter) {
        ++formatter->labelNumber;
    }
    const gfx::LOGFONT* font = getFont(image);
    const int width = getLineWidth(image);
    for (int i = 0; i < 3; ++i) {
        const LineSegment line = getSegment(i);
        if (!line.isValid()) {
            continue;
        }
        const LineSegment zoomed(toZoomRect(image, line.asRect()));
        drawLine(antiAlias, dc, zoomed, handles, m_color, width, m_drawType, getContrastColor(), 0, 0, {});
        if (formatter) {
            drawText(true, dc, zoomed.getCenter(), font, tagOf(i, formatter->labelNumber), kTagAnchor,
                     handles, m_color, m_drawType, getContrastColor(), 0, {});
        }
    }
}
