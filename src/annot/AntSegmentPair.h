#pragma once

#include <string>

#include "annot/AntObject.h"
#include "core/geometry/LineSegment.h"

/// What the annotations of exactly two segments share (ratios, cross axes, parallel and
/// perpendicular pairs): the stored form "START1", "END1", "START2", "END2", the copy, the
/// presentation-state export, mirror, turn, zoom rebase, the drag bookkeeping and the hit test
/// of both segments, the second carrying part 1 in its code.
///
/// Each kind says how a drag changes its segments (getSegment), where its centre lies
/// and how it is created, drawn and measured.
class AntSegmentPair : public AntObject {
public:
    void saveIni(IniFile& ini, const std::string& section) const override;
    /// The base keys, then the four points (default 0,0); the centre comes from the base keys.
    bool loadIni(IniFile& ini, const std::string& section) override;
    void writeXml(ZubStream& stream) const override;
    /// One POLYLINE item per stored segment, first then second.
    void writeGraphic(SFElementSet& set) const override;
    bool transform(double angle, double dx, double dy) override;
    void mirror(int width) override;
    void onZoomChanged(ImageInfo* image) override;
    /// Both segments to the display rate; for an end drag the drag start becomes the picked
    /// segment's fixed end, the reference of the Shift constraint.
    bool beginDrag(ImageInfo* image, platform::gfx::Point point, int handleCode) override;
    /// The base drag; an end drag changes the result.
    void drag(ImageInfo* image, platform::gfx::Point point) override;
    bool endDrag(ImageInfo* image, platform::gfx::Point point) override;
    /// First segment 4, 5 or 1; then the second with part 1 when the creation step lets it.
    int hitTest(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    /// All four ends in effect inside the area.
    bool isInside(const platform::gfx::Rect& area) const override;

    /// The segments and base fields of the source; (dx, dy) in image pixels moves both.
    virtual void copy(const AntSegmentPair& source, double factor, double dx, double dy);

    /// Segment i (0 or 1) with the drag in progress applied.
    virtual LineSegment getSegment(int index) const = 0;
    const LineSegment& getStoredSegment(int index) const { return m_segments[index == 0 ? 0 : 1]; }
    /// Places both segments (stored units) at the given zoom, as a caller building one directly.
    void setSegments(const LineSegment& first, const LineSegment& second, double zoom);

protected:
    /// The centre the kind keeps: the mean of the four ends unless it says otherwise.
    virtual platform::gfx::Point pairCenter() const;
    /// Whether a committed drag of this kind changes the result.
    virtual bool clearsOnEndDrag(int kind) const;
    /// Whether the second segment is hit-tested at this creation step (−1 for a finished object).
    virtual bool secondHittable(int step) const;
    void updateCenter() { setCenter(pairCenter()); }
    /// The stored segment i with the drag of an end or the body applied when i is the picked part.
    LineSegment movedSegment(int index) const;
    /// Segment index of a creation step, or −1 for a step outside the two.
    static int stepSegment(int step) { return step == 0 || step == 1 ? step : -1; }
    /// The segment is shorter than one image pixel after division by the rate.
    bool collapses(const LineSegment& segment) const;
    /// The creation of a pair drawn in two drags: segment `step` collapses onto the point.
    void beginPairCreate(ImageInfo* image, platform::gfx::Point point, int extra, int step);
    /// The end of a creation drag of such a pair: the centre from the first segment and this
    /// step's; 0 when this step's segment collapses, 1 after the first, 2 (result cleared)
    /// after the second.
    int endPairCreate(int step);
    /// Draws one segment in effect as a solid line with the object's style.
    LineSegment drawSegment(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, int index, bool handles,
                            int& angle, platform::gfx::Point& centre);

    LineSegment m_segments[2];
};
