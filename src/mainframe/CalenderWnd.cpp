/*
 * Keeps the month shown and the picked range, maps mouse points to days and paints the grid from a
 * bitmap. Dates are held as numbers of the form year * 10000 + month * 100 + day, with 0 for
 * unset, so plain comparison follows the calendar. A click goes from onLeftButton through dayAt to
 * clickDay, which moves the range on and calls onRangeComplete at its end. Painting goes through
 * cellAt, which gives each cell its date, background and text colour. The month is stored
 * unchecked, so isMonthShown must hold before the weekday and cell calculations are used.
 */
#include "mainframe/CalenderWnd.h"

#include <cstdint>
#include <span>

#include "core/desktop/BitmapResources.h"
#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "mainframe/CivilDay.h"
#include "platform/gfx/BmpFile.h"
#include "platform/gfx/Dc.h"
#include "platform/gfx/SystemColors.h"

extern const unsigned char kCalendarBmp[];
extern const unsigned long kCalendarBmpSize;

namespace {

using platform::gfx::ColorRef;
using platform::gfx::makeRgb;

constexpr int kLastYear = 2999;
/// The lowest point a click is taken at: past the sixth row, where no day of the month lies.
constexpr int kHitBottom = 208;
constexpr int kCalenderWndMonths = 12;
constexpr ColorRef kOtherMonthText = makeRgb(150, 150, 150);
constexpr ColorRef kSundayText = makeRgb(255, 0, 0);
constexpr ColorRef kSaturdayText = makeRgb(0, 0, 255);
constexpr ColorRef kDayText = makeRgb(0, 0, 0);

// Registers the built-in bytes only when nothing is found under the id, so a bitmap registered
// earlier wins. Data that cannot be decoded gives an empty bitmap instead of an error.
platform::gfx::Bitmap loadCalendarBitmap() {
    if (findBitmapResource(CalenderWnd::kBitmapId).empty())
        registerBitmapResource(CalenderWnd::kBitmapId,
                               std::span<const std::uint8_t>(kCalendarBmp, kCalendarBmpSize));
    auto bitmap = platform::gfx::decodeBmp(findBitmapResource(CalenderWnd::kBitmapId));
    return bitmap ? std::move(*bitmap) : platform::gfx::Bitmap();
}

// The first column is one pixel wider than the others: the columns start at 0, 34, 67 and so on to
// 199, and the last ends at 232, the full width.
int columnLeft(int column) {
    return column == 0 ? 0 : CalenderWnd::kCellWidth * column + 1;
}

} // namespace

CalenderWnd::CalenderWnd() : m_bitmap(loadCalendarBitmap()) {}

void CalenderWnd::setRange(const ConditionDate& from, const ConditionDate& to) {
    const auto number = [](const ConditionDate& date) {
        return date.isValid() ? civil::toNumber(date.date) : 0;
    };
    setRangeValues(number(from), number(to));
}

void CalenderWnd::setRangeValues(int start, int end) {
    m_rangeStart = start;
    m_rangeEnd = end;
}

bool CalenderWnd::clickDay(int dateNumber) {
    // Without a start, or with a complete range, the click begins a new range and drops the old
    // end. Otherwise it ends the range, even on the same day or an earlier one; the order of the
    // two ends is not put right here.
    if (m_rangeStart == 0 || m_rangeEnd != 0) {
        m_rangeStart = dateNumber;
        m_rangeEnd = 0;
        return false;
    }
    m_rangeEnd = dateNumber;
    if (onRangeComplete)
        onRangeComplete();
    return true;
}

bool CalenderWnd::selectDate(const ConditionDate& date) {
    return clickDay(date.isValid() ? civil::toNumber(date.date) : 0);
}

void CalenderWnd::showMonth(int year, int month) {
    m_shownYear = year;
    m_shownMonth = month;
}

// A number that is no real day keeps its date but is marked Invalid, which sets it apart from the
// empty result for 0.
ConditionDate CalenderWnd::dateOf(int number) {
    if (number == 0)
        return {};
    const std::chrono::year_month_day date = civil::fromNumber(number);
    return {date.ok() ? ConditionDate::Valid : ConditionDate::Invalid, date};
}

bool CalenderWnd::isMonthShown() const {
    return m_shownYear >= 1 && m_shownYear <= kLastYear && m_shownMonth >= 1 &&
           m_shownMonth <= kCalenderWndMonths;
}

int CalenderWnd::firstWeekday() const {
    const std::chrono::year_month_day first{std::chrono::year{m_shownYear},
                                            std::chrono::month{static_cast<unsigned>(m_shownMonth)},
                                            std::chrono::day{1}};
    return static_cast<int>(std::chrono::weekday{std::chrono::sys_days{first}}.c_encoding()) + 1;
}

int CalenderWnd::daysInMonth() const {
    const std::chrono::year_month_day_last last{
        std::chrono::year{m_shownYear},
        std::chrono::month_day_last{std::chrono::month{static_cast<unsigned>(m_shownMonth)}}};
    return static_cast<int>(static_cast<unsigned>(last.day()));
}

// Inverse of the layout in cellAt. In a month that begins on a Wednesday firstWeekday() is 4, so
// row 0, column 3 gives 0 + 3 - 4 + 2 = day 1, and column 2 gives 0, which is refused as a day of
// the previous month.
std::optional<int> CalenderWnd::dayAt(int x, int y) const {
    // x starts at 1 because the extra pixel of the first column lies at 0; x = 231 still gives
    // column 230 / 33 = 6.
    if (!isMonthShown() || x < 1 || x > kWidth - 1 || y < kHeaderHeight || y > kHitBottom)
        return std::nullopt;
    const int column = (x - 1) / kCellWidth;
    const int row = (y - kHeaderHeight) / kCellHeight;
    const int day = row * kColumns + column - firstWeekday() + 2;
    if (day < 1 || day > daysInMonth())
        return std::nullopt;
    return m_shownYear * 10000 + m_shownMonth * 100 + day;
}

