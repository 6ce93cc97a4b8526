/*
 * Measures and draws the ratio of the heart's width to the thorax's, in four variants that differ
 * in how they are drawn by hand and shown. All share three segments: the centre line and two
 * pairs, where a pair's ends are the measured points and its marker lines are derived from the
 * centre line by markerAt. Creation runs beginCreate, dragCreate and endCreateStep for each step;
 * the last returns 0 for a line that is too short, 1 while steps remain and 2 when complete.
 * m_shown gates the construction lines but not the label, whose click toggles it.
 */
#include "annotclin/AntCRatio.h"

#include <vector>

#include "annot/AntKindSupport.h"
#include "annot/DrawPrimitives.h"
#include "annot/HandleCode.h"
#include "core/geometry/GeometryMath.h"
#include "core/settings/IniFile.h"
#include "core/streams/ZubStream.h"
#include "measure/MeasureCRatio.h"
#include "measure/MeasureLabelFormatter.h"
#include "platform/desktop/Desktop.h"
#include "records/study/ImageInfo.h"

namespace gfx = platform::gfx;
using namespace annot;

namespace {

/// The marker keys of heart left, heart right, thorax left and thorax right.
constexpr const char* const kMarkerKeys[4][2] = {{"HLEFT_START", "HLEFT_END"},
                                                 {"HRIGHT_START", "HRIGHT_END"},
                                                 {"BLEFT_START", "BLEFT_END"},
                                                 {"BRIGHT_START", "BRIGHT_END"}};
/// The XML groups of the same markers, spelt as readers of the export expect them.
constexpr const char* const kMarkerNames[4] = {"hart1", "hart2", "breast1", "breast2"};
constexpr const char* kDrawLineKey = "DRAWLINE";
constexpr const char* kTypeKey = "CRATIO_TYPE";

/// The default widths of a ratio drawn in one drag, as fractions of the image width, and how
/// far down the centre line the thorax points are moved.
constexpr double kHeartWidth = 0.4;
constexpr double kThoraxWidth = 0.8;
constexpr double kThoraxDrop = 0.2;
/// The label stands this fraction of the image height down.
constexpr int kLabelHeightDivisor = 10;

// Reads the keyboard at the moment of the call, so pressing or releasing Shift in mid-drag takes
// effect at the next drag event.
bool shiftHeld() {
    return platform::desktop::keyState().shiftHeld();
}

// The sum is formed in 64 bits and then clamped, as adding two large int values directly could
// overflow.
gfx::Point offsetPoint(gfx::Point p, int dx, int dy) {
    return {geometry::clampToInt(std::int64_t{p.x} + dx), geometry::clampToInt(std::int64_t{p.y} + dy)};
}

} // namespace

// One instance serves all ratios and is built at the first call. It is handed out by reference, so
// a change reaches existing ratios too.
AntCRatio::Settings& AntCRatio::settings() {
    static Settings s;
    return s;
}

// Constructor and destructor are defined here because the header only declares MeasureCRatio, and
// the unique_ptr needs the complete type to delete it.
AntCRatio::AntCRatio() = default;
AntCRatio::~AntCRatio() = default;

// The pointer stays owned by m_result and is null as long as no result has been made.
MeasureResult* AntCRatio::currentResult() const {
    return m_result.get();
}

// With pairColors off, both pairs take the object's own colour and its contrast; otherwise each
// contrast is derived from that pair's setting.
AntCRatio::PairColors AntCRatio::getPairColors() const {
    const Settings& s = settings();
    if (!s.pairColors) {
        const gfx::ColorRef contrast = contrastColor(m_color);
        return {m_color, contrast, m_color, contrast};
    }
    return {s.heartColor, contrastColor(s.heartColor), s.thoraxColor, contrastColor(s.thoraxColor)};
}

// The scaled size is rounded before the integer division: an image of 2000 by 1500 at scale rate
// 0.5 becomes 1000 by 750 and gives (500, 75). Without an image the anchor is the origin.
gfx::Point AntCRatio::getLabelAnchor(ImageInfo* image) const {
    if (!image) {
        return {0, 0};
    }
    const gfx::Size size = image->getImageSize(false);
    return {geometry::roundToInt(size.cx * getScaleRate()) / 2,
            geometry::roundToInt(size.cy * getScaleRate()) / kLabelHeightDivisor};
}

