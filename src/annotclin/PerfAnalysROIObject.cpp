/*
 * Creates, edits, stores, draws and measures numbered elliptical regions of perfusion images.
 * During a later drag m_rect keeps the settled box and the drag segment holds the change; getRect
 * joins the two for hit tests, drawing and measuring, and endDrag writes the outcome back. The
 * elliptical kind overrides getRect to resize about the centre and exchanges its size with a
 * preset that several regions may share. The measuring kinds wrap either shape and cache a result,
 * which clearResultText invalidates when the user edits the box. Lists hold regions by raw
 * pointer, and a region leaves its series' register on destruction.
 */
#include "annotclin/PerfAnalysROIObject.h"

#include <cmath>
#include <cstdlib>

#include "annot/BoxKeys.h"
#include "annot/DrawPrimitives.h"
#include "annot/HandleCode.h"
#include "annot/RegionGeometry.h"
#include "annotclin/PerfusionAnalysisROIManager.h"
#include "core/geometry/GeometryMath.h"
#include "core/settings/IniFile.h"
#include "core/streams/ZubStream.h"
#include "measure/MeasureLabelFormatter.h"
#include "measure/MeasureROI.h"
#include "platform/desktop/Desktop.h"
#include "records/study/ImageInfo.h"

namespace gfx = platform::gfx;
using geometry::roundToInt;

namespace {

// The formatter display mode in which a measuring region shows its running number in place of the
// result text.
constexpr int kPerfAnalysROIObjectNumberDisplayMode = 4;
/// The result's own text (which begins with the kind name).
constexpr int kFullText = -1;

bool perfAnalysROIObjectShiftHeld() {
    return platform::desktop::keyState().shiftHeld();
}

// The half extents may be negative, which gives a reversed box for the caller to normalise. They
// are 64-bit so that the sums cannot wrap before they are clamped to int.
gfx::Rect boxAbout(gfx::Point c, std::int64_t hx, std::int64_t hy) {
    return {geometry::clampToInt(c.x - hx), geometry::clampToInt(c.y - hy), geometry::clampToInt(c.x + hx),
            geometry::clampToInt(c.y + hy)};
}

} // namespace

// The size preset.

double PerfAnalysROISize::toDisplayX(const ImageInfo& image) const {
    // Semi-axis in mm to display pixels: 10 mm at a spacing of 0.5 and zoom 2 gives 40. Without a
    // positive spacing the size is unknown and 0 comes back.
    const double s = image.getPixelSpacingX(false);
    return s > 0 ? m_xLength * image.getZoom(false) / s : 0;
}

double PerfAnalysROISize::toDisplayY(const ImageInfo& image) const {
    const double s = image.getPixelSpacingY(false);
    return s > 0 ? m_yLength * image.getZoom(false) / s : 0;
}

void PerfAnalysROISize::setFromRect(const gfx::Rect& rect, const ImageInfo& image) {
    const double zoom = image.getZoom(false);
    // A zoom of zero or less would spoil the division below, so the preset keeps its former
    // lengths.
    if (zoom <= 0)
        return;
    // The side is halved as an integer, so an odd width loses half a pixel: 81 display pixels give
    // 40, which at spacing 0.5 and zoom 2 is 10 mm. The absolute value lets a reversed box
    // through.
    m_xLength = image.getPixelSpacingX(false) * (std::abs(std::int64_t{rect.right} - rect.left) / 2) / zoom;
    m_yLength = image.getPixelSpacingY(false) * (std::abs(std::int64_t{rect.bottom} - rect.top) / 2) / zoom;
    m_zLength = 1;
}

// The region base.

PerfAnalysROIObject::PerfAnalysROIObject(int roiNumber, PerfAnalysROISize* sizePreset)
    : m_roiNumber(roiNumber), m_sizePreset(sizePreset) {}

PerfAnalysROIObject::~PerfAnalysROIObject() {
    // Nothing may read a deleted region through its series' register.
    if (m_manager)
        m_manager->forget(this);
}

std::unique_ptr<PerfAnalysROIObject> PerfAnalysROIObject::cloneWithUser() const {
    std::unique_ptr<AntObject> copy = clone();
    auto* region = dynamic_cast<PerfAnalysROIObject*>(copy.get());
    if (!region)
        return nullptr;
    // Ownership moves to the returned pointer only after the cast has succeeded; on the early
    // return above, copy still owns the clone and frees it.
    copy.release();
    region->setUserId(getUserId());
    return std::unique_ptr<PerfAnalysROIObject>(region);
}

