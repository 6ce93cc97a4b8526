#pragma once

#include <QSplitter>
#include <functional>

/// A splitter of exactly two panes, stacked (kinds 0 and 1) or side by side (kinds 2 and 3).
/// The second pane is the sized one: it keeps a remembered height or width while the splitter
/// grows and shrinks, and with fixed set the bar cannot be dragged at all.
///
/// | kind | pane 0 (top or left) | pane 1 |
/// | 0, 2 | second view          | first view |
/// | 1, 3 | first view           | second view |
class Splitter2Wnd : public QSplitter {
public:
    /// Makes a pane's widget on the given parent; an empty factory makes no pane.
    using PaneFactory = std::function<QWidget*(QWidget* parent)>;

    Splitter2Wnd(PaneFactory first, PaneFactory second, int kind, bool fixed, int gap, int size);

    /// Puts the splitter on the parent; false for a kind above 3.
    bool create(QWidget* parent, int controlId);
    /// Makes the panes in grid order; a missing factory leaves its pane null.
    bool createViews();
    QWidget* getFirstPane() const { return m_first; }
    QWidget* getSecondPane() const { return m_second; }
    /// Stores the size of the sized pane and applies it.
    void setPaneSize(int size);
    int paneSize() const { return m_size; }
    /// The size rules of the sized pane; with keep the other pane takes all but the size.
    void layoutPanes(bool keep);
    bool isFixed() const { return m_fixed; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    bool stacked() const { return m_kind <= 1; }
    int extent(QWidget* pane) const;
    void setFirstCell(int size);

    PaneFactory m_firstFactory;
    PaneFactory m_secondFactory;
    QWidget* m_first = nullptr;
    QWidget* m_second = nullptr;
    int m_kind;
    bool m_fixed;
    int m_size;
};
