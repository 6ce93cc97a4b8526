#pragma once

#include <cstdint>

#include "annot/AntObject.h"

/// An annotation of three stored points, kept as FIRST, SECOND and THARD (the stored form's
/// spelling): the point-to-line distance and the three-point angle. It stores, scales and
/// mirrors the points and tests them against an area; each kind says where each point is while
/// a drag is under way and where its centre goes.
class AntThreePoints : public AntObject {
public:
    void saveIni(IniFile& ini, const std::string& section) const override;
    bool loadIni(IniFile& ini, const std::string& section) override;
    void writeXml(ZubStream& stream) const override;
    /// The points are taken to the display rate before the drag begins.
    bool beginDrag(ImageInfo* image, platform::gfx::Point point, int handleCode) override;
    void mirror(int width) override;
    void onZoomChanged(ImageInfo* image) override;
    /// All three points in effect inside the area.
    bool isInside(const platform::gfx::Rect& area) const override;

protected:
    static constexpr int kPointCount = 3;

    /// Point 0, 1 or 2 with the drag under way applied.
    virtual platform::gfx::Point pointInEffect(int index) const = 0;
    /// Puts the centre where the kind keeps it after its points moved.
    virtual void recentre() = 0;
    /// The points of the source, moved by (dx, dy) image pixels.
    void copyPoints(const AntThreePoints& source, double dx, double dy);
    /// The point moved by (dx, dy), held within the int range.
    static platform::gfx::Point offsetPoint(platform::gfx::Point p, std::int64_t dx, std::int64_t dy);

    platform::gfx::Point m_points[kPointCount]{};
};
