#include "controls/SortMarkHeader.h"

#include <QMouseEvent>
#include <QPainter>

SortMarkHeader::SortMarkHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setSectionsClickable(true);
    setHighlightSections(false);
    setSectionsMovable(false);
}

void SortMarkHeader::setMarks(std::vector<QImage> marks, int margin) {
    m_marks = std::move(marks);
    m_margin = margin;
    viewport()->update();
}

void SortMarkHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    QHeaderView::paintSection(painter, rect, logicalIndex);
    const int mark = m_markOf ? m_markOf(logicalIndex) : -1;
    if (mark < 0 || mark >= static_cast<int>(m_marks.size())) {
        return;
    }
    // The mark stands on the right of the title, as the header's bitmap-on-right format puts it.
    const QImage& image = m_marks[mark];
    const int x = rect.right() - m_margin * 2 - image.width();
    if (x <= rect.left()) {
        return;
    }
    painter->save();
    painter->setClipRect(rect);
    painter->drawImage(x, rect.top() + (rect.height() - image.height()) / 2, image);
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
