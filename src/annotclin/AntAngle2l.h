#pragma once

#include <memory>
#include <string>
#include <vector>

#include "annot/AntSegmentPair.h"
#include "annot/Cloneable.h"

class MeasureAngle;

/// The angle between two lines drawn one after the other: the acute angle, or 180 minus it
/// with the obtuse flag, which a click on the label switches. Shown with an arc where the lines
/// meet and dotted guide lines that carry each line to that point and on beyond it.
class AntAngle2l : public Cloneable<AntAngle2l, AntSegmentPair> {
public:
    /// The arc's radius in stored units; guide lines reach twice as far beyond the meeting point.
    static constexpr int kArcRadius = 30;

    AntAngle2l();
    ~AntAngle2l() override;

    std::string getTypeName() const override { return "angle_2line"; }
    /// The two lines and OBTUSE.
    void saveIni(IniFile& ini, const std::string& section) const override;
    /// A missing OBTUSE takes the global default of the obtuse flags.
    bool loadIni(IniFile& ini, const std::string& section) override;
    void writeXml(ZubStream& stream) const override;
    /// Step 0 the first line, step 1 the second, each from the press to the mouse (Shift holds
    /// it to an axis).
    void beginCreate(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    void dragCreate(ImageInfo* image, platform::gfx::Point point, int step) override;
    /// 0 when the step's line has no length in image pixels (the object is discarded).
    int endCreateStep(ImageInfo* image, platform::gfx::Point point, int step) override;
    /// A click inside the label switches between the acute and the obtuse angle.
    bool hitResultText(ImageInfo* image, platform::gfx::Point point) override;
    void draw(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
              int drawValue, bool handles, int resultMode, int step) override;
    void clearResultText() override;
    MeasureResult* getMeasureResult(ImageInfo* image, int mode) override;
    void copy(const AntSegmentPair& source, double factor, double dx, double dy) override;
    LineSegment getSegment(int index) const override { return movedSegment(index); }

    /// Where the two lines meet (Cobb: their perpendiculars); false for parallel lines or a
    /// meeting point outside the bounds.
    virtual bool getIntersection(platform::gfx::Point& out, const LineSegment& first,
                                 const LineSegment& second, const platform::gfx::Rect& bounds) const;
    /// The two arms of the arc at the meeting point.
    virtual void getArms(platform::gfx::Point meeting, const LineSegment& first, const LineSegment& second,
                         int radius, LineSegment& firstArm, LineSegment& secondArm) const;
    /// Appends the guide pieces of one line; false when none was needed.
    virtual bool addGuideLines(platform::gfx::Point meeting, const LineSegment& line, int radius);
    virtual void clearGuideLines();
    const std::vector<LineSegment>& getGuideLines() const { return m_guides; }

    bool isObtuse() const { return m_obtuse; }
    void setObtuse(bool obtuse) { m_obtuse = obtuse; }

    /// The guide pieces that carry a line to the meeting point and 2 × radius beyond it: from
    /// the nearer end when the point lies off the line, or past whichever end falls short of
    /// that reach when it lies on it. False when the first piece was not needed.
    static bool appendLineGuides(std::vector<LineSegment>& guides, platform::gfx::Point meeting,
                                 const LineSegment& line, int radius);
    /// The arc of radius kArcRadius at the meeting point between two arms: over the acute angle
    /// of their lines with the acute flag, else over the obtuse one; turned with a mirrored
    /// image. In the owner's colour, draw type and contrast colour.
    static void drawAngleArc(const AntObject& owner, bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image,
                             int lineWidth, const LineSegment& a, const LineSegment& b,
                             platform::gfx::Point meeting, bool acute);
    /// Guide pieces in stored units mapped to the view and drawn as guide lines.
    static void drawGuides(const AntObject& owner, platform::gfx::Dc* dc, ImageInfo* image,
                           const std::vector<LineSegment>& guides, int lineWidth);
    /// Whether an arc of the angle at the radius is at least one unit long.
    static bool isArcVisible(double degrees, double radius = kArcRadius);

protected:
    bool m_obtuse = false;
    /// Rebuilt at every draw that finds the meeting point; its storage is kept between draws.
    std::vector<LineSegment> m_guides;

private:
    std::unique_ptr<MeasureAngle> m_result;
};

/// The Cobb angle: measured as the two-line angle between lines along two vertebral end
/// plates, shown as the perpendiculars erected at their midpoints, meeting at a point.
class AntAngleCobb : public Cloneable<AntAngleCobb, AntAngle2l> {
public:
    /// As the two-line angle, then COBB.
    void saveIni(IniFile& ini, const std::string& section) const override;
    void writeXml(ZubStream& stream) const override;
    bool getIntersection(platform::gfx::Point& out, const LineSegment& first, const LineSegment& second,
                         const platform::gfx::Rect& bounds) const override;
    /// Arm i runs from the midpoint of line i to the meeting point.
    void getArms(platform::gfx::Point meeting, const LineSegment& first, const LineSegment& second,
                 int radius, LineSegment& firstArm, LineSegment& secondArm) const override;
    /// The perpendicular's piece from the line's midpoint to 2 × radius beyond the meeting point.
    bool addGuideLines(platform::gfx::Point meeting, const LineSegment& line, int radius) override;
};