bool PerfAnalysROIObject::load(IniFile& ini, const std::string& section) {
    return loadIni(ini, section);
}

void PerfAnalysROIObject::copy(const PerfAnalysROIObject& source, double factor, double dx, double dy) {
    copyFrom(source, factor, dx, dy);
    m_roiNumber = source.m_roiNumber;
    // The preset is shared by pointer, not duplicated, and a source without one leaves this
    // region's own in place. m_manager is not touched: copying a region does not enter it in the
    // source's register.
    if (source.m_sizePreset)
        m_sizePreset = source.m_sizePreset;
}

// The circular region.

void PerfAnalysROICircle::copy(const PerfAnalysROICircle& source, double factor, double dx, double dy) {
    PerfAnalysROIObject::copy(source, factor, dx, dy);
    m_rect = source.m_rect;
    m_filled = source.m_filled;
    m_regionDegree = source.m_regionDegree;
    // The factor goes to the base copy only; the box is taken over unscaled, and a shift is
    // converted to stored units before it is added.
    if (dx != 0 || dy != 0)
        m_rect = offsetRect(m_rect, toStoredPoint(dx, dy));
}

void PerfAnalysROICircle::saveIni(IniFile& ini, const std::string& section) const {
    AntObject::saveIni(ini, section);
    ini.setInt(section, "ROINo", m_roiNumber);
    if (m_sizePreset) {
        ini.setDouble(section, "XLength", m_sizePreset->getXLength());
        ini.setDouble(section, "YLength", m_sizePreset->getYLength());
        ini.setDouble(section, "ZLength", m_sizePreset->getZLength());
    }
    saveBoxKeys(ini, section, m_rect, m_filled);
    // Zero is left out, since loadIni falls back to 0 when the key is absent.
    if (m_regionDegree != 0)
        ini.setInt(section, "DEGREE", m_regionDegree);
}

bool PerfAnalysROICircle::loadIni(IniFile& ini, const std::string& section) {
    if (!AntObject::loadIni(ini, section))
        return false;
    m_roiNumber = ini.getInt(section, "ROINo", 0, 0, 0);
    // The lengths go into the shared preset, so loading one region changes the size for the others
    // that use the same preset. Without a preset the keys are ignored.
    if (m_sizePreset) {
        m_sizePreset->setXLength(ini.getDouble(section, "XLength", 0, 0, 0));
        m_sizePreset->setYLength(ini.getDouble(section, "YLength", 0, 0, 0));
        m_sizePreset->setZLength(ini.getDouble(section, "ZLength", 0, 0, 0));
    }
    loadBoxKeys(ini, section, m_rect, m_filled);
    m_regionDegree = ini.getInt(section, "DEGREE", 0, 0, 0);
    return true;
}

bool PerfAnalysROICircle::load(IniFile& ini, const std::string& section) {
    return loadIni(ini, section);
}

void PerfAnalysROICircle::writeXml(ZubStream& stream) const {
    AntObject::writeXml(stream);
    stream.writeXmlInt("roino", m_roiNumber);
    if (m_sizePreset) {
        stream.writeXmlDouble("xlength", m_sizePreset->getXLength());
        stream.writeXmlDouble("ylength", m_sizePreset->getYLength());
        stream.writeXmlDouble("zlength", m_sizePreset->getZLength());
    }
    stream.writeXmlRect("rect", m_rect);
    if (m_filled)
        stream.writeXmlBool("fill", true);
    if (m_regionDegree != 0)
        stream.writeXmlInt("degree", m_regionDegree);
}

void PerfAnalysROICircle::writeGraphic(SFElementSet& set) const {
    addEllipseGraphic(set, m_rect);
}

// Computes the box without storing it. A body drag from (10, 10) to (15, 8) shifts it by (5, -2);
// other kinds go to moveCorner with the current pointer position.
gfx::Rect PerfAnalysROICircle::getRect() const {
    const gfx::Point start = m_dragSegment.firstEnd(), current = m_dragSegment.secondEnd();
    const int kind = handleKind(m_dragKind);
    if (kind == handle::kBody)
        return offsetRect(m_rect, {current.x - start.x, current.y - start.y});
    return moveCorner(m_rect, kind, current);
}

