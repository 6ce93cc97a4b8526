#pragma once

#include <QDialog>
#include <QPoint>
#include <ctime>
#include <functional>
#include <map>

#include "mainframe/CalenderWnd.h"
#include "net/ConditionDate.h"

class CEditEx;
class QPushButton;

/// The date-range calendar (dialog 165): one month of the grid with year and month arrows,
/// today and clear. A first click on a day starts the range, a second ends it and closes the
/// dialog; the caller's two dates receive the range whichever way the dialog closes.
class CalenderDlg : public QDialog {
public:
    enum ControlId {
        kBack = 2,
        kToday = 2019,
        kClear = 2023,
        kYear = 2026,
        kNextYear = 2027,
        kPreviousYear = 2028,
        kMonth = 2029,
        kNextMonth = 2030,
        kPreviousMonth = 2032,
        kGrid = 2034,
    };

    /// anchor: the screen point the dialog's top left corner is put on.
    CalenderDlg(QWidget* parent, ConditionDate* from, ConditionDate* to, QPoint anchor,
                std::function<std::time_t()> clock = {});
    ~CalenderDlg() override;

    CalenderWnd& grid() { return m_grid; }
    /// The control of that id; null when there is none.
    QWidget* control(int id) const;

    /// Adds the steps to the year and month in the edits (a month past 12 or below 1 wraps into
    /// the next or previous year) and shows that month.
    void step(int years, int months);
    void onToday();
    void onClear();
    /// Writes the range into the caller's dates (a reversed range swapped) and ends with OK.
    void finish();

    void done(int result) override;
    void reject() override;

private:
    class GridWidget;

    void build();
    /// The grid shows the month of the edits' numbers (an invalid number counts 0).
    void showEditedMonth();
    void showMonth(int year, int month);
    std::chrono::year_month_day today() const;

    ConditionDate* m_from;
    ConditionDate* m_to;
    QPoint m_anchor;
    std::function<std::time_t()> m_clock;
    CalenderWnd m_grid;
    GridWidget* m_gridWidget = nullptr;
    CEditEx* m_year = nullptr;
    CEditEx* m_month = nullptr;
    std::map<int, QWidget*> m_controls;
    bool m_finished = false;
    bool m_filling = false;
};
