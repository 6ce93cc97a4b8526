/*
 * Lets the user pick a date range on a one-month grid and hands it back through the two
 * ConditionDate pointers. The CalenderWnd member holds the range and the month; the edits and
 * arrows set its month, while GridWidget paints it and passes on the clicks. Closing by button,
 * Esc or a completed range leads to finish(), which writes the dates once, guarded by m_finished.
 * The pointers are kept until then, so their targets must live as long as the dialog can still
 * finish.
 */
#include "mainframe/CalenderDlg.h"

#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include "controls/CEditEx.h"
#include "core/messages/Messages.h"
#include "mainframe/CivilDay.h"
#include "platform/gfx/SystemColors.h"
#include "platform/ui/PainterDc.h"

namespace {

constexpr int kMonths = 12;
constexpr int kMargin = 6;
constexpr int kRowHeight = 24;
constexpr int kArrowWidth = 24;
constexpr int kEditWidth = 48;
constexpr int kButtonWidth = 60;

} // namespace

/// The owner-drawn grid: paints the month image and takes left presses and double clicks.
class CalenderDlg::GridWidget : public QWidget {
public:
    GridWidget(CalenderWnd& grid, QWidget* parent) : QWidget(parent), m_grid(grid) {
        setFixedSize(CalenderWnd::kWidth, CalenderWnd::kHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // A month that cannot be drawn, such as one from a half-edited number, leaves a plain
        // button-coloured area.
        if (!m_grid.isMonthShown()) {
            const platform::gfx::ColorRef face = platform::gfx::sysColor(platform::gfx::COLOR_BTNFACE);
            painter.fillRect(rect(), QColor(static_cast<int>(platform::gfx::redOf(face)),
                                            static_cast<int>(platform::gfx::greenOf(face)),
                                            static_cast<int>(platform::gfx::blueOf(face))));
            return;
        }
        const platform::gfx::Bitmap image = m_grid.drawImage();
        painter.drawImage(0, 0, platform::ui::wrapBitmap(image));
    }
    // Qt delivers a double click as press, release, double click, release: the double click
    // stands for the second press and takes the range step like any press.
    void mousePressEvent(QMouseEvent* event) override { click(event); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { click(event); }

private:
    // Repaints after every left press, even one that hit no day; other buttons leave the range
    // alone.
    void click(QMouseEvent* event) {
        if (event->button() != Qt::LeftButton)
            return;
        const QPoint at = event->position().toPoint();
        m_grid.onLeftButton(at.x(), at.y());
        update();
    }

    CalenderWnd& m_grid;
};

// Either date pointer may be null: it then counts as an empty date here and is skipped in
// finish(). The dialog opens on the month of the from date, or on the current month when that date
// is missing or not valid.
CalenderDlg::CalenderDlg(QWidget* parent, ConditionDate* from, ConditionDate* to, QPoint anchor,
                         std::function<std::time_t()> clock)
    : QDialog(parent), m_from(from), m_to(to), m_anchor(anchor), m_clock(std::move(clock)) {
    setObjectName("165");
    // The grid has a working default clock; putting an empty function in its place would make its
    // call throw std::bad_function_call.
    if (m_clock)
        m_grid.clock = m_clock;
    m_grid.setRange(m_from != nullptr ? *m_from : ConditionDate{}, m_to != nullptr ? *m_to : ConditionDate{});
    // The grid's message to the dialog: posted, so that the click that ended the range is
    // finished first.
    m_grid.onRangeComplete = [this] {
        QMetaObject::invokeMethod(
            this, [this] { finish(); }, Qt::QueuedConnection);
    };
    // The controls must exist before showMonth, which writes to both edits and updates the grid
    // widget.
    build();
    move(m_anchor);
    const std::chrono::year_month_day shown = m_from != nullptr && m_from->isValid() ? m_from->date : today();
    showMonth(static_cast<int>(shown.year()), static_cast<int>(static_cast<unsigned>(shown.month())));
}

CalenderDlg::~CalenderDlg() = default;

QWidget* CalenderDlg::control(int id) const {
    const auto found = m_controls.find(id);
    return found != m_controls.end() ? found->second : nullptr;
}

void CalenderDlg::build() {
    const auto button = [this](int id, const char* caption, int x, int y, int width) {
        auto* made = new QPushButton(QString::fromStdString(util::localText(caption)), this);
        made->setObjectName(QString::number(id));
        made->setGeometry(x, y, width, kRowHeight - 2);
        // In a QDialog push buttons are auto-default, so Enter in an edit could otherwise press
        // one of them.
        made->setAutoDefault(false);
        m_controls[id] = made;
        return made;
    };
    const auto edit = [this](int id, int x) {
        auto* made = new CEditEx(this);
        made->setFormat("D", 4);
        made->setObjectName(QString::number(id));
        made->setGeometry(x, kMargin, kEditWidth, kRowHeight - 2);
        m_controls[id] = made;
        // Typing moves the grid at once. The flag keeps out the changes that showMonth itself
        // makes to the edits.
        connect(made, &QLineEdit::textChanged, this, [this] {
            if (!m_filling)
                showEditedMonth();
        });
        return made;
    };
    // x runs along the top row: each "x +=" moves it before the control is placed, so the order of
    // these statements is the layout. The left edges come out as 6, 32, 82, 112, 138 and 188.
    int x = kMargin;
    connect(button(kPreviousYear, "<", x, kMargin, kArrowWidth), &QPushButton::clicked, this,
            [this] { step(-1, 0); });
    m_year = edit(kYear, x += kArrowWidth + 2);
    connect(button(kNextYear, ">", x += kEditWidth + 2, kMargin, kArrowWidth), &QPushButton::clicked, this,
            [this] { step(1, 0); });
    connect(button(kPreviousMonth, "<", x += kArrowWidth + kMargin, kMargin, kArrowWidth),
            &QPushButton::clicked, this, [this] { step(0, -1); });
    m_month = edit(kMonth, x += kArrowWidth + 2);
    connect(button(kNextMonth, ">", x += kEditWidth + 2, kMargin, kArrowWidth), &QPushButton::clicked, this,
            [this] { step(0, 1); });
    m_gridWidget = new GridWidget(m_grid, this);
    m_gridWidget->setObjectName(QString::number(kGrid));
    m_gridWidget->move(kMargin, kMargin + kRowHeight + 2);
    m_controls[kGrid] = m_gridWidget;
    // 6 + 24 + 4 + 183 = 217, which makes the dialog 244 wide and 247 high.
    const int bottom = kMargin + kRowHeight + 4 + CalenderWnd::kHeight;
    connect(button(kToday, "今日", kMargin, bottom, kButtonWidth), &QPushButton::clicked, this,
            [this] { onToday(); });
    connect(button(kClear, "クリア", kMargin + kButtonWidth + 4, bottom, kButtonWidth), &QPushButton::clicked,
            this, [this] { onClear(); });
    connect(button(kBack, "戻る", kMargin + CalenderWnd::kWidth - kButtonWidth, bottom, kButtonWidth),
            &QPushButton::clicked, this, [this] { finish(); });
    setFixedSize(CalenderWnd::kWidth + 2 * kMargin, bottom + kRowHeight + kMargin);
}

std::chrono::year_month_day CalenderDlg::today() const {
    const std::time_t now = m_clock ? m_clock() : std::time(nullptr);
    std::tm local{};
    // The day is taken in the local time zone; tm_year counts from 1900 and tm_mon from 0, hence
    // the corrections below.
    localtime_r(&now, &local);
    return std::chrono::year{local.tm_year + 1900} /
           std::chrono::month{static_cast<unsigned>(local.tm_mon + 1)} /
           std::chrono::day{static_cast<unsigned>(local.tm_mday)};
}

// Both edits are filled under m_filling. Without it, the change of the year would show the new
// year with the old month before the month edit is set.
void CalenderDlg::showMonth(int year, int month) {
    m_filling = true;
    m_year->setInt(year, false);
    m_month->setInt(month, false);
    m_filling = false;
    m_grid.showMonth(year, month);
    m_gridWidget->update();
}

// Leaves the edits as they are, so the user's typing is not disturbed, and passes the numbers on
// unchecked; CalenderWnd::isMonthShown decides whether they can be drawn.
void CalenderDlg::showEditedMonth() {
    m_grid.showMonth(m_year->getInt(0), m_month->getInt(0));
    m_gridWidget->update();
}

void CalenderDlg::step(int years, int months) {
    int year = m_year->getInt(0) + years;
    int month = m_month->getInt(0) + months;
    // December 2024 plus one month gives 13, which becomes month 1 of 2025; January minus one
    // gives 0, which becomes month 12 of the year before. One correction is enough for the single
    // steps of the arrows.
    if (month < 1) {
        month += kMonths;
        --year;
    } else if (month > kMonths) {
        month -= kMonths;
        ++year;
    }
    showMonth(year, month);
}

void CalenderDlg::onToday() {
    const std::chrono::year_month_day day = today();
    // Counts as a click on the day: it starts a range, or ends one already started, and then the
    // dialog closes through onRangeComplete.
    m_grid.selectDate({ConditionDate::Valid, day});
    showMonth(static_cast<int>(day.year()), static_cast<int>(static_cast<unsigned>(day.month())));
}

// Empties the range but keeps the dialog open; leaving it now gives the caller two unset dates.
void CalenderDlg::onClear() {
    m_grid.setRangeValues(0, 0);
    const std::chrono::year_month_day day = today();
    showMonth(static_cast<int>(day.year()), static_cast<int>(static_cast<unsigned>(day.month())));
}

// May be reached twice, for instance when Back is pressed while the posted call is still waiting;
// the second call returns at once. With one day picked, the end stays unset and is written that
// way.
void CalenderDlg::finish() {
    if (m_finished)
        return;
    m_finished = true;
    ConditionDate start = m_grid.getRangeStart();
    ConditionDate end = m_grid.getRangeEnd();
    // Clicks on 20 May and then 3 May reach the caller as 3 May to 20 May. The swap needs two
    // valid dates, so a lone start stays the start.
    if (start.isValid() && end.isValid() &&
        std::chrono::sys_days{start.date} > std::chrono::sys_days{end.date})
        std::swap(start, end);
    if (m_from != nullptr)
        *m_from = start;
    if (m_to != nullptr)
        *m_to = end;
    // The qualified call goes past the override below, which is meant for closings that have not
    // yet written the dates.
    QDialog::done(QDialog::Accepted);
}

// A result passed in before the range is written gives way to Accepted, so the caller does not see
// a cancel.
void CalenderDlg::done(int result) {
    // Every way out (back, Esc, the completed range) takes the range.
    if (!m_finished) {
        finish();
        return;
    }
    QDialog::done(result);
}

// Esc and the window's close button arrive here through QDialog.
void CalenderDlg::reject() {
    finish();
}