void PerfAnalysROICircle::beginCreate(ImageInfo*, gfx::Point point, int, int) {
    m_rect = {point.x, point.y, point.x, point.y};
}

void PerfAnalysROICircle::dragCreate(ImageInfo*, gfx::Point point, int) {
    // The first click stays fixed as left and top while the pointer sets right and bottom, so the
    // box may be reversed until endCreateStep normalises it.
    const gfx::Point end =
        perfAnalysROIObjectShiftHeld() ? constrainPoint({m_rect.left, m_rect.top}, point, true) : point;
    m_rect.right = end.x;
    m_rect.bottom = end.y;
    clearResultText();
}

int PerfAnalysROICircle::endCreateStep(ImageInfo* image, gfx::Point point, int step) {
    dragCreate(image, point, step);
    m_rect = m_rect.normalized();
    const gfx::Rect pixels = divideByRateNormalized(m_rect);
    // Emptiness is judged after dividing by the rate, so a box with some extent in stored units is
    // still refused with 0 if a side vanishes at that scale.
    if (pixels.right == pixels.left || pixels.bottom == pixels.top)
        return 0;
    clearResultText();
    return 2;
}

bool PerfAnalysROICircle::beginDrag(ImageInfo* image, gfx::Point point, int handleCode) {
    return beginBoxDrag(image, point, handleCode, m_rect, false);
}

void PerfAnalysROICircle::drag(ImageInfo* image, gfx::Point point) {
    AntObject::drag(image, point);
    const int kind = handleKind(m_dragKind);
    // Only a body or corner drag alters the box, so other handles leave the measured result valid.
    if (kind == handle::kBody || isCornerHandle(kind))
        clearResultText();
}

bool PerfAnalysROICircle::endDrag(ImageInfo* image, gfx::Point point) {
    drag(image, point);
    // getRect depends on the drag kind and segment, so the box has to be stored before the base
    // class ends the drag.
    m_rect = getRect();
    return AntObject::endDrag(image, point);
}

void PerfAnalysROICircle::mirror(int width) {
    // The image width is brought to the scale m_rect is kept in: width 512 at rate 2 reflects
    // within 1024.
    const int w = roundToInt(getScaleRate() * width);
    reflectBoxX(m_rect, w);
    clearResultText();
    AntObject::mirror(width);
}

int PerfAnalysROICircle::hitTest(ImageInfo* image, gfx::Point point, int extra, int) {
    const gfx::Rect box = toZoomBox(image, getRect());
    // Corners are tested before the body; otherwise a filled ellipse could take a click meant for
    // resizing. An unfilled one is caught only near its outline, and the base class is asked last.
    if (const int corner = hitTestCorners(box, point))
        return corner;
    gfx::Point probe = point;
    if (m_filled ? ptInEllipse(point, box) : snapToEllipse(probe, box, kHitTolerance))
        return handle::kBody;
    return AntObject::hitTest(image, point, extra, -1);
}

bool PerfAnalysROICircle::snapPoint(gfx::Point& point) const {
    return snapToMiddle(getRect().normalized(), point);
}

bool PerfAnalysROICircle::isInRect(ImageInfo* image, const gfx::Rect& rect) {
    const gfx::Rect box = toZoomBox(image, getRect());
    const gfx::Rect area = rect.normalized();
    const auto within = [&](gfx::Point p) {
        return p.x >= area.left && p.x <= area.right && p.y >= area.top && p.y <= area.bottom;
    };
    // Two opposite corners are enough, because both rectangles are parallel to the axes. Points on
    // the border count as inside.
    return within({box.left, box.top}) && within({box.right, box.bottom});
}

void PerfAnalysROICircle::drawShape(bool antiAlias, gfx::Dc* dc, ImageInfo* image, bool handles, bool marks) {
    const gfx::Rect box = toZoomBox(image, getRect());
    drawEllipse(antiAlias, dc, box, handles, m_color, getLineWidth(image), m_drawType, m_filled,
                getContrastColor(), 0, 0, {0, 0});
    if (marks)
        for (const gfx::Point& corner : rectCorners(box, false))
            drawPointMark(antiAlias, dc, corner, getMarkSize(), false, m_color, 1, m_drawType,
                          getContrastColor(), 0, {0, 0});
}