bool CalenderWnd::onLeftButton(int x, int y) {
    const std::optional<int> day = dayAt(x, y);
    return day && clickDay(*day);
}

// The ends may stand in either order, so a reversed range is marked too. While only one end is
// set, just that day is marked; the test for 0 keeps an unset end from matching.
bool CalenderWnd::isInRange(int number) const {
    if (m_rangeStart != 0 && m_rangeEnd != 0)
        return number >= std::min(m_rangeStart, m_rangeEnd) && number <= std::max(m_rangeStart, m_rangeEnd);
    return number != 0 && (number == m_rangeStart || number == m_rangeEnd);
}

int CalenderWnd::todayNumber() const {
    const std::time_t now = clock();
    std::tm local{};
    localtime_r(&now, &local);
    return (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
}

// The order of the tests is the priority of the looks: another month, then the range, then today,
// then the weekend. Today inside the range is therefore drawn as part of the range.
CalenderWnd::Cell CalenderWnd::cellAt(int row, int column) const {
    const std::chrono::year_month_day first{std::chrono::year{m_shownYear},
                                            std::chrono::month{static_cast<unsigned>(m_shownMonth)},
                                            std::chrono::day{1}};
    // Days from the first of the month, negative for the cells before it: with a month that begins
    // on a Wednesday, the top left cell is 0 + 0 - 4 + 1 = -3, the Sunday before.
    const int offset = row * kColumns + column - firstWeekday() + 1;
    const std::chrono::year_month_day date{std::chrono::sys_days{first} + std::chrono::days{offset}};
    // Comparing the month alone is enough, since the 42 cells span far less than a year.
    if (date.month() != first.month())
        return {date, kOtherMonth, kOtherMonthText};
    const int number = civil::toNumber(date);
    if (isInRange(number))
        return {date, kInRange, kDayText};
    if (number == todayNumber())
        return {date, kToday, kDayText};
    if (column == 0)
        return {date, kSunday, kSundayText};
    if (column == kColumns - 1)
        return {date, kSaturday, kSaturdayText};
    return {date, kNormal, kDayText};
}

void CalenderWnd::drawWeekdayNames(platform::gfx::Dc& dc) const {
    // The names come from the message tables, so the header speaks the interface's language.
    static constexpr unsigned kNames[kColumns] = {
        msg::kWeekdaySunday,   msg::kWeekdayMonday, msg::kWeekdayTuesday, msg::kWeekdayWednesday,
        msg::kWeekdayThursday, msg::kWeekdayFriday, msg::kWeekdaySaturday};
    for (int column = 0; column < kColumns; ++column) {
        const int x = columnLeft(column);
        // Same widths as the day cells, so the names stand centred over their columns.
        const int width = column == 0 ? kCellWidth + 1 : kCellWidth;
        dc.setTextColor(column == 0 ? kSundayText : column == kColumns - 1 ? kSaturdayText : kDayText);
        platform::gfx::Rect box{x, 0, x + width, kHeaderHeight - 1};
        dc.drawText(util::getMessage(kNames[column]), box,
                    platform::gfx::DT_CENTER | platform::gfx::DT_VCENTER | platform::gfx::DT_SINGLELINE);
    }
}

platform::gfx::Bitmap CalenderWnd::drawImage() const {
    platform::gfx::Bitmap image(kWidth, kHeight);
    auto dc = platform::gfx::createMemoryDc(image);
    // Without a drawing context or a drawable month the image goes back as it was constructed.
    if (!dc || !isMonthShown())
        return image;
    dc->bitBlt(0, 0, m_bitmap, {0, 0, kWidth, kHeaderHeight});
    dc->setFont(font);
    // Keeps the cell background visible behind the names and day numbers.
    dc->setBkMode(platform::gfx::TRANSPARENT);
    drawWeekdayNames(*dc);
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            const Cell cell = cellAt(row, column);
            const int x = columnLeft(column);
            const int y = kHeaderHeight + row * kCellHeight;
            const int width = column == 0 ? kCellWidth + 1 : kCellWidth;
            // The backgrounds lie side by side in the bitmap, 33 pixels apart. The first column
            // takes 34 pixels from the left edge of its style, the others skip that edge pixel:
            // style 2 is copied from 66 to 100 in column 0 and from 67 to 100 elsewhere.
            const int source = cell.style * kCellWidth + (column == 0 ? 0 : 1);
            dc->bitBlt(x, y, m_bitmap, {source, kHeaderHeight, source + width, kHeaderHeight + kCellHeight});
            dc->setTextColor(cell.textColor);
            platform::gfx::Rect box{x, y, x + kCellWidth - 1, y + kCellHeight - 1};
            dc->drawText(std::to_string(static_cast<unsigned>(cell.date.day())), box,
                         platform::gfx::DT_CENTER | platform::gfx::DT_VCENTER | platform::gfx::DT_SINGLELINE);
        }
    }
    dc->flush();
    return image;
}

// The image is copied unscaled, so a larger item rectangle keeps its old content to the right of
// the grid and below it.
void CalenderWnd::draw(platform::gfx::Dc& dc, const platform::gfx::Rect& item) const {
    if (!isMonthShown()) {
        dc.fillRect(item, platform::gfx::sysColor(platform::gfx::COLOR_BTNFACE));
        return;
    }
    const platform::gfx::Bitmap image = drawImage();
    dc.bitBlt(item.left, item.top, image, {0, 0, kWidth, kHeight});
}
