#pragma once

#include <memory>

#include "annot/AntSegmentPair.h"
#include "annot/Cloneable.h"

class MeasureProduct;
class MeasureRatio;

/// Two independent segments drawn one after the other; the result is the first length as a
/// percentage of the second.
class AntRatio : public Cloneable<AntRatio, AntSegmentPair> {
public:
    AntRatio();
    ~AntRatio() override;

    std::string getTypeName() const override { return "ratio"; }
    /// Step 0 places the first segment, step 1 the second.
    void beginCreate(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    void dragCreate(ImageInfo* image, platform::gfx::Point point, int step) override;
    /// 0 for a segment that collapses to one pixel, 1 after the first, 2 after the second.
    int endCreateStep(ImageInfo* image, platform::gfx::Point point, int step) override;
    void draw(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
              int drawValue, bool handles, int resultMode, int step) override;
    void clearResultText() override;
    MeasureResult* getMeasureResult(ImageInfo* image, int mode) override;

    /// Segment i with the drag of its end or body applied when it is the picked one.
    LineSegment getSegment(int index) const override;

protected:
    /// The midpoint between the two segments' midpoints.
    platform::gfx::Point pairCenter() const override;

private:
    std::unique_ptr<MeasureRatio> m_result;
};

/// A cross of two diameters, the second perpendicular to the first through its midpoint when
/// drawn; the result is the longer and the shorter length and their product. Dragging an end
/// of one diameter swings the other with it about the dragged one's fixed end.
class AntAxis : public Cloneable<AntAxis, AntSegmentPair> {
public:
    AntAxis();
    ~AntAxis() override;

    std::string getTypeName() const override { return "axis"; }
    void beginCreate(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    void dragCreate(ImageInfo* image, platform::gfx::Point point, int step) override;
    /// 0 for a first axis shorter than 3 image pixels, else 2.
    int endCreateStep(ImageInfo* image, platform::gfx::Point point, int step) override;
    void draw(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
              int drawValue, bool handles, int resultMode, int step) override;
    void clearResultText() override;
    MeasureResult* getMeasureResult(ImageInfo* image, int mode) override;

    /// Axis i with the drag applied: a body drag moves the picked axis alone, an end drag moves
    /// that end and turns the partner with it.
    LineSegment getSegment(int index) const override;

protected:
    bool secondHittable(int step) const override;

private:
    std::unique_ptr<MeasureProduct> m_result;
};