void PerfAnalysROICircle::draw(bool antiAlias, gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter*, int,
                               bool handles, int resultMode, int) {
    // The caption is anchored to a box of no size at the centre of the ellipse.
    const gfx::Point c = middleOf(toZoomBox(image, getRect()));
    drawCaption(antiAlias, dc, image, {c.x, c.y, c.x, c.y}, handles);
    drawShape(antiAlias, dc, image, handles, resultMode != 0);
}

// The elliptical region.

gfx::Rect PerfAnalysROIEllipse::getRect() const {
    const int kind = handleKind(m_dragKind);
    const gfx::Point start = m_dragSegment.firstEnd(), current = m_dragSegment.secondEnd();
    if (kind == handle::kBody)
        return offsetRect(m_rect, {current.x - start.x, current.y - start.y});
    if (!isCornerHandle(kind))
        return m_rect;
    // The centre stays put and the pointer's distance from it gives the half extents. With centre
    // (100, 100) and pointer (130, 110) the box is (70, 90) to (130, 110); Shift takes the larger
    // distance for both, giving (70, 70) to (130, 130).
    const gfx::Point c = middleOf(m_rect);
    std::int64_t bx = std::abs(std::int64_t{current.x} - c.x), by = std::abs(std::int64_t{current.y} - c.y);
    if (perfAnalysROIObjectShiftHeld())
        bx = by = std::max(bx, by);
    return boxAbout(c, bx, by);
}

void PerfAnalysROIEllipse::beginCreate(ImageInfo* image, gfx::Point point, int, int) {
    // With no preset or no image the box starts without extent and takes its size from the drag.
    std::int64_t hx = 0, hy = 0;
    if (m_sizePreset && image) {
        hx = static_cast<std::int64_t>(std::floor(m_sizePreset->toDisplayX(*image) + 0.5));
        hy = static_cast<std::int64_t>(std::floor(m_sizePreset->toDisplayY(*image) + 0.5));
    }
    m_rect = boxAbout(point, hx, hy);
}

void PerfAnalysROIEllipse::dragCreate(ImageInfo*, gfx::Point point, int) {
    // The centre is read back from the box on each move; it does not wander because opposite sides
    // are set equally far from it.
    const gfx::Point c = middleOf(m_rect);
    const std::int64_t dx = std::int64_t{point.x} - c.x, dy = std::int64_t{point.y} - c.y;
    if (perfAnalysROIObjectShiftHeld()) {
        const std::int64_t v = std::abs(dx) >= std::abs(dy) ? dx : dy;
        m_rect = boxAbout(c, v, v);
    } else if (dx == 0 && dy == 0) {
        // The pointer is still on the centre, so the present size is kept. This is how a click
        // without a drag places a region of the preset's size.
        const std::int64_t hx = (std::int64_t{m_rect.right} - m_rect.left) / 2;
        const std::int64_t hy = (std::int64_t{m_rect.bottom} - m_rect.top) / 2;
        m_rect = boxAbout(point, hx, hy);
    } else {
        // The pointer is one corner and its reflection through the centre the other: centre (50,
        // 50) and pointer (60, 45) give left 40, top 55, right 60, bottom 45, reversed until
        // normalised.
        m_rect = {geometry::clampToInt(c.x - dx), geometry::clampToInt(c.y - dy), point.x, point.y};
    }
    clearResultText();
}

int PerfAnalysROIEllipse::endCreateStep(ImageInfo* image, gfx::Point point, int step) {
    dragCreate(image, point, step);
    m_rect = m_rect.normalized();
    const gfx::Rect pixels = divideByRateNormalized(m_rect);
    if (pixels.right == pixels.left || pixels.bottom == pixels.top)
        return 0;
    // The preset learns the size only after the empty check, so a refused region does not
    // overwrite it.
    if (m_sizePreset && image)
        m_sizePreset->setFromRect(m_rect, *image);
    clearResultText();
    return 2;
}

bool PerfAnalysROIEllipse::beginDrag(ImageInfo* image, gfx::Point point, int handleCode) {
    // getRect combines the box with the drag segment, so the box is brought to the display rate
    // before the drag begins.
    m_rect = scaleRect(m_rect, getDisplayRate(image));
    if (!AntObject::beginDrag(image, point, handleCode))
        return false;
    // The segment of a corner drag starts at the centre the ellipse grows about, not at the
    // grabbed corner.
    if (isCornerHandle(handleKind(handleCode)))
        setDragStart(middleOf(m_rect));
    return true;
}

