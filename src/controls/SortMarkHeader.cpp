/*
 * Cuts sort marks out of a bitmap strip and paints a section in separate steps, background,
 * shortened title, then mark. The m_markOf callback gives an index into m_marks for each section;
 * without a callback, or with an index out of range, the base class paints the section. The mouse
 * handlers store the modifiers before calling the base class, because the base class emits the
 * click signals whose receivers ask for them.
 */
#include "controls/SortMarkHeader.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionHeader>
#include <algorithm>
#include <cstdint>

#include "controls/ControlBitmaps.h"
#include "core/desktop/CBitmapEx.h"
#include "platform/gfx/Bitmap.h"

SortMarkHeader::SortMarkHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    // A plain QHeaderView is not clickable, and would emit no sectionClicked.
    setSectionsClickable(true);
    setHighlightSections(false);
    setSectionsMovable(false);
}

void SortMarkHeader::setMarks(std::vector<QImage> marks, int margin) {
    m_marks = std::move(marks);
    m_margin = margin;
    viewport()->update();
}

bool SortMarkHeader::loadMarks(int bitmapId, int imageWidth, platform::gfx::ColorRef maskColor, int margin) {
    registerControlBitmaps();
    CBitmapEx strip;
    if (imageWidth <= 0 || !strip.loadBitmap(bitmapId))
        return false;
    const platform::gfx::Bitmap& pixels = strip.bitmap();
    const std::uint32_t mask = platform::gfx::toPixel(maskColor);
    std::vector<QImage> marks;
    // Only whole images are cut: a strip 50 wide with images of 16 gives 3 marks, and the last 2
    // columns are dropped.
    for (int left = 0; left + imageWidth <= pixels.width(); left += imageWidth) {
        QImage mark(imageWidth, pixels.height(), QImage::Format_ARGB32);
        for (int y = 0; y < pixels.height(); ++y) {
            auto* line = reinterpret_cast<std::uint32_t*>(mark.scanLine(y));
            for (int x = 0; x < imageWidth; ++x) {
                // Alpha is forced to opaque before the comparison, so the strip's own alpha byte
                // has no say in what matches the mask. A match becomes 0, fully transparent.
                const std::uint32_t p = pixels.row(y)[left + x] | 0xFF000000u;
                line[x] = p == mask ? 0u : p;
            }
        }
        marks.push_back(std::move(mark));
    }
    setMarks(std::move(marks), margin);
    return true;
}

int SortMarkHeader::markRoom() const {
    int widest = 0;
    for (const QImage& mark : m_marks)
        widest = std::max(widest, mark.width());
    // As paintSection places it: two margins right of the mark, one between it and the title.
    return widest > 0 ? widest + 3 * m_margin : 0;
}

void SortMarkHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    const int mark = m_markOf ? m_markOf(logicalIndex) : -1;
    if (mark < 0 || mark >= static_cast<int>(m_marks.size())) {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        return;
    }
    // The mark stands on the right of the title, as the header's bitmap-on-right format puts
    // it: the title gets the rest of the section.
    const QImage& image = m_marks[mark];
    QStyleOptionHeader option;
    initStyleOption(&option);
    initStyleOptionForIndex(&option, logicalIndex);
    option.rect = rect;
    painter->save();
    painter->setClipRect(rect);
    style()->drawControl(QStyle::CE_HeaderSection, &option, painter, this);
    // In a section from 0 to 99 with a margin of 2 and a mark 9 wide, the mark starts at 86 and
    // the title's rectangle ends at 84.
    const int x = rect.right() - m_margin * 2 - image.width();
    option.rect.setRight(std::max(rect.left(), x - m_margin));
    style()->drawControl(QStyle::CE_HeaderLabel, &option, painter, this);
    // In a section too narrow for it the mark is left out, and the title's right edge is held at
    // the section's left.
    if (x > rect.left()) {
        painter->drawImage(x, rect.top() + (rect.height() - image.height()) / 2, image);
    }
    painter->restore();
}

void SortMarkHeader::mousePressEvent(QMouseEvent* event) {
    m_clickModifiers = event->modifiers();
    QHeaderView::mousePressEvent(event);
}

void SortMarkHeader::mouseReleaseEvent(QMouseEvent* event) {
    m_clickModifiers = event->modifiers();
    QHeaderView::mouseReleaseEvent(event);
}
