#pragma once

#include <memory>
#include <string>

#include "annot/AntPoint.h"
#include "annot/Cloneable.h"

/// A free text placed by one click: the caption, of one or more lines, drawn upright with its
/// top-left corner at the anchor whatever the image's turn or mirror. The anchor is kept the
/// way a point mark keeps its point, so the point's storing, moving and mirroring serve it.
class AntText : public Cloneable<AntText, AntPoint> {
public:
    std::string getTypeName() const override { return "text"; }
    /// 2 always, with the anchor lifted so that the click marks the middle of the first line.
    int endCreateStep(ImageInfo* image, platform::gfx::Point point, int step) override;
    /// 1 inside the text's box as it was last drawn, else 0.
    int hitTest(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    bool isInside(const platform::gfx::Rect& area) const override;
    /// True near a corner or an edge midpoint of the text's box; the point is not moved.
    bool snapPoint(platform::gfx::Point& point) const override;
    /// Only for a finished object drawn by the set (step below 0).
    void draw(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
              int drawValue, bool handles, int resultMode, int step) override;
    void writeGraphic(SFElementSet& set) const override;

    /// The caption without trailing white space (ASCII blanks and the full-width space).
    static std::string trimmedCaption(const std::string& caption);

private:
    /// The box's corner polygon in stored units, turned back by the image's turn and mirror
    /// about the anchor, as the view shows it upright (unturned without an image).
    std::vector<platform::gfx::Point> cornerPolygon(ImageInfo* image) const;
};