void AntCRatio::saveIni(IniFile& ini, const std::string& section) const {
    AntObject::saveIni(ini, section);
    saveMarkers(ini, section, kMarkerKeys);
    ini.setBool(section, kDrawLineKey, m_shown);
}

// When the base fails, markers and m_shown keep their values. CRATIO_TYPE is not read here, since
// the class of the object already fixes the variant.
bool AntCRatio::loadIni(IniFile& ini, const std::string& section) {
    if (!AntObject::loadIni(ini, section)) {
        return false;
    }
    loadMarkers(ini, section, kMarkerKeys);
    // A section without DRAWLINE loads with its lines visible.
    m_shown = ini.getBool(section, kDrawLineKey, true);
    return true;
}

void AntCRatio::writeXml(ZubStream& stream) const {
    AntObject::writeXml(stream);
    writeXmlMarkers(stream, kMarkerNames);
    stream.writeXmlBool("drawline", m_shown);
}

void AntCRatio::writeTypeXml(ZubStream& stream, int type) {
    stream.writeXmlInt("cratiotype", type);
}

bool AntCRatio::hitResultText(ImageInfo* image, gfx::Point point) {
    // The label's rectangle is kept in the view: the point goes there as the base maps it.
    const gfx::Point inFrame = rotatePoint(point, true);
    // The turn is undone first, then the display rate applied, then the view's flip and turn; the
    // coordinates are truncated, so 101 at rate 0.5 becomes 50.
    const double a = getDisplayRate(image);
    const gfx::Point p = flipRotatePoint(geometry::truncateToInt(inFrame.x * a),
                                         geometry::truncateToInt(inFrame.y * a), image);
    // An empty rectangle means there is no label to click, and the base decides.
    if (m_resultRect.isEmpty() || !m_resultRect.contains(p)) {
        return AntObject::hitResultText(image, point);
    }
    const Settings& s = settings();
    // This must run before the toggle: m_shown still being true marks the click that hides the
    // lines, so the click that shows them again exports nothing. The export uses the result
    // already held and does not measure.
    if (m_shown && m_result && image && s.exportOnClick && !s.exportPath.empty() && !s.suppressExport) {
        m_result->exportCsv(*image, s.exportPath, s.store);
    }
    m_shown = !m_shown;
    return true;
}

// The segments go in as centre, heart, thorax, with the scale rate they are stored at. Without an
// image the callback leaves the result unfilled; the mode is ignored.
MeasureResult* AntCRatio::getMeasureResult(ImageInfo* image, int) {
    return measuredResult(m_result, [&](MeasureCRatio& result) {
        if (image) {
            result.measure(*image, getSegment(int(kCentrePart)), getSegment(int(kFirstPairPart)),
                           getSegment(int(kSecondPairPart)), getScaleRate());
        }
    });
}

// The cases must agree with each class's getCRatioType, whose number is what gets saved: a ratio
// stored as 2 has to come back as AntCRatio2. Callers must expect null, for instance for 4 or -1.
std::unique_ptr<AntCRatio> makeCRatio(int type) {
    switch (type) {
    case 0:
        return std::make_unique<AntCRatio0>();
    case 1:
        return std::make_unique<AntCRatio1>();
    case 2:
        return std::make_unique<AntCRatio2>();
    case 3:
        return std::make_unique<AntCRatio3>();
    default:
        return nullptr;
    }
}

// One drag of the centre line.

void AntCRatio0::saveIni(IniFile& ini, const std::string& section) const {
    AntCRatio::saveIni(ini, section);
    ini.setInt(section, kTypeKey, getCRatioType());
}

void AntCRatio0::writeXml(ZubStream& stream) const {
    AntCRatio::writeXml(stream);
    writeTypeXml(stream, getCRatioType());
}

// The line starts with zero length; the two pairs are not set until endCreateStep.
void AntCRatio0::beginCreate(ImageInfo* image, gfx::Point point, int extra, int step) {
    AntObject::beginCreate(image, point, extra, step);
    m_centre = LineSegment(point, point);
}

// Only the second end moves. With Shift held it is constrained relative to the first end, and the
// result text is cleared because it belonged to the former line.
void AntCRatio0::dragCreate(ImageInfo*, gfx::Point point, int) {
    const gfx::Point end = shiftHeld() ? constrainPointRotated(m_centre.firstEnd(), point, false) : point;
    m_centre.x2 = end.x, m_centre.y2 = end.y;
    clearResultText();
}

