#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "annot/AntObject.h"
#include "annot/Cloneable.h"

/// A circle through three points clicked one after another (P0, P1, P2). Its centre is not
/// stored: it is the circumcentre of the points, recomputed when needed. Three points on one
/// line make no circle: creation then ends with 0, and such a circle read from a file shows
/// and hits its three points alone.
class AntCircle3p : public Cloneable<AntCircle3p, AntObject> {
public:
    AntCircle3p() = default;

    bool transform(double angle, double dx, double dy) override;
    std::string getTypeName() const override { return "circle3p"; }
    void saveIni(IniFile& ini, const std::string& section) const override;
    bool loadIni(IniFile& ini, const std::string& section) override;
    void writeXml(ZubStream& stream) const override;
    void beginCreate(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    void dragCreate(ImageInfo* image, platform::gfx::Point point, int step) override;
    /// 1 after the first two points, 2 after the third; 0 for a point on an earlier one or
    /// three points on one line.
    int endCreateStep(ImageInfo* image, platform::gfx::Point point, int step) override;
    bool beginDrag(ImageInfo* image, platform::gfx::Point point, int handleCode) override;
    bool endDrag(ImageInfo* image, platform::gfx::Point point) override;
    void mirror(int width) override;
    void onZoomChanged(ImageInfo* image) override;
    /// The filter is the highest point index present (-1 all): the centre or the outline 1,
    /// point i 6 + (i << 16).
    int hitTest(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    bool isInside(const platform::gfx::Rect& area) const override;
    bool snapPoint(platform::gfx::Point& point) const override;
    void draw(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
              int drawValue, bool handles, int resultMode, int step) override;
    void writeGraphic(SFElementSet& set) const override;

    virtual void copy(const AntCircle3p& source, double factor, double dx, double dy);

    /// Point i with the drag in progress applied; (0, 0) past index 2.
    platform::gfx::Point getPoint(int index) const;
    /// The circumcentre of the points in effect; none when they lie on one line.
    std::optional<platform::gfx::Point> centreInEffect() const;
    const std::array<platform::gfx::Point, 3>& getStoredPoints() const { return m_points; }
    void setStoredPoints(const std::array<platform::gfx::Point, 3>& points);

private:
    /// OBJ_CENTER := the circumcentre of the stored points (their middle when on one line).
    void recentre();

    std::array<platform::gfx::Point, 3> m_points{};
};
