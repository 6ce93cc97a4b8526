#pragma once

#include <memory>
#include <string>

#include "annot/Cloneable.h"
#include "annotclin/AntEchoPoly.h"

class MeasureDistance;

/// The mitral inflow on a pulsed Doppler trace, from five clicked points: the start on the
/// zero-velocity baseline, the E peak, a point on the E wave's deceleration slope, the A peak
/// and the end. It measures the E and A velocities, E/A, the deceleration time and the
/// pressure half-time with the calibration of the Doppler region under the first point.
class AntE_A : public Cloneable<AntE_A, AntEchoPoly> {
public:
    AntE_A();
    ~AntE_A() override;

    std::string getTypeName() const override { return "e_a"; }
    /// Each click appends a point (the object rebased to the zoom first).
    void beginCreate(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    /// The point of the step follows the mouse.
    void dragCreate(ImageInfo* image, platform::gfx::Point point, int step) override;
    /// 1 for more points, 2 from the fifth on, 0 (discard) when two consecutive points meet.
    int endCreateStep(ImageInfo* image, platform::gfx::Point point, int step) override;
    bool finishCreate(platform::gfx::Point point) override;
    /// 6 with the vertex index near a point, 1 with the index of the segment's second point on
    /// a segment, else the base hit test (the label).
    int hitTest(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    void draw(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
              int drawValue, bool handles, int resultMode, int step) override;
    void clearResultText() override;
    MeasureResult* getMeasureResult(ImageInfo* image, int mode) override;

private:
    std::unique_ptr<MeasureDistance> m_result;
};

/// Registers the E/A measurement with the type factory.
void registerEchoEAAnnotations();
