#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/geometry/LineSegment.h"
#include "platform/gfx/Color.h"
#include "platform/gfx/Point.h"
#include "platform/gfx/Rect.h"

class ImageInfo;
class IniFile;
namespace platform::gfx {
class Dc;
}

/// A template figure drawn at true physical size: outlines (a list whose last point equals its
/// first is closed), dotted guide lines, an outer box whose corners turn it, a description and
/// the millimetres one figure unit covers. Figure units are centred: (0, 0) lies on the
/// annotation's centre, about which the figure turns.
class TemplateItem {
public:
    TemplateItem();
    virtual ~TemplateItem();
    TemplateItem(const TemplateItem&) = delete;
    TemplateItem& operator=(const TemplateItem&) = delete;

    /// Reads a figure from the section; false (with nothing read past that) without a shape.
    bool loadIni(IniFile& ini, const std::string& section);
    void saveIni(IniFile& ini, const std::string& section) const;
    /// The description, line breaks as CR LF.
    const std::string& getLabel() const { return m_description; }
    std::unique_ptr<TemplateItem> clone() const;
    /// Mirrors the figure across its vertical axis.
    void mirror();
    /// The outlines, the sub lines when asked and, when selected, handles at the centre and the
    /// outer box's corners; the figure turned by angle degrees about the view centre.
    void draw(platform::gfx::Dc* dc, platform::gfx::Point centre, ImageInfo* image, int angle, bool subLines,
              bool selected, platform::gfx::ColorRef colour, int drawType,
              platform::gfx::ColorRef secondColour, int width, int viewAngle,
              platform::gfx::Point viewCentre) const;
    /// Whether the point lies within the tolerance of an outline's side.
    bool hitShape(platform::gfx::Point point, ImageInfo* image, platform::gfx::Point centre, int angle,
                  int tolerance) const;
    /// Whether the point lies within the tolerance of a corner of the outer box.
    bool hitCorner(platform::gfx::Point point, ImageInfo* image, platform::gfx::Point centre, int angle,
                   int tolerance) const;
    /// A figure point in the view: rescaled from the zoom `scale` (image spacing ÷ SPACING) to
    /// the image's zoom and mirror, turned by (cos, sin), moved to the centre.
    static platform::gfx::Point mapPoint(platform::gfx::Point point, platform::gfx::Point centre,
                                         ImageInfo* image, double scale, double cos, double sin);

    const std::vector<std::vector<platform::gfx::Point>>& getShapes() const { return m_shapes; }
    const std::vector<LineSegment>& getSubLines() const { return m_subLines; }
    const platform::gfx::Rect& getOuter() const { return m_outer; }
    double getSpacing() const { return m_spacing; }

private:
    /// The mapping of this figure for an image, a centre and an angle.
    struct Mapping;
    Mapping mappingFor(ImageInfo* image, platform::gfx::Point centre, int angle) const;
    std::vector<platform::gfx::Point> outerCorners(const Mapping& mapping) const;

    std::string m_description;
    std::vector<std::vector<platform::gfx::Point>> m_shapes;
    std::vector<LineSegment> m_subLines;
    platform::gfx::Rect m_outer{};
    double m_spacing = 0;
};
