#pragma once

#include <memory>

#include "annot/AntSegmentPair.h"
#include "annot/Cloneable.h"

class MeasureDistance;
class MeasureRatio;

/// Two lines, the second parallel to the first: drawn in one drag each, the second starting
/// at its first end and reaching as far as the mouse's projection along the first. Dragging an
/// end of either keeps them parallel; with Ctrl the end moves freely and the other line takes
/// the same vector.
class AntParallel : public Cloneable<AntParallel, AntSegmentPair> {
public:
    AntParallel();
    ~AntParallel() override;

    std::string getTypeName() const override { return "parallel"; }
    void beginCreate(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    void dragCreate(ImageInfo* image, platform::gfx::Point point, int step) override;
    int endCreateStep(ImageInfo* image, platform::gfx::Point point, int step) override;
    void drag(ImageInfo* image, platform::gfx::Point point) override;
    void draw(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
              int drawValue, bool handles, int resultMode, int step) override;

    LineSegment getSegment(int index) const override;
    /// Line i in effect.
    LineSegment getLine(int index, ImageInfo*) const { return getSegment(index); }

    /// The segment from the fixed point parallel to the reference line, at least 15 units long,
    /// reaching as far as the mouse point's projection along the reference, towards the mouse.
    /// A mouse point on the reference line is first moved off it. A reference without length
    /// gives the fixed point alone.
    static LineSegment constructParallel(const LineSegment& reference, platform::gfx::Point fixed,
                                         platform::gfx::Point mouse);

protected:
    bool clearsOnEndDrag(int kind) const override;
    /// The second line built while it is dragged out: from its first end parallel to the first.
    void placeSecondLine(platform::gfx::Point point, int step);
    /// The path between the lines the label hangs on, in view units; none for a pair that
    /// measures nothing.
    virtual LineSegment connector(const LineSegment& first, const LineSegment& second) const;
    virtual bool isMeasuring() const { return false; }
};

/// A parallel pair that shows the distance between its lines.
class AntParallelDistance : public Cloneable<AntParallelDistance, AntParallel> {
public:
    AntParallelDistance();
    ~AntParallelDistance() override;

    std::string getTypeName() const override { return "parallelDistance"; }
    /// The construction without clearing the shown distance.
    void dragCreate(ImageInfo* image, platform::gfx::Point point, int step) override;
    /// A body drag clears the result; an end drag keeps the lines parallel and the text.
    void drag(ImageInfo* image, platform::gfx::Point point) override;
    void clearResultText() override;
    MeasureResult* getMeasureResult(ImageInfo* image, int mode) override;

protected:
    /// From near the first line's middle perpendicular onto the second.
    LineSegment connector(const LineSegment& first, const LineSegment& second) const override;
    bool isMeasuring() const override { return true; }

private:
    std::unique_ptr<MeasureDistance> m_result;
};

/// A parallel pair that shows the first line's length in percent of the second's.
class AntParallelRatio : public Cloneable<AntParallelRatio, AntParallel> {
public:
    AntParallelRatio();
    ~AntParallelRatio() override;

    std::string getTypeName() const override { return "parallelRatio"; }
    void clearResultText() override;
    MeasureResult* getMeasureResult(ImageInfo* image, int mode) override;

protected:
    /// Between the two lines' middles.
    LineSegment connector(const LineSegment& first, const LineSegment& second) const override;
    bool isMeasuring() const override { return true; }

private:
    std::unique_ptr<MeasureRatio> m_result;
};

/// Two lines, the second perpendicular to the first, starting where its drag starts. Dragging
/// an end keeps the right angle; with Ctrl the end moves freely and the other line turns with
/// the dragged one about its fixed end.
class AntVertical : public Cloneable<AntVertical, AntSegmentPair> {
public:
    std::string getTypeName() const override { return "vertical"; }
    void beginCreate(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    void dragCreate(ImageInfo* image, platform::gfx::Point point, int step) override;
    int endCreateStep(ImageInfo* image, platform::gfx::Point point, int step) override;
    void draw(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
              int drawValue, bool handles, int resultMode, int step) override;

    LineSegment getSegment(int index) const override;
    LineSegment getLine(int index) const { return getSegment(index); }

    /// The foot of the point on the line through start perpendicular to the reference, taken
    /// from the reference's own direction, so that a start on the reference still has one; the
    /// start itself for a reference without length.
    static platform::gfx::Point perpendicularFoot(const LineSegment& reference, platform::gfx::Point start,
                                                  platform::gfx::Point point);

protected:
    bool clearsOnEndDrag(int) const override { return false; }
};
