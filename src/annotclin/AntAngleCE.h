#pragma once

#include <memory>
#include <string>

#include "annot/AntPt2Line.h"
#include "annot/Cloneable.h"

class MeasureAngle;

/// The hip's centre-edge angle: a baseline between the two femoral head centres, then the
/// lateral edge of the acetabular roof. The baseline's end nearer the edge is the centre E;
/// the angle lies between the perpendicular to the baseline at E and the line from E to the
/// edge, 0 to 90 degrees. Stored and edited as the point-to-line figure.
class AntAngleCE : public Cloneable<AntAngleCE, AntPt2Line> {
public:
    AntAngleCE();
    ~AntAngleCE() override;

    std::string getTypeName() const override { return "angle_CE"; }
    /// Step 0 drags the baseline (Shift holds it to an axis), step 1 places the edge point.
    void beginCreate(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    void dragCreate(ImageInfo* image, platform::gfx::Point point, int step) override;
    /// 0 when the baseline's ends coincide.
    int endCreateStep(ImageInfo* image, platform::gfx::Point point, int step) override;
    bool endDrag(ImageInfo* image, platform::gfx::Point point) override;
    void mirror(int width) override;
    /// The baseline 4, 5 or 1; the edge point 6.
    int hitTest(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    void draw(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
              int drawValue, bool handles, int resultMode, int step) override;
    void clearResultText() override;
    MeasureResult* getMeasureResult(ImageInfo* image, int mode) override;

    /// The baseline's end nearer the edge point (the first on a tie) and the other end.
    void getEnds(platform::gfx::Point& nearEnd, platform::gfx::Point& farEnd) const;

private:
    /// OBJ_CENTER halfway between the baseline's midpoint and the edge point.
    void centreHalfway();

    std::unique_ptr<MeasureAngle> m_angle;
};