// The release point is applied first, so it counts even if no drag event preceded it. A line that
// is too short returns before either pair is touched.
int AntCRatio0::endCreateStep(ImageInfo* image, gfx::Point point, int step) {
    dragCreate(image, point, step);
    if (isTooShort(m_centre)) {
        return 0;
    }
    // The line must run downwards, because the side offsets and the thorax drop follow its
    // direction: one drawn from y 900 to y 100 is turned into 100 to 900.
    if (m_centre.y2 < m_centre.y1) {
        m_centre.swapEnds();
    }
    const double magnification = image ? image->getMagnificationFactor() : 1.0;
    // The image width in the coordinates of the drag. Without an image it is 0, and the side
    // points then fall onto the centre line.
    const double w =
        image ? geometry::roundToInt(image->getImageSize(false).cx * getScaleRate() / magnification) : 0;
    // Half the width goes to each side of the line's middle: for w = 2000 the heart points lie 400
    // away and the thorax points 800.
    const auto sidePoint = [&](double width, bool left) {
        return m_centre.offsetParallel(w * width * 0.5, left).getCenter();
    };
    m_first = LineSegment(sidePoint(kHeartWidth, true), sidePoint(kHeartWidth, false));
    // The drop runs along the centre line, so apart from rounding it leaves the thorax width
    // unchanged. A line from (1000, 200) to (1000, 1200) gives a drop of (0, 200), moving the
    // thorax points from y 700 to 900. The differences are taken in double to avoid int overflow.
    const int dropX = geometry::roundToInt(kThoraxDrop * (double(m_centre.x2) - m_centre.x1));
    const int dropY = geometry::roundToInt(kThoraxDrop * (double(m_centre.y2) - m_centre.y1));
    m_second = LineSegment(offsetPoint(sidePoint(kThoraxWidth, true), dropX, dropY),
                           offsetPoint(sidePoint(kThoraxWidth, false), dropX, dropY));
    centreOnCentreLine();
    return 2;
}

// The first match wins: centre line, heart markers, thorax markers, then the base. Hidden lines
// cannot be grabbed.
int AntCRatio0::hitTest(ImageInfo* image, gfx::Point point, int extra, int) {
    if (!m_shown) {
        return AntObject::hitTest(image, point, extra, -1);
    }
    if (const int code = hitTestLine(getSegment(int(kCentrePart)), point, kHitTolerance)) {
        return code;
    }
    // A marker's ends are the centre line's: grabbing one tilts the whole construction.
    const int bodyCodes[4] = {makeHandleCode(handle::kFirstEnd, kFirstPairPart),
                              makeHandleCode(handle::kSecondEnd, kFirstPairPart),
                              makeHandleCode(handle::kFirstEnd, kSecondPairPart),
                              makeHandleCode(handle::kSecondEnd, kSecondPairPart)};
    // The order must match bodyCodes, as the same index is used for both.
    const std::vector<gfx::Point> points = {
        getSegment(int(kFirstPairPart)).firstEnd(), getSegment(int(kFirstPairPart)).secondEnd(),
        getSegment(int(kSecondPairPart)).firstEnd(), getSegment(int(kSecondPairPart)).secondEnd()};
    for (std::size_t i = 0; i < points.size(); ++i) {
        const int code = hitTestLine(markerAt(points[i]), point, kHitTolerance);
        // Returned without a part, the code means an end of the centre line, just like the one
        // from the centre line's own test above.
        if (code == handle::kFirstEnd || code == handle::kSecondEnd) {
            return code;
        }
        if (code == handle::kBody) {
            return bodyCodes[i];
        }
    }
    return AntObject::hitTest(image, point, extra, -1);
}

