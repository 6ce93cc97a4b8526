/*
 * Keeps a filtered copy of the candidates and paints the part of it that fits in the popup.
 * filter() and showAll() fill that copy, place the window under its owner and refresh the scroll
 * limits; the selection and the top row are indexes into the copy. Selection changes go through
 * scrollTo(), which sets a target row, and step() moves the top row towards it, from the timer or
 * in a loop. The scroll bar writes the top row too, so its signals are blocked whenever the code
 * sets the bar itself.
 */
#include "controls/CCandidateListWnd.h"

#include <QFontMetrics>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

CCandidateListWnd::CCandidateListWnd(QWidget* parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    // The timer repeats by itself; step() stops it once the target row is reached.
    m_animation.setInterval(10);
    connect(&m_animation, &QTimer::timeout, this, [this] { step(); });
}

// The scroll bar is a child of the list and is deleted with it. The owner is only pointed to, not
// owned, and without one filter() refuses to match typed text.
void CCandidateListWnd::attachOwner(QWidget* owner) {
    m_scrollBar = new QScrollBar(Qt::Vertical, this);
    m_scrollBar->setFocusPolicy(Qt::NoFocus);
    connect(m_scrollBar, &QScrollBar::valueChanged, this, [this](int v) {
        m_top = v;
        update();
    });
    m_owner = owner;
    // Measured once here, so a font set later does not change the row height.
    m_rowHeight = QFontMetrics(font()).height();
    updateScrollRange();
}

