#pragma once

#include <memory>
#include <vector>

#include "annot/AntObject.h"
#include "annot/Cloneable.h"

/// A free arrow head drawn with a stroke of the mouse: the head sits at the newest point of a
/// short trail and points along the axis from the oldest kept point.
class AntArrowHead : public Cloneable<AntArrowHead, AntObject> {
public:
    /// How many points a stroke keeps.
    static constexpr std::size_t kTrailLength = 7;

    bool transform(double angle, double dx, double dy) override;
    bool isArrow() const override { return true; }
    std::string getTypeName() const override { return "arrowHead"; }
    /// Nothing at all for an empty trail.
    void saveIni(IniFile& ini, const std::string& section) const override;
    bool loadIni(IniFile& ini, const std::string& section) override;
    void writeXml(ZubStream& stream) const override;
    void beginCreate(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    void dragCreate(ImageInfo* image, platform::gfx::Point point, int step) override;
    /// 0 (discard) with fewer than two trail points, else 2.
    int endCreateStep(ImageInfo* image, platform::gfx::Point point, int step) override;
    bool beginDrag(ImageInfo* image, platform::gfx::Point point, int handleCode) override;
    void drag(ImageInfo* image, platform::gfx::Point point) override;
    bool endDrag(ImageInfo* image, platform::gfx::Point point) override;
    void mirror(int width) override;
    int hitTest(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    bool isInside(const platform::gfx::Rect& area) const override;
    bool snapPoint(platform::gfx::Point& point) const override;
    void draw(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
              int drawValue, bool handles, int resultMode, int step) override;
    /// The three-point head; false with an empty trail.
    void writeGraphic(SFElementSet& set) const override;
    virtual void copy(const AntArrowHead& source, double factor, double dx, double dy);

    /// Adds a mouse position: with follow, a step under 3 carries the whole trail instead.
    void addTrailPoint(platform::gfx::Point point, bool follow);
    /// Moves every point by (dx, dy) as a body drag would; false for no move.
    bool moveTrail(ImageInfo* image, int dx, int dy);
    /// From the tip (newest point) to the oldest; the zero segment for an empty trail.
    LineSegment headSegment() const;
    const std::vector<platform::gfx::Point>& getTrail() const { return m_trail; }

private:
    void recentre();
    void moveBy(platform::gfx::Point delta);

    std::vector<platform::gfx::Point> m_trail;
};