void AntCRatio0::draw(bool antiAlias, gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter, int,
                      bool handles, int resultMode, int step) {
    if (!dc) {
        return;
    }
    int angle = 0;
    gfx::Point centre;
    const int width = getLineWidth(image);
    const LineSegment viewCentre = toView(getSegment(int(kCentrePart)), image, angle, centre);
    // During the only drag the pairs do not exist yet, so just the centre line is drawn, whatever
    // m_shown says, and no label.
    if (step == 0) {
        drawLine(antiAlias, dc, viewCentre, handles, m_color, width, m_drawType, getContrastColor(), 0, angle,
                 centre);
        return;
    }
    if (m_shown) {
        drawLine(antiAlias, dc, viewCentre, handles, m_color, width, m_drawType, getContrastColor(), 0, angle,
                 centre);
        const PairColors colors = getPairColors();
        const LineSegment pairs[2] = {getSegment(int(kFirstPairPart)), getSegment(int(kSecondPairPart))};
        for (int i = 0; i < 2; ++i) {
            const gfx::ColorRef color = i == 0 ? colors.first : colors.second;
            const gfx::ColorRef contrast = i == 0 ? colors.firstContrast : colors.secondContrast;
            for (const gfx::Point p : {pairs[i].firstEnd(), pairs[i].secondEnd()}) {
                // The marker's own angle and centre are not used for drawing: the centre line's
                // are passed instead, so the whole construction turns about one point.
                int markerAngle = 0;
                gfx::Point markerCentre;
                const LineSegment view = toView(markerAt(p), image, markerAngle, markerCentre);
                drawLine(antiAlias, dc, view, handles, color, width, m_drawType, contrast, 0, angle, centre);
            }
        }
    }
    // Drawn even while the lines are hidden, since a click on the label is what brings them back.
    drawResultForPoint(dc, image, resultMode, formatter, getLabelAnchor(image), handles, false, kPlainResult);
}

// Three drags: centre line, heart pair, thorax pair.

void AntCRatio1::saveIni(IniFile& ini, const std::string& section) const {
    AntCRatio::saveIni(ini, section);
    // The later variants write over the first one's number, so the file ends with their own.
    ini.setInt(section, kTypeKey, 1);
    if (getCRatioType() != 1) {
        ini.setInt(section, kTypeKey, getCRatioType());
    }
}

// A later variant writes the element twice, its own number last: 1 and then 3 for AntCRatio3.
void AntCRatio1::writeXml(ZubStream& stream) const {
    AntCRatio::writeXml(stream);
    writeTypeXml(stream, 1);
    if (getCRatioType() != 1) {
        writeTypeXml(stream, getCRatioType());
    }
}

// The step doubles as the part index: 0 is the centre line, 1 the heart pair, 2 the thorax pair.
// Other steps must not reach segmentRef.
void AntCRatio1::beginCreate(ImageInfo* image, gfx::Point point, int extra, int step) {
    AntObject::beginCreate(image, point, extra, step);
    if (step >= 0 && step <= int(kSecondPairPart)) {
        segmentRef(step) = LineSegment(point, point);
    }
}

void AntCRatio1::dragCreate(ImageInfo*, gfx::Point point, int step) {
    if (step >= 0 && step <= int(kSecondPairPart)) {
        LineSegment& s = segmentRef(step);
        const gfx::Point end = shiftHeld() ? constrainPointRotated(s.firstEnd(), point, false) : point;
        s.x2 = end.x, s.y2 = end.y;
    }
    clearResultText();
}

// Steps 0 and 1 ask for another drag. The pairs are centred only after the last one, when all
// three segments exist.
int AntCRatio1::endCreateStep(ImageInfo* image, gfx::Point point, int step) {
    dragCreate(image, point, step);
    if (step >= 0 && step <= int(kSecondPairPart) && isTooShort(segmentRef(step))) {
        return 0;
    }
    if (step == 0 || step == 1) {
        return 1;
    }
    centreOnCentreLine();
    return 2;
}

void AntCRatio1::draw(bool antiAlias, gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter, int,
                      bool handles, int resultMode, int step) {
    // The centre line is drawn, the heart joins at step 1 and the thorax at step 2; there is no
    // label at step 0 and no leader.
    drawAcross(antiAlias, dc, image, formatter, handles, resultMode, step, {true, 1, 2, false, false});
}

