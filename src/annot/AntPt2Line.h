#pragma once

#include <memory>

#include "annot/AntObject.h"

class MeasureDistance;

/// The distance from a point to a line: a reference segment, then a free point; drawn with the
/// perpendicular from the point to the segment's infinite line, a dotted extension when the
/// foot lies beyond an end, and a cross at the point.
class AntPt2Line : public AntObject {
public:
    AntPt2Line();
    ~AntPt2Line() override;

    std::unique_ptr<AntObject> clone() const override;
    bool transform(double angle, double dx, double dy) override;
    std::string getTypeName() const override { return "pt2line"; }
    void saveIni(IniFile& ini, const std::string& section) const override;
    bool loadIni(IniFile& ini, const std::string& section) override;
    void writeXml(ZubStream& stream) const override;
    /// Step 0 draws the segment, step 1 places the point.
    void beginCreate(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    void dragCreate(ImageInfo* image, platform::gfx::Point point, int step) override;
    /// Step 0: 0 when the segment's ends meet in image pixels, else 1; step 1: 2.
    int endCreateStep(ImageInfo* image, platform::gfx::Point point, int step) override;
    bool beginDrag(ImageInfo* image, platform::gfx::Point point, int handleCode) override;
    void drag(ImageInfo* image, platform::gfx::Point point) override;
    bool endDrag(ImageInfo* image, platform::gfx::Point point) override;
    void mirror(int width) override;
    void onZoomChanged(ImageInfo* image) override;
    /// The segment 4, 5 or 1 (it alone moves); then the point 6 and the perpendicular
    /// 1 + (1 << 16) (both move).
    int hitTest(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    bool isInside(const platform::gfx::Rect& area) const override;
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

private:
    void updateCenter();

    LineSegment m_line;
    platform::gfx::Point m_point{};
    std::unique_ptr<MeasureDistance> m_result;
};
