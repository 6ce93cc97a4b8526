#pragma once

#include <QHeaderView>
#include <QImage>
#include <functional>
#include <vector>

#include "platform/gfx/Color.h"

/// The horizontal header of a record list: it shows a sort mark right of the title of every
/// column that carries a sort key, and remembers the keyboard modifiers of the last click so
/// that a Shift-click can add a key.
class SortMarkHeader : public QHeaderView {
public:
    explicit SortMarkHeader(QWidget* parent);

    /// The mark images (index as the list's sortMarkOf gives) and the margin around them.
    void setMarks(std::vector<QImage> marks, int margin);
    /// The marks cut from a bitmap resource into images of that width, the mask colour
    /// transparent; false when the bitmap cannot be loaded.
    bool loadMarks(int bitmapId, int imageWidth, platform::gfx::ColorRef maskColor, int margin);
    /// Where the header learns which mark a column shows (-1 none).
    void setMarkOf(std::function<int(int)> markOf) { m_markOf = std::move(markOf); }
    Qt::KeyboardModifiers clickModifiers() const { return m_clickModifiers; }
    /// The width a sort mark takes from a section's title, its margins included; 0 without marks.
    int markRoom() const;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::vector<QImage> m_marks;
    int m_margin = 2;
    std::function<int(int)> m_markOf;
    Qt::KeyboardModifiers m_clickModifiers;
};
