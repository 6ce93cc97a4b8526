#pragma once

#include <QStringList>
#include <QTimer>
#include <QWidget>

class QScrollBar;

/// The drop-down list of candidate texts under an edit: it shows the candidates that match the
/// typed text, sorted without regard to case; navigation keys move its selection, scrolling one
/// row at a time. It is a popup that never takes the focus, so typing stays in the edit.
class CCandidateListWnd : public QWidget {
public:
    static constexpr unsigned kMatchAnywhere = 0x20;
    static constexpr int kMaxVisibleRows = 8;

    explicit CCandidateListWnd(QWidget* parent = nullptr);

    void setCandidates(const QStringList& candidates) { m_all = candidates; }
    void setMatchPrefix(char prefix) { m_prefix = prefix; }
    void setMatchFlags(unsigned flags) { m_flags = flags; }

    /// Ties the list to the edit it drops down from and measures its rows.
    void attachOwner(QWidget* owner);
    /// Filters the candidates after index start by the typed text and shows the list under
    /// its owner; -1 when it hid the list before filtering, 1 otherwise.
    int filter(int start, const QString& typed, bool showAll);
    /// Shows every candidate.
    void showAll();
    /// Moves the selection by a key (Qt::Key_PageUp, PageDown, End, Home, Up, Down), wrapping
    /// at the ends, and returns the selected candidate.
    QString moveSelection(int key);
    /// The selected candidate, the first one without a selection, empty when none is shown.
    QString currentCandidate() const;
    /// Selects a row (-1: brings the selection into view); false for a row past the count.
    bool select(int row);
    /// Brings the row into view one row at a time, each step 10 ms apart when animated;
    /// false when the row is already visible.
    bool scrollTo(int row, bool animate);
    void updateScrollRange();

    const QStringList& shown() const { return m_shown; }
    int selectedRow() const { return m_selected; }
    int topRow() const { return m_top; }
    int rowsPerPage() const { return m_rowsPerPage; }
    int rowHeight() const { return m_rowHeight; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void step();

    char m_prefix = 0;
    unsigned m_flags = 0;
    QStringList m_all;
    QStringList m_shown;
    QScrollBar* m_scrollBar = nullptr;
    QWidget* m_owner = nullptr;
    int m_top = 0;
    int m_rowHeight = 16;
    int m_rowsPerPage = 1;
    int m_selected = -1;
    int m_target = -1;
    QTimer m_animation;
};