void PerfAnalysROIEllipse::drag(ImageInfo* image, gfx::Point point) {
    PerfAnalysROICircle::drag(image, point);
    // getRect applies Shift itself by taking the larger half extent, so it needs the pointer as it
    // came, whatever the base drag stored.
    if (perfAnalysROIObjectShiftHeld()) {
        m_dragSegment.x2 = point.x;
        m_dragSegment.y2 = point.y;
    }
}

bool PerfAnalysROIEllipse::endDrag(ImageInfo* image, gfx::Point point) {
    drag(image, point);
    m_rect = getRect();
    // A finished move updates the preset as well as a resize; regions created with it afterwards
    // start at this size.
    if (m_sizePreset && image)
        m_sizePreset->setFromRect(m_rect, *image);
    return AntObject::endDrag(image, point);
}

// The measuring kinds.

template <typename Shape> PerfMeasuredROI<Shape>::~PerfMeasuredROI() = default;

template <typename Shape> void PerfMeasuredROI<Shape>::clearResultText() {
    Shape::clearResultText();
    // The result object is kept and only marked stale, so a pointer handed out by getMeasureResult
    // survives an edit.
    if (m_result)
        m_result->invalidate();
}

template <typename Shape>
MeasureResult* PerfMeasuredROI<Shape>::getMeasureResult(ImageInfo* image, int mode) {
    if (!m_result)
        m_result = std::make_unique<MeasureROI>();
    // Measures only when the cached result is stale, so mode matters only at that moment. Without
    // an image the result is returned as it stands, possibly not valid.
    if (!m_result->isValid() && image)
        m_result->measureEllipse(*image, this->getRect(), this->getRate(), mode != 0, 0, {0, 0});
    return m_result.get();
}

template <typename Shape>
void PerfMeasuredROI<Shape>::draw(bool antiAlias, gfx::Dc* dc, ImageInfo* image,
                                  MeasureLabelFormatter* formatter, int, bool handles, int resultMode, int) {
    if (formatter) {
        // The number stays raised after drawing, so numbering runs on through the regions drawn
        // with the same formatter.
        ++formatter->labelNumber;
        formatter->perfusionKind = this->getRoiNumber();
        formatter->showPerfusionKind = true;
        formatter->appendLabelNumber = true;
    }
    this->drawShape(antiAlias, dc, image, handles, false);
    const gfx::Rect box = this->toZoomBox(image, this->getRect());
    const std::string modality = image ? image->getAttribute(ImageAttribute::Modality) : std::string();
    if (formatter &&
        formatter->getDisplayMode(modality, this->getTypeName()) == kPerfAnalysROIObjectNumberDisplayMode)
        this->drawNumberInRect(dc, image, box, formatter->labelNumber);
    else
        this->drawResultForRect(dc, image, resultMode, formatter, box, handles, true, kFullText);
    // Both flags are taken back so that the next annotation drawn with this formatter does not
    // show a perfusion kind.
    if (formatter) {
        formatter->showPerfusionKind = false;
        formatter->appendLabelNumber = false;
    }
}

// The template's members are defined only in this source, so a further shape needs a line here and
// a matching extern declaration in the header.
template class PerfMeasuredROI<PerfAnalysROICircle>;
template class PerfMeasuredROI<PerfAnalysROIEllipse>;

// The list.

PerfAnalysROIList::~PerfAnalysROIList() {
    if (m_owns)
        deleteAll();
}

void PerfAnalysROIList::cloneFrom(const PerfAnalysROIList& other) {
    // Null entries are skipped, so positions can differ from the other list. The clones are
    // released to raw pointers: a list that does not own them needs deleteAll to free them.
    for (const PerfAnalysROIObject* region : other)
        if (region)
            if (std::unique_ptr<PerfAnalysROIObject> copy = region->cloneWithUser())
                push_back(copy.release());
}

void PerfAnalysROIList::deleteAll() {
    // Null entries are harmless to delete. A region's destructor takes it out of its register but
    // not out of this list, hence the clear afterwards.
    for (PerfAnalysROIObject* region : *this)
        delete region;
    clear();
}

void PerfAnalysROIList::compact() {
    erase(std::remove(begin(), end(), nullptr), end());
}
