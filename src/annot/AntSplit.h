#pragma once

#include <memory>

#include "annot/AntObject.h"
#include "annot/Cloneable.h"

/// A line divided into equal parts: a dotted line between two points with an X cross at each
/// of its SPLIT inner division points. It measures nothing; its ends are dragged as vertices.
class AntSplit : public Cloneable<AntSplit, AntObject> {
public:
    /// The most division points drawn; a file's larger count is cut to it (each is one mark).
    static constexpr int kMaxSplit = 1000;

    bool transform(double angle, double dx, double dy) override;
    std::string getTypeName() const override { return "split"; }
    void saveIni(IniFile& ini, const std::string& section) const override;
    bool loadIni(IniFile& ini, const std::string& section) override;
    void writeXml(ZubStream& stream) const override;
    /// Step 0 places the first end, step 1 the second.
    void beginCreate(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    void dragCreate(ImageInfo* image, platform::gfx::Point point, int step) override;
    /// 1 after the first end; after the second 0 when both ends meet in image pixels, else 2.
    int endCreateStep(ImageInfo* image, platform::gfx::Point point, int step) override;
    /// Empties the figure: both points and the centre at (0, 0).
    bool finishCreate(platform::gfx::Point point) override;
    bool beginDrag(ImageInfo* image, platform::gfx::Point point, int handleCode) override;
    bool endDrag(ImageInfo* image, platform::gfx::Point point) override;
    void mirror(int width) override;
    void onZoomChanged(ImageInfo* image) override;
    /// The ends as vertices (6 with the part in the high half), the line 1; during creation
    /// step 0 the first point within one unit.
    int hitTest(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    bool isInside(const platform::gfx::Rect& area) const override;
    /// Onto an end or a division point within 10 units; the line between is no target.
    bool snapPoint(platform::gfx::Point& point) const override;
    void draw(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
              int drawValue, bool handles, int resultMode, int step) override;
    /// Both ends and the midpoint as POINT items; the division points are not exported.
    void writeGraphic(SFElementSet& set) const override;

    /// The base fields, both points and SPLIT of the source; (dx, dy) in image pixels moves it.
    virtual void copy(const AntSplit& source, double factor, double dx, double dy);

    /// Point i (0 or 1) with the drag in progress applied.
    platform::gfx::Point getPoint(int index) const;
    int getSplit() const { return m_split; }
    /// Holds the count to at most kMaxSplit; a negative count draws no cross.
    void setSplit(int split);
    /// Places both ends (stored units) at the given zoom.
    void setPoints(platform::gfx::Point first, platform::gfx::Point second, double zoom);

private:
    void updateCenter();
    LineSegment segmentInEffect() const { return LineSegment(getPoint(0), getPoint(1)); }

    platform::gfx::Point m_points[2]{};
    int m_split = 1;
};
