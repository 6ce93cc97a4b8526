#pragma once

#include <memory>
#include <string>

#include "annot/AntThreePoints.h"
#include "annot/Cloneable.h"

class MeasureAngle;

/// The angle at a vertex: a first point, the vertex and a last point, clicked in that order;
/// 0 to 180 degrees between the two legs, drawn as an open polyline with an arc at the vertex.
class AntAngle3p : public Cloneable<AntAngle3p, AntThreePoints> {
public:
    /// The parts in handle codes: the first point, the vertex, the last point.
    static constexpr unsigned kFirstPart = 0;
    static constexpr unsigned kVertexPart = 1;
    static constexpr unsigned kLastPart = 2;

    AntAngle3p();
    ~AntAngle3p() override;

    /// Moves by image pixels, then turns about the moved vertex.
    bool transform(double angle, double dx, double dy) override;
    std::string getTypeName() const override { return "angle_3point"; }
    void beginCreate(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    void dragCreate(ImageInfo* image, platform::gfx::Point point, int step) override;
    /// 0 when the vertex falls on the first point, or the last point on either (in image pixels).
    int endCreateStep(ImageInfo* image, platform::gfx::Point point, int step) override;
    void drag(ImageInfo* image, platform::gfx::Point point) override;
    bool endDrag(ImageInfo* image, platform::gfx::Point point) override;
    /// The points as kind 6 with their part, a leg's body as 1.
    int hitTest(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    void draw(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
              int drawValue, bool handles, int resultMode, int step) override;
    void clearResultText() override;
    MeasureResult* getMeasureResult(ImageInfo* image, int mode) override;
    /// One open polyline through the three points.
    void writeGraphic(SFElementSet& set) const override;

    virtual void copy(const AntAngle3p& source, double factor, double dx, double dy);
    /// All three points, mapped to the image's zoom and mirror, inside the rectangle.
    virtual bool isInRect(ImageInfo* image, const platform::gfx::Rect& rect) const;

    /// Part 0, 1 or 2 with the drag under way applied.
    platform::gfx::Point getPoint(int part) const;
    /// Places the three points (stored units) at the given zoom.
    void setPoints(platform::gfx::Point first, platform::gfx::Point vertex, platform::gfx::Point last,
                   double zoom);

protected:
    platform::gfx::Point pointInEffect(int index) const override { return getPoint(index); }
    /// The centre on the vertex.
    void recentre() override;

private:
    platform::gfx::Point& pointRef(int part);

    std::unique_ptr<MeasureAngle> m_result;
};
