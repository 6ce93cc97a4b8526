#pragma once

#include <memory>
#include <string>

#include "annot/Cloneable.h"
#include "annotclin/AntLineFigure.h"

class MeasureFTA;

/// The femorotibial angle of a leg: four lines across the bone shafts, lines 1 and 2 across
/// the femur and 3 and 4 across the tibia. Each bone's axis runs through the midpoints of its
/// two lines, across the whole image; the angle is read where the axes meet, between the
/// femoral axis towards the image top and the tibial axis towards its bottom, on the side the
/// ISLEFT flag chooses.
class AntFTA : public Cloneable<AntFTA, AntLineFigure> {
public:
    /// The indices of the axes in getSegment.
    static constexpr int kFemoralAxis = 4;
    static constexpr int kTibialAxis = 5;

    AntFTA();
    ~AntFTA() override;

    std::string getTypeName() const override { return "fta"; }
    void saveIni(IniFile& ini, const std::string& section) const override;
    /// A missing ISLEFT means a left leg.
    bool loadIni(IniFile& ini, const std::string& section) override;
    void writeXml(ZubStream& stream) const override;
    void beginCreate(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    void dragCreate(ImageInfo* image, platform::gfx::Point point, int step) override;
    int endCreateStep(ImageInfo* image, platform::gfx::Point point, int step) override;
    bool endDrag(ImageInfo* image, platform::gfx::Point point) override;
    /// A click on the label reads the angle on the other side.
    bool hitResultText(ImageInfo* image, platform::gfx::Point point) override;
    /// The lines mirrored; a left leg becomes a right leg.
    void mirror(int width) override;
    int hitTest(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    void draw(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
              int drawValue, bool handles, int resultMode, int step) override;
    void clearResultText() override;
    MeasureResult* getMeasureResult(ImageInfo* image, int mode) override;

    virtual void copy(const AntFTA& source, double factor, double dx, double dy);

    /// Lines 0 to 3 with the drag under way applied; 4 the femoral and 5 the tibial axis across
    /// the image (zero until creation has made them, or without an image); zero beyond.
    LineSegment getSegment(int index, ImageInfo* image) const;
    /// The line A·x + B·y + C = 0 through the midpoints of the two lines; false when either has
    /// no length or the midpoints coincide.
    static bool midpointLine(const LineSegment& a, const LineSegment& b, double& A, double& B, double& C);
    /// The line through the midpoints of a and b across the rectangle, from its first crossing to
    /// its second in the order top, left, right, bottom; zero unless exactly two sides count.
    static LineSegment clipLineToRect(const LineSegment& a, const LineSegment& b,
                                      const platform::gfx::Rect& rect);
    /// The angle in degrees (−180 to 180, or 360 minus it for a left leg) with the meeting point X,
    /// the femoral axis's upper end P and the tibial axis's lower end Q in stored units; false
    /// for parallel axes, a degenerate pair or a meeting point outside the image.
    bool computeAngle(ImageInfo* image, double& angle, platform::gfx::Point& x, platform::gfx::Point& p,
                      platform::gfx::Point& q) const;

    void setLines(const LineSegment (&lines)[4], double zoom);
    bool isLeft() const { return m_isLeft; }
    void setLeft(bool left) { m_isLeft = left; }
    int getProgress() const { return m_progress; }

private:
    int m_progress = -1;
    std::unique_ptr<MeasureFTA> m_result;
    bool m_isLeft = true;
};
