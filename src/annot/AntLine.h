#pragma once

#include <functional>
#include <memory>
#include <string>

#include "annot/AntObject.h"
#include "annot/Cloneable.h"
#include "core/geometry/LineSegment.h"

/// An annotation of one straight segment: the two ends and everything that depends only on
/// them (persistence, creation, dragging, hit tests, mirror, turn, presentation-state export).
/// Arrows, balloons, the centre line, distances and horizontal angles derive from it.
///
/// While a drag is under way getLine() gives the segment with the drag applied; drawing, hit
/// tests and measuring read it, persistence and the export read the segment itself.
class AntLine : public Cloneable<AntLine, AntObject> {
public:
    AntLine() = default;

    bool transform(double angle, double dx, double dy) override;
    std::string getTypeName() const override { return "line"; }
    void saveIni(IniFile& ini, const std::string& section) const override;
    bool loadIni(IniFile& ini, const std::string& section) override;
    void writeXml(ZubStream& stream) const override;
    void beginCreate(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    void dragCreate(ImageInfo* image, platform::gfx::Point point, int step) override;
    /// 0 (discard) for a line shorter than one stored unit, else 2.
    int endCreateStep(ImageInfo* image, platform::gfx::Point point, int step) override;
    bool beginDrag(ImageInfo* image, platform::gfx::Point point, int handleCode) override;
    void drag(ImageInfo* image, platform::gfx::Point point) override;
    bool endDrag(ImageInfo* image, platform::gfx::Point point) override;
    void mirror(int width) override;
    int hitTest(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    /// Both ends of the line in effect inside the area.
    bool isInside(const platform::gfx::Rect& area) const override;
    bool snapPoint(platform::gfx::Point& point) const override;
    /// Whether the lines cross; false for an annotation that is not a line.
    bool intersects(const AntObject& other) const override;
    void draw(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
              int drawValue, bool handles, int resultMode, int step) override;
    void writeGraphic(SFElementSet& set) const override;
    platform::gfx::Point getAnchorPoint() const override;

    // The family's own slots.
    /// The segment with the drag in progress applied.
    virtual LineSegment getLine() const;
    /// The base fields and the segment of the source; (dx, dy) in image pixels moves both ends.
    virtual void copy(const AntLine& source, double factor, double dx, double dy);

    /// The segment, centre, magnification and zoom (RATE) of a line placed by a caller.
    bool setSegment(platform::gfx::Point first, platform::gfx::Point second, double zoom,
                    double magnification);
    /// The same with the image's zoom and magnification (1 and 1 without an image).
    bool setSegment(ImageInfo* image, platform::gfx::Point first, platform::gfx::Point second);
    const LineSegment& getSegment() const { return m_segment; }

protected:
    /// The line in effect in the view, with the drawing angle and centre.
    LineSegment viewLine(ImageInfo* image, int& angle, platform::gfx::Point& centre) const;
    /// Where a caption or balloon text sits beyond the view line's second end, and its anchor
    /// flags: beside a flat line, above or below a steep one, centred on a degenerate one.
    static platform::gfx::Point captionAnchor(const LineSegment& view, int width, int& flags);
    /// The view text box in stored units, at the line in effect's second end.
    platform::gfx::Rect storedCaptionRect(const platform::gfx::Rect& box, ImageInfo* image,
                                          const LineSegment& view) const;
    /// Whether the point lies in the caption box placed at the line in effect's second end.
    bool hitsCaption(ImageInfo* image, platform::gfx::Point point) const;
    void setCenterToMiddle();
    /// drawMeasuredLine on the line in effect with the result's own label.
    using Figure = LineFigure;
    void drawMeasured(platform::gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter, bool handles,
                      int resultMode, const Figure& figure);

    LineSegment m_segment;
};

/// The dotted guide line across the whole displayed image; a set keeps at most one, apart
/// from its annotations, in its own section.
class AntCenterLine : public Cloneable<AntCenterLine, AntLine> {
public:
    void draw(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
              int drawValue, bool handles, int resultMode, int step) override;
};

/// Registers the line, arrow, balloon, distance and horizontal-angle kinds and the centre line
/// with the type factory.
void registerLineAnnotations();
