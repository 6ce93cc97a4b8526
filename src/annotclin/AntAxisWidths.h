#pragma once

#include <memory>
#include <vector>

#include "annot/AntObject.h"
#include "core/geometry/LineSegment.h"
#include "platform/gfx/Color.h"

/// What the annotations of two widths measured across a centre line share (the
/// cardiothoracic ratio and the Evans index): the centre line with a first and a second pair
/// of points, addressed as parts 0, 1 and 2; the drag of one part shown live; the marker lines
/// (the centre line moved onto a point) that the stored forms keep in place of bare points;
/// move, turn, mirror, copy, the hit test of the points, the creation drag of the pairs and the
/// drawing of a pair as two ticks and their connector.
class AntAxisWidths : public AntObject {
public:
    /// The part indices in handle codes.
    static constexpr unsigned kCentrePart = 0;
    static constexpr unsigned kFirstPairPart = 1;
    static constexpr unsigned kSecondPairPart = 2;

    /// The colours of the two pairs and their contrast colours.
    struct PairColors {
        platform::gfx::ColorRef first, firstContrast, second, secondContrast;
    };

    AntAxisWidths();
    ~AntAxisWidths() override;

    bool transform(double angle, double dx, double dy) override;
    /// The pair of the step takes the mouse as its second point: step 0 the first pair, step 1
    /// the second. Every call changes the result.
    void dragCreate(ImageInfo* image, platform::gfx::Point point, int step) override;
    bool beginDrag(ImageInfo* image, platform::gfx::Point point, int handleCode) override;
    void drag(ImageInfo* image, platform::gfx::Point point) override;
    bool endDrag(ImageInfo* image, platform::gfx::Point point) override;
    void mirror(int width) override;
    /// With the lines shown: the centre line 4, 5 or 1, then (when the step has made them) the
    /// points of the first pair (part 1) and of the second pair (part 2) within 10, as kinds 4
    /// and 5; otherwise the base test.
    int hitTest(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    void clearResultText() override;
    /// The centre line and the marker lines at the four points, as line items.
    void writeGraphic(SFElementSet& set) const override;

    virtual void copy(const AntAxisWidths& source, double factor, double dx, double dy);

    /// Part 0, 1 or 2 with the drag under way applied when it is the dragged part.
    LineSegment getSegment(int part) const;
    /// The centre line in effect moved so that its midpoint lies on the point.
    LineSegment markerAt(platform::gfx::Point point) const;
    /// The four points in file order: first pair's first and second, second pair's first and
    /// second.
    std::vector<platform::gfx::Point> getPoints() const;
    /// The line through the middle of the image, upright on screen whatever the image's turn
    /// and mirror, in stored units.
    LineSegment getDefaultCenterLine(ImageInfo* image) const;
    /// Places the three segments (stored units) at the given zoom, as a caller building one
    /// directly; the centre follows the centre line.
    void setGeometry(const LineSegment& centre, const LineSegment& first, const LineSegment& second,
                     double zoom);
    bool isShown() const { return m_shown; }

protected:
    /// The measurement result of the kind, made by the kind; null before its first measure.
    virtual MeasureResult* currentResult() const = 0;
    LineSegment& segmentRef(int part);
    /// OBJ_CENTER at the centre line's midpoint.
    void centreOnCentreLine();
    /// The centre line's keys, then the two marker keys of each point, in getPoints order.
    void saveMarkers(IniFile& ini, const std::string& section, const char* const (&keys)[4][2]) const;
    /// The centre line, and each point from the midpoint of its two marker keys (default 0,0).
    void loadMarkers(IniFile& ini, const std::string& section, const char* const (&keys)[4][2]);
    /// The centre line as "center", then each marker as a group of the name with "start" and "end".
    void writeXmlMarkers(ZubStream& stream, const char* const (&names)[4]) const;
    /// A segment mapped to the view (the drawing angle and centre come with it).
    LineSegment toView(const LineSegment& segment, ImageInfo* image, int& angle,
                       platform::gfx::Point& centre) const;
    /// A pair as two ticks of 40 stored units along the view centre line, centred on its points,
    /// joined by their connector with guide lines to the points; the points join the handles.
    void drawTickPair(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, const LineSegment& viewCentre,
                      const LineSegment& pair, platform::gfx::ColorRef color,
                      platform::gfx::ColorRef contrast, std::vector<platform::gfx::Point>& handles);
    /// The view centre line's ends moved 6 pixels inwards join the handles; with the handles
    /// flag it is drawn dotted across the display rectangle.
    void drawDottedCentre(platform::gfx::Dc* dc, ImageInfo* image, const LineSegment& viewCentre,
                          bool handles, std::vector<platform::gfx::Point>& handleList);
    /// The segment is 2 pixels long or shorter (creation steps discard it).
    static bool isTooShort(const LineSegment& segment);

    // The creation in two drags about an automatic centre line.
    /// Step 0 puts the centre line upright through the image and starts the first pair; step 1
    /// starts the second pair.
    void beginPairStep(ImageInfo* image, platform::gfx::Point point, int step);
    /// The pair of the step follows the mouse; 0 for a pair of 2 pixels or less, 1 after the
    /// first pair, 2 (centred on the centre line) after the second.
    int endPairStep(ImageInfo* image, platform::gfx::Point point, int step);

    /// What drawTickPairs drew: the handle points, the drawing angle and centre of the centre
    /// line, and whether the second pair was drawn.
    struct TickPairs {
        std::vector<platform::gfx::Point> handles;
        int angle = 0;
        platform::gfx::Point centre{};
        bool secondDrawn = false;
    };
    /// The dotted centre line in effect and the pairs in effect as ticks, the second from
    /// creation step 1 on; nothing without a centre line.
    TickPairs drawTickPairs(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, bool handles, int step,
                            const PairColors& colors);

    LineSegment m_centre;
    LineSegment m_first;
    LineSegment m_second;
    /// Whether the construction lines are shown (DRAWLINE for the ratio).
    bool m_shown = true;
};
