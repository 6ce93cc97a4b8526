/*
 * Holds two factory-made panes in the order the kind asks for and manages the size of the second
 * one through m_size. create() sets the parent and orientation, createViews() adds the panes, and
 * the sizing methods move nothing until there are two. For kinds 1 and 3 without fixed, m_size
 * follows the user's drags and is applied again after each resize.
 */
#include "controls/Splitter2Wnd.h"

#include <QResizeEvent>
#include <algorithm>

Splitter2Wnd::Splitter2Wnd(PaneFactory first, PaneFactory second, int kind, bool fixed, int gap, int size)
    : m_firstFactory(std::move(first)), m_secondFactory(std::move(second)), m_kind(kind), m_fixed(fixed),
      m_size(size) {
    setHandleWidth(gap);
    setChildrenCollapsible(false);
    // setSizes() does not emit splitterMoved, so layoutPanes() cannot set itself off through this
    // connection.
    connect(this, &QSplitter::splitterMoved, this, [this] { layoutPanes(false); });
}

bool Splitter2Wnd::create(QWidget* parent, int controlId) {
    if (m_kind < 0 || m_kind > 3) {
        return false;
    }
    setParent(parent);
    setObjectName(QString::number(controlId));
    setOrientation(stacked() ? Qt::Vertical : Qt::Horizontal);
    show();
    return true;
}

bool Splitter2Wnd::createViews() {
    if (m_kind < 0 || m_kind > 3) {
        return false;
    }
    const bool secondFirst = m_kind == 0 || m_kind == 2;
    for (int cell = 0; cell < 2; ++cell) {
        // True for cell 0 of kinds 0 and 2 and for cell 1 of kinds 1 and 3.
        const bool isSecond = (cell == 0) == secondFirst;
        const PaneFactory& factory = isSecond ? m_secondFactory : m_firstFactory;
        // A missing factory still gets a blank widget, because handle(1) and the sizing methods
        // need two children.
        QWidget* pane = factory ? factory(this) : new QWidget(this);
        if (!pane) {
            return false;
        }
        addWidget(pane);
        if (factory) {
            (isSecond ? m_second : m_first) = pane;
        }
    }
    if (m_fixed) {
        handle(1)->setEnabled(false);
        handle(1)->setCursor(Qt::ArrowCursor);
    }
    return true;
}

int Splitter2Wnd::extent(QWidget* pane) const {
    return stacked() ? pane->height() : pane->width();
}

void Splitter2Wnd::setFirstCell(int size) {
    const QList<int> now = sizes();
    if (now.size() != 2) {
        return;
    }
    const int total = now[0] + now[1];
    const int first = std::clamp(size, 0, total);
    setSizes({first, total - first});
}

void Splitter2Wnd::setPaneSize(int size) {
    m_size = size;
    if (m_fixed) {
        layoutPanes(false);
        return;
    }
    if (count() != 2) {
        return;
    }
    if (m_kind == 0 || m_kind == 2) {
        setFirstCell(size);
    } else {
        // The first cell gets what the sized pane leaves over: extents of 300 and 100 with a size
        // of 150 give 250.
        setFirstCell(std::max(0, extent(widget(0)) + extent(widget(1)) - size));
    }
}

void Splitter2Wnd::layoutPanes(bool keep) {
    if (count() != 2) {
        return;
    }
    if (m_kind == 0 || m_kind == 2) {
        if (m_fixed) {
            setFirstCell(m_size);
        }
        return;
    }
    if (m_fixed || keep) {
        setFirstCell(std::max(0, extent(widget(0)) + extent(widget(1)) - m_size));
    } else if (extent(widget(1)) > 0) {
        // A drag of the bar by the user is remembered here.
        m_size = extent(widget(1));
    }
}

// The sized pane's extent before the new layout is remembered, then it gets it back.
void Splitter2Wnd::resizeEvent(QResizeEvent* event) {
    // QSplitter has not laid the panes out yet, so widget(1) still has its old extent. While the
    // splitter is hidden, the size given to the constructor or setPaneSize() is left standing.
    if (count() == 2 && !m_fixed && (m_kind == 1 || m_kind == 3) && isVisible() && extent(widget(1)) > 0) {
        m_size = extent(widget(1));
    }
    QSplitter::resizeEvent(event);
    layoutPanes(true);
}