// Shared by the variants whose lines cross the whole image; the style says what appears at which
// step.
void AntCRatio1::drawAcross(bool antiAlias, gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
                            bool handles, int resultMode, int step, const AcrossStyle& style) {
    if (!dc) {
        return;
    }
    std::vector<gfx::Point> handleList;
    int angle = 0;
    gfx::Point centre;
    const LineSegment centreLine = getSegment(int(kCentrePart));
    const int width = getLineWidth(image);
    // Takes a copy, so the caller's segment keeps its length for handles and guide line. Without
    // an image the line is not extended.
    const auto across = [&](LineSegment view) {
        if (image) {
            view.extendToRect(image->getDisplayRect());
        }
        return view;
    };
    // A negative step stands for no creation in progress, and then everything is drawn.
    const auto reached = [&](int fromStep) { return step < 0 || step >= fromStep; };
    // The markers are built from the centre line, so without a valid one no pair can be drawn.
    if (m_shown && centreLine.isValid()) {
        const LineSegment viewCentre = toView(centreLine, image, angle, centre);
        // Handles sit on the stored ends, not where the extended line meets the image border. They
        // are collected even if the centre line itself is not drawn.
        handleList.push_back(viewCentre.firstEnd());
        handleList.push_back(viewCentre.secondEnd());
        if (style.centreDrawn) {
            drawLine(antiAlias, dc, across(viewCentre), false, m_color, width, m_drawType, getContrastColor(),
                     0, angle, centre);
        }
        const PairColors colors = getPairColors();
        const struct {
            unsigned part;
            int fromStep;
            gfx::ColorRef color, contrast;
        } pairs[] = {{kFirstPairPart, style.heartFromStep, colors.first, colors.firstContrast},
                     {kSecondPairPart, style.thoraxFromStep, colors.second, colors.secondContrast}};
        for (const auto& pair : pairs) {
            const LineSegment points = getSegment(int(pair.part));
            if (!reached(pair.fromStep) || !points.isValid()) {
                continue;
            }
            int pointAngle = 0;
            gfx::Point pointCentre;
            const LineSegment viewPoints = toView(points, image, pointAngle, pointCentre);
            handleList.push_back(viewPoints.firstEnd());
            handleList.push_back(viewPoints.secondEnd());
            const LineSegment left = toView(markerAt(points.firstEnd()), image, pointAngle, pointCentre);
            const LineSegment right = toView(markerAt(points.secondEnd()), image, pointAngle, pointCentre);
            for (const LineSegment& line : {left, right}) {
                drawLine(antiAlias, dc, across(line), false, pair.color, width, m_drawType, pair.contrast, 0,
                         angle, centre);
            }
            // The guide line joins the two markers at right angles, showing the distance that
            // counts as the width.
            drawGuideLine(dc, image, left.perpendicularBetween(right), pair.color, width, angle, centre);
        }
    }
    // Drawn after all lines, so that no line covers a handle.
    if (m_shown && handles) {
        drawHandles(dc, handleList, angle, centre);
    }
    if (style.labelAtStep0 || step != 0) {
        drawResultForPoint(dc, image, resultMode, formatter, getLabelAnchor(image), handles, style.leader,
                           kPlainResult);
    }
}

// Two drags about the automatic centre line.

void AntCRatio2::beginCreate(ImageInfo* image, gfx::Point point, int, int step) {
    beginPairStep(image, point, step);
}

void AntCRatio2::dragCreate(ImageInfo* image, gfx::Point point, int step) {
    // Calls AntAxisWidths directly, because AntCRatio1 would take step 0 for the centre line,
    // while here step 0 is the heart pair.
    AntAxisWidths::dragCreate(image, point, step);
}

int AntCRatio2::endCreateStep(ImageInfo* image, gfx::Point point, int step) {
    return endPairStep(image, point, step);
}

void AntCRatio2::draw(bool antiAlias, gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter, int,
                      bool handles, int resultMode, int step) {
    if (!dc) {
        return;
    }
    // The handles use the angle and centre that drawTickPairs returns, so they match the ticks.
    if (m_shown) {
        const TickPairs drawn = drawTickPairs(antiAlias, dc, image, handles, step, getPairColors());
        if (handles) {
            drawHandles(dc, drawn.handles, drawn.angle, drawn.centre);
        }
    }
    drawResultForPoint(dc, image, resultMode, formatter, getLabelAnchor(image), handles, false, kPlainResult);
}

// Created as the ticked ratio, drawn across the image.

void AntCRatio3::draw(bool antiAlias, gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter, int,
                      bool handles, int resultMode, int step) {
    // With no drag for the centre line, the heart appears at step 0 and the thorax at step 1, one
    // step earlier than in AntCRatio1, and the label is there from step 0.
    drawAcross(antiAlias, dc, image, formatter, handles, resultMode, step, {false, 0, 1, true, true});
}
