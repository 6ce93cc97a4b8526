#pragma once

#include <chrono>
#include <ctime>
#include <functional>
#include <optional>

#include "net/ConditionDate.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Color.h"
#include "platform/gfx/Rect.h"
#include "platform/gfx/WinTypes.h"

namespace platform::gfx {
class Dc;
}

/// The month grid of the date-range calendar: the month shown, the range picked with the
/// mouse (a first click starts it, a second ends it), and the drawing of the 232 x 183 grid
/// from the calendar bitmap. The calendar's widget binds to it.
class CalenderWnd {
public:
    static constexpr int kBitmapId = 146;
    static constexpr int kWidth = 232;
    static constexpr int kHeight = 183;
    static constexpr int kHeaderHeight = 27;
    static constexpr int kCellWidth = 33;
    static constexpr int kCellHeight = 26;
    static constexpr int kRows = 6;
    static constexpr int kColumns = 7;

    /// The cell backgrounds of the bitmap, in the order they stand in it.
    enum CellStyle { kNormal = 0, kInRange = 1, kSunday = 2, kSaturday = 3, kOtherMonth = 4, kToday = 5 };

    /// One cell of the grid as drawn.
    struct Cell {
        std::chrono::year_month_day date;
        CellStyle style;
        platform::gfx::ColorRef textColor;
    };

    /// Loads the calendar bitmap.
    CalenderWnd();

    /// The range from two dates: 0 for a date that is not valid.
    void setRange(const ConditionDate& from, const ConditionDate& to);
    void setRangeValues(int start, int end);
    /// A first day starts a range, a second one ends it; true when it ended the range (the
    /// dialog then closes, as onRangeComplete tells it).
    bool clickDay(int dateNumber);
    bool selectDate(const ConditionDate& date);
    void showMonth(int year, int month);
    int shownYear() const { return m_shownYear; }
    int shownMonth() const { return m_shownMonth; }
    int rangeStart() const { return m_rangeStart; }
    int rangeEnd() const { return m_rangeEnd; }
    /// Empty when unset, else the date of the number (invalid when it is no real day).
    ConditionDate getRangeStart() const { return dateOf(m_rangeStart); }
    ConditionDate getRangeEnd() const { return dateOf(m_rangeEnd); }

    /// The date number of the shown month's day under a point of the control; nullopt off the
    /// grid or on a day of another month.
    std::optional<int> dayAt(int x, int y) const;
    /// A left press or a double click at the point: the day under it is clicked; true when
    /// that ended the range.
    bool onLeftButton(int x, int y);

    /// True when the shown year and month can be drawn (year 1 to 2999).
    bool isMonthShown() const;
    /// The cell at a row and a column of the shown month; nothing to call when !isMonthShown.
    Cell cellAt(int row, int column) const;
    /// Draws the grid at the item rectangle's top left corner, or the button face over the
    /// whole rectangle when no month can be drawn.
    void draw(platform::gfx::Dc& dc, const platform::gfx::Rect& item) const;
    /// The 232 x 183 image of the shown month.
    platform::gfx::Bitmap drawImage() const;

    /// The font the day numbers are drawn with (the control's).
    platform::gfx::LOGFONT font;
    /// Gives the current local date.
    std::function<std::time_t()> clock = [] { return std::time(nullptr); };
    /// Told when a second click ended the range.
    std::function<void()> onRangeComplete;

private:
    static ConditionDate dateOf(int number);
    bool isInRange(int number) const;
    int todayNumber() const;
    /// 1 for a month that begins on a Sunday ... 7 on a Saturday.
    int firstWeekday() const;
    /// Writes the weekday names on the header band, Sunday first.
    void drawWeekdayNames(platform::gfx::Dc& dc) const;
    int daysInMonth() const;

    int m_rangeStart = 0;
    int m_rangeEnd = 0;
    int m_shownYear = 0;
    int m_shownMonth = 0;
    platform::gfx::Bitmap m_bitmap;
};
