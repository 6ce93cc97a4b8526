#pragma once

#include <memory>

#include "annot/AntThreePoints.h"
#include "annot/Cloneable.h"

class MeasureDistance;

/// The distance from a point to a line: a reference segment, then a free point; drawn with the
/// perpendicular from the point to the segment's infinite line, a dotted extension when the
/// foot lies beyond an end, and a cross at the point. The segment's ends are points 0 and 1,
/// the free point is point 2.
class AntPt2Line : public Cloneable<AntPt2Line, AntThreePoints> {
public:
    AntPt2Line();
    ~AntPt2Line() override;

    bool transform(double angle, double dx, double dy) override;
    std::string getTypeName() const override { return "pt2line"; }
    /// Step 0 draws the segment, step 1 places the point.
    void beginCreate(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    void dragCreate(ImageInfo* image, platform::gfx::Point point, int step) override;
    /// Step 0: 0 when the segment's ends meet in image pixels, else 1; step 1: 2.
    int endCreateStep(ImageInfo* image, platform::gfx::Point point, int step) override;
    void drag(ImageInfo* image, platform::gfx::Point point) override;
    bool endDrag(ImageInfo* image, platform::gfx::Point point) override;
    /// The segment 4, 5 or 1 (it alone moves); then the point 6 and the perpendicular
    /// 1 + (1 << 16) (both move).
    int hitTest(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    void draw(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
              int drawValue, bool handles, int resultMode, int step) override;
    void clearResultText() override;
    /// The distance from the point to the infinite line, whether or not the foot lies between
    /// the ends.
    MeasureResult* getMeasureResult(ImageInfo* image, int mode) override;
    void writeGraphic(SFElementSet& set) const override;

    virtual void copy(const AntPt2Line& source, double factor, double dx, double dy);

    LineSegment getLineInEffect() const;
    platform::gfx::Point getPoint() const;
    /// Places the segment and the point (stored units) at the given zoom.
    void setGeometry(const LineSegment& line, platform::gfx::Point point, double zoom);

protected:
    platform::gfx::Point pointInEffect(int index) const override;
    /// The centre at the mean of the three points.
    void recentre() override;

private:
    LineSegment storedLine() const { return LineSegment(m_points[0], m_points[1]); }
    void setStoredLine(const LineSegment& line);

    std::unique_ptr<MeasureDistance> m_result;
};
