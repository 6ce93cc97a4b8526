#pragma once

#include "annotclin/AntLineSet.h"

/// A line set measured as one figure that moves and turns as a whole (the acetabular angles,
/// the femorotibial angle): a drag moves one line or one of its ends, and the figure's result
/// goes while a line changes.
class AntLineFigure : public AntLineSet {
public:
    /// Moves every line by image pixels and turns them all about the centre to the angle.
    bool transform(double angle, double dx, double dy) override;
    /// The drag point follows the mouse; the result goes when the drag changes a line.
    void drag(ImageInfo* image, platform::gfx::Point point) override;

protected:
    /// bodyChanges: moving a whole line changes the result too (not only moving an end).
    AntLineFigure(int count, bool fixedEndDrag, bool stopAtEmpty, bool bodyChanges);

    /// The dragged line takes its place in effect; true when the drag changed the result.
    bool commitDraggedLine();

private:
    bool changesResult(int kind) const;

    bool m_bodyChanges;
};