// Matching begins at start + 1, so -1 covers the whole list and 0 leaves out the first candidate.
// showAllRows skips the checks and the matching and presents m_shown as showAll() filled it. The
// result is 1 even when nothing matched and the list was hidden.
int CCandidateListWnd::filter(int start, const QString& typed, bool showAllRows) {
    const qsizetype before = m_shown.size();
    if (!showAllRows) {
        if (!m_owner || start > m_all.size() || typed.isEmpty()) {
            hide();
            return -1;
        }
        const QString key = typed.toUpper();
        m_shown.clear();
        for (qsizetype i = start + 1; i < m_all.size(); ++i) {
            // The prefix takes part in the match but is not stored: with prefix '@', typing "@b"
            // finds "Bob" through "@BOB".
            const QString match = ((m_prefix ? QString(QChar(m_prefix)) : QString()) + m_all[i]).toUpper();
            if ((m_flags & kMatchAnywhere) ? match.contains(key) : match.startsWith(key)) {
                m_shown << m_all[i];
            }
        }
    }
    if (m_shown.isEmpty()) {
        hide();
        return 1;
    }
    updateScrollRange();
    const int rows = static_cast<int>(std::min<qsizetype>(m_shown.size(), kMaxVisibleRows));
    if (m_owner) {
        const QPoint under = m_owner->mapToGlobal(QPoint(0, m_owner->height()));
        // The 2 extra pixels are the border above and below the rows: three rows of 16 give a
        // height of 50.
        setGeometry(under.x(), under.y(), m_owner->width(), 2 + rows * m_rowHeight);
    }
    show();
    update();
    if (m_shown.size() != before) {
        m_selected = -1;
    }
    std::sort(m_shown.begin(), m_shown.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return 1;
}

void CCandidateListWnd::showAll() {
    m_shown = m_all;
    if (!m_shown.isEmpty()) {
        filter(0, QString(), true);
    }
}

// Page keys stop at the ends, while Up and Down wrap. With five rows, Down on row 4 gives 5 and
// wraps to 0, and Up on row 0 gives -1 and wraps to 4. Without a selection (-1), Down reaches row
// 0 and Up the last row.
QString CCandidateListWnd::moveSelection(int key) {
    const int count = static_cast<int>(m_shown.size());
    int row = m_selected;
    switch (key) {
    case Qt::Key_PageUp:
        row = std::max(0, row - m_rowsPerPage);
        break;
    case Qt::Key_PageDown:
        row = std::min(count - 1, row + m_rowsPerPage);
        break;
    case Qt::Key_End:
        row = count - 1;
        break;
    case Qt::Key_Home:
        row = 0;
        break;
    case Qt::Key_Up:
        --row;
        break;
    case Qt::Key_Down:
        ++row;
        break;
    default:
        break;
    }
    if (row < 0) {
        row = count - 1;
    } else if (row >= count) {
        row = 0;
    }
    m_selected = row;
    // Longer lists jump within this call: at 10 ms a row, a wrap across 300 rows would take about
    // three seconds.
    scrollTo(row, count <= 50);
    update();
    return currentCandidate();
}

QString CCandidateListWnd::currentCandidate() const {
    if (m_shown.isEmpty()) {
        return {};
    }
    return m_selected >= 0 && m_selected < m_shown.size() ? m_shown[m_selected] : m_shown.front();
}

bool CCandidateListWnd::select(int row) {
    if (row > m_shown.size()) {
        return false;
    }
    if (row == -1) {
        scrollTo(m_selected, false);
        update();
        return false;
    }
    m_selected = row;
    // step() repaints when scrolling is needed, so only a row already in view needs a repaint
    // here.
    if (!scrollTo(row, true)) {
        update();
    }
    return true;
}

bool CCandidateListWnd::scrollTo(int row, bool animate) {
    const bool before = row < m_top;
    const bool after = row >= m_top + m_rowsPerPage;
    if (!before && !after) {
        return false;
    }
    // A running animation reads the same target, so a new call redirects it.
    m_target = row;
    if (animate) {
        // One row every 10 ms from the event loop; the UI thread never sleeps.
        m_animation.start();
    } else {
        // This ends because each step() either moves m_top within its limits or sets the target to
        // -1.
        while (m_target >= 0) {
            step();
        }
    }
    return true;
}

// One row nearer the target, or the end of the scrolling.
void CCandidateListWnd::step() {
    const int count = static_cast<int>(m_shown.size());
    // In a list of 20 with 8 rows per page, top 0 and target 10, three steps bring the top to 3,
    // where row 10 is the last in view; a fourth clears the target.
    if (m_target >= 0 && m_target < m_top && m_top > 0) {
        --m_top;
    } else if (m_target >= m_top + m_rowsPerPage && m_top < count - m_rowsPerPage) {
        ++m_top;
    } else {
        m_target = -1;
        m_animation.stop();
    }
    if (m_scrollBar) {
        // Unblocked, valueChanged would write the bar's value, clamped to its range, back into
        // m_top.
        m_scrollBar->blockSignals(true);
        m_scrollBar->setValue(m_top);
        m_scrollBar->blockSignals(false);
    }
    update();
}

void CCandidateListWnd::updateScrollRange() {
    const int count = static_cast<int>(m_shown.size());
    if (count == 0) {
        return;
    }
    m_rowsPerPage = std::max(1, height() / std::max(1, m_rowHeight));
    // A shorter list pulls the top row back so that the page stays full: 10 rows, 8 per page and
    // top 5 give top 2.
    if (m_top + m_rowsPerPage > count) {
        m_top = std::max(0, count - m_rowsPerPage);
    }
    if (m_scrollBar) {
        // setRange() may change the bar's value, and its signal would then overwrite m_top before
        // setValue() passes it on.
        m_scrollBar->blockSignals(true);
        m_scrollBar->setRange(0, std::max(0, count - m_rowsPerPage));
        m_scrollBar->setPageStep(m_rowsPerPage);
        m_scrollBar->setValue(m_top);
        m_scrollBar->blockSignals(false);
        m_scrollBar->setVisible(count - 1 >= m_rowsPerPage);
        const int w = m_scrollBar->sizeHint().width();
        m_scrollBar->setGeometry(width() - w, 0, w, height());
    }
}

void CCandidateListWnd::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    painter.setPen(palette().mid().color());
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    // A row is painted while its top offset lies inside the height, so a last row that fits only
    // partly appears too.
    for (int i = m_top; i < m_shown.size() && (i - m_top) * m_rowHeight < height(); ++i) {
        const QRect row(1, 1 + (i - m_top) * m_rowHeight, width() - 2, m_rowHeight);
        if (i == m_selected) {
            painter.fillRect(row, palette().highlight());
            painter.setPen(palette().highlightedText().color());
        } else {
            painter.setPen(palette().text().color());
        }
        painter.drawText(row.adjusted(2, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, m_shown[i]);
    }
}
