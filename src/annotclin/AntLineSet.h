#pragma once

#include <vector>

#include "annot/AntObject.h"
#include "core/geometry/LineSegment.h"

/// What the annotations of a fixed number of free lines share (the acetabular angles, the
/// vertebral heights, the femorotibial angle): the lines with the drag of one part shown live,
/// their stored forms under numbered keys, copy, mirror in place, the zoom rebase, the drag's
/// scaling and the presentation-state line items.
class AntLineSet : public AntObject {
public:
    void mirror(int width) override;
    void onZoomChanged(ImageInfo* image) override;
    /// All lines to the display rate; for an end drag, when the kind asks, the drag starts from
    /// the picked line's fixed end (the reference of Shift).
    bool beginDrag(ImageInfo* image, platform::gfx::Point point, int handleCode) override;
    /// Every end in effect inside the area.
    bool isInside(const platform::gfx::Rect& area) const override;
    /// One line item per line, in order; false items and, when the kind says so, a line without
    /// length end the list.
    void writeGraphic(SFElementSet& set) const override;

    /// Every line in effect, mapped to the image's zoom and mirror, inside the rectangle.
    virtual bool isInRect(ImageInfo* image, const platform::gfx::Rect& rect) const;

    /// Line `part` with the drag under way applied when it is the dragged part.
    LineSegment getLine(int part) const;
    int getLineCount() const { return static_cast<int>(m_lines.size()); }

protected:
    /// count lines; fixedEndDrag makes end drags start from the fixed end; stopAtEmpty ends the
    /// line items at a line without length.
    AntLineSet(int count, bool fixedEndDrag, bool stopAtEmpty);

    /// The base fields and the lines of the source; (dx, dy) in image pixels moves the lines.
    void copyLines(const AntLineSet& source, double factor, double dx, double dy);
    /// Each line's ends under the keys formed with the two formats and its number from 1.
    void saveLines(IniFile& ini, const std::string& section, const char* startFormat,
                   const char* endFormat) const;
    void loadLines(IniFile& ini, const std::string& section, const char* startFormat, const char* endFormat);
    void writeXmlLines(ZubStream& stream, const char* startFormat, const char* endFormat) const;
    /// x becomes (width × scale rate, rounded) − x for every line.
    void mirrorLines(int width);
    /// The first of lines 0 to last − 1 the point hits, as 4, 5 or 1 with its part; inView maps
    /// each line to the view first, as viewLine does.
    int hitTestLines(ImageInfo* image, platform::gfx::Point point, int last, bool inView) const;
    /// Line `part` where the view shows it: the image's zoom, mirror and turn applied.
    LineSegment viewLine(ImageInfo* image, int part) const;
    /// The line of a creation step, or null for a step outside the lines.
    LineSegment* stepLine(int step);

    std::vector<LineSegment> m_lines;

private:
    bool m_fixedEndDrag;
    bool m_stopAtEmpty;
};
