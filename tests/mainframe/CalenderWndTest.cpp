// The calendar's month grid: its layout of every month against Python's calendar, clicks mapped
// to days, the range rules, and the cell backgrounds it draws (read back from the image by
// geometry and colour, never from the glyphs).

#include <gtest/gtest.h>

#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "ClientTestSupport.h"
#include "core/messages/Language.h"
#include "mainframe/CalenderWnd.h"
#include "mainframe/CivilDay.h"
#include "platform/gfx/Dc.h"
#include "platform/gfx/SystemColors.h"
#include "support/TestSupport.h"

namespace {

using platform::gfx::ColorRef;

/// For a shown month: the cell index of day 1, the month's length and the first cell's day.
std::string layoutOf(const CalenderWnd& grid) {
    int first = -1;
    int length = 0;
    for (int cell = 0; cell < CalenderWnd::kRows * CalenderWnd::kColumns; ++cell) {
        const CalenderWnd::Cell c = grid.cellAt(cell / CalenderWnd::kColumns, cell % CalenderWnd::kColumns);
        if (c.style == CalenderWnd::kOtherMonth)
            continue;
        if (first < 0)
            first = cell;
        ++length;
    }
    const unsigned firstDay = static_cast<unsigned>(grid.cellAt(0, 0).date.day());
    return std::to_string(first) + " " + std::to_string(length) + " " + std::to_string(firstDay);
}

/// A pixel of the cell's background away from the centred number.
ColorRef backgroundOf(const platform::gfx::Bitmap& image, int row, int column) {
    const int x = column == 0 ? 3 : CalenderWnd::kCellWidth * column + 3;
    return platform::gfx::fromPixel(
        image.row(CalenderWnd::kHeaderHeight + row * CalenderWnd::kCellHeight + 3)[x]);
}

} // namespace

TEST(CalenderWnd, EveryMonthFrom1900To2100AgreesWithPython) {
    CalenderWnd grid;
    grid.clock = [] { return kytest::noonOf(1850, 1, 1); };
    std::ostringstream ours;
    for (int year = 1900; year <= 2100; ++year) {
        for (int month = 1; month <= 12; ++month) {
            grid.showMonth(year, month);
            ours << year << "-" << month << " " << layoutOf(grid) << "\n";
        }
    }
    const kytest::RunResult python = kytest::runPython(R"(
import calendar
for year in range(1900, 2101):
    for month in range(1, 13):
        weekday, length = calendar.monthrange(year, month)
        first = (weekday + 1) % 7   # Sunday first
        previous = calendar.monthrange(year - 1, 12)[1] if month == 1 else calendar.monthrange(year, month - 1)[1]
        first_day = 1 if first == 0 else previous - first + 1
        print(f"{year}-{month} {first} {length} {first_day}")
)");
    ASSERT_EQ(python.exitCode, 0) << python.err;
    EXPECT_EQ(ours.str(), python.out);
}

TEST(CalenderWnd, ClicksAndRanges) {
    CalenderWnd grid;
    int completed = 0;
    grid.onRangeComplete = [&completed] { ++completed; };
    grid.showMonth(2024, 2); // begins on a Thursday, 29 days
    const struct {
        int x, y;
        int day; ///< 0: nothing
    } clicks[] = {
        {0, 40, 0},                 // left of the grid
        {1, 26, 0},                 // the header
        {1, 27, 0},                 // 28 January
        {4 * 33 + 1, 27, 20240201}, // the first cell of Thursday
        {4 * 33 + 1 + 32, 27 + 25, 20240201},
        {5 * 33 + 1, 27, 20240202},
        {1, 27 + 26, 20240204},
        {4 * 33 + 1, 27 + 4 * 26, 20240229},
        {5 * 33 + 1, 27 + 4 * 26, 0}, // 1 March
        {231, 182, 0},
        {232, 40, 0},
        {100, 209, 0},
    };
    for (const auto& c : clicks) {
        const std::optional<int> day = grid.dayAt(c.x, c.y);
        EXPECT_EQ(day.value_or(0), c.day) << c.x << "," << c.y;
    }

    // The same day twice: a one-day range, and the dialog is told.
    EXPECT_FALSE(grid.onLeftButton(5 * 33 + 1, 27));
    EXPECT_TRUE(grid.onLeftButton(5 * 33 + 1, 27));
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(grid.rangeStart(), 20240202);
    EXPECT_EQ(grid.rangeEnd(), 20240202);
    // A click after a full range starts a new one.
    EXPECT_FALSE(grid.clickDay(20240220));
    EXPECT_EQ(grid.rangeEnd(), 0);
    EXPECT_TRUE(grid.clickDay(20240205));
    EXPECT_EQ(grid.getRangeStart().text(), "20240220");
    EXPECT_EQ(grid.getRangeEnd().text(), "20240205");
    // Off the month, nothing happens.
    EXPECT_FALSE(grid.onLeftButton(1, 27));
    EXPECT_EQ(grid.rangeStart(), 20240220);

    // The range from two dates: an invalid or empty date counts 0.
    ConditionDate invalid{ConditionDate::Invalid, {}};
    grid.setRange(ConditionDate::of(2024, 3, 1), invalid);
    EXPECT_EQ(grid.rangeStart(), 20240301);
    EXPECT_EQ(grid.rangeEnd(), 0);
    EXPECT_EQ(grid.getRangeEnd().status, ConditionDate::Null);
    grid.setRangeValues(20240230, 0);
    EXPECT_EQ(grid.getRangeStart().status, ConditionDate::Invalid) << "no real day";
}

TEST(CalenderWnd, CellBackgroundsByPrecedence) {
    CalenderWnd grid;
    grid.clock = [] { return kytest::noonOf(2024, 2, 20); };
    grid.showMonth(2024, 2);
    grid.setRangeValues(20240213, 20240209); // Friday 9th to Tuesday 13th, given reversed
    const platform::gfx::Bitmap image = grid.drawImage();
    ASSERT_EQ(image.width(), 232);
    ASSERT_EQ(image.height(), 183);

    // The bitmap's own cell colours, read where the grid reads them.
    const platform::gfx::Bitmap empty = [] {
        CalenderWnd plain;
        plain.clock = [] { return kytest::noonOf(2024, 6, 1); };
        plain.showMonth(2021, 2); // begins on a Monday
        return plain.drawImage();
    }();
    const ColorRef normal = backgroundOf(empty, 0, 2);
    const ColorRef sunday = backgroundOf(empty, 1, 0);
    const ColorRef saturday = backgroundOf(empty, 1, 6);
    const ColorRef other = backgroundOf(empty, 5, 3);
    ASSERT_NE(normal, sunday);
    ASSERT_NE(normal, saturday);
    ASSERT_NE(normal, other);

    const struct {
        const char* description;
        int row, column;
        CalenderWnd::CellStyle style;
    } cells[] = {
        {"28 January: another month, not Sunday", 0, 0, CalenderWnd::kOtherMonth},
        {"Friday 9th in the range", 1, 5, CalenderWnd::kInRange},
        {"Saturday 10th: the range wins", 1, 6, CalenderWnd::kInRange},
        {"Sunday 11th: the range wins", 2, 0, CalenderWnd::kInRange},
        {"Wednesday 14th", 2, 3, CalenderWnd::kNormal},
        {"Saturday 17th", 2, 6, CalenderWnd::kSaturday},
        {"Sunday 18th", 3, 0, CalenderWnd::kSunday},
        {"today, the 20th", 3, 2, CalenderWnd::kToday},
        {"2 March", 4, 6, CalenderWnd::kOtherMonth},
    };
    const ColorRef inRange = backgroundOf(image, 1, 5);
    const ColorRef today = backgroundOf(image, 3, 2);
    for (const auto& c : cells) {
        EXPECT_EQ(grid.cellAt(c.row, c.column).style, c.style) << c.description;
        const ColorRef want = c.style == CalenderWnd::kInRange    ? inRange
                              : c.style == CalenderWnd::kToday    ? today
                              : c.style == CalenderWnd::kSunday   ? sunday
                              : c.style == CalenderWnd::kSaturday ? saturday
                              : c.style == CalenderWnd::kNormal   ? normal
                                                                  : other;
        EXPECT_EQ(backgroundOf(image, c.row, c.column), want) << c.description;
    }
    EXPECT_NE(inRange, today);
    EXPECT_NE(inRange, normal);
    EXPECT_NE(today, normal);
    EXPECT_EQ(grid.cellAt(0, 0).textColor, platform::gfx::makeRgb(150, 150, 150));
    EXPECT_EQ(grid.cellAt(3, 0).textColor, platform::gfx::makeRgb(255, 0, 0));
    EXPECT_EQ(grid.cellAt(2, 6).textColor, platform::gfx::makeRgb(0, 0, 255));

    // Column 0 is 34 wide: its last pixel column is the next style's grid line, as in every
    // other column's last.
    const int y = CalenderWnd::kHeaderHeight + 3;
    EXPECT_EQ(image.pixel(33, y), image.pixel(66, y));
    EXPECT_NE(image.pixel(33, y), image.pixel(34, y));
}

TEST(CalenderWnd, TheWeekdayHeaderSpeaksTheInterfacesLanguage) {
    // Per language, the header band's text pixels in each column: Sunday's red, Saturday's blue,
    // the others black. Only the names differ between the languages.
    const auto header = [](const char* language) {
        util::setLanguage(language);
        CalenderWnd grid;
        grid.clock = [] { return kytest::noonOf(2024, 3, 15); };
        grid.showMonth(2024, 3);
        const platform::gfx::Bitmap image = grid.drawImage();
        std::vector<std::string> columns;
        for (int column = 0; column < CalenderWnd::kColumns; ++column) {
            const ColorRef ink = column == 0   ? platform::gfx::makeRgb(255, 0, 0)
                                 : column == 6 ? platform::gfx::makeRgb(0, 0, 255)
                                               : platform::gfx::makeRgb(0, 0, 0);
            std::string pixels;
            const int left = column == 0 ? 0 : CalenderWnd::kCellWidth * column + 1;
            for (int y = 0; y < CalenderWnd::kHeaderHeight - 1; ++y)
                for (int x = left; x < left + CalenderWnd::kCellWidth - 1; ++x)
                    pixels += image.pixel(x, y) == ink ? '#' : '.';
            columns.push_back(pixels);
        }
        return columns;
    };
    const std::vector<std::string> english = header("en");
    const std::vector<std::string> japanese = header("ja");
    util::setLanguage("en");
    for (int column = 0; column < CalenderWnd::kColumns; ++column) {
        EXPECT_NE(english[column].find('#'), std::string::npos) << column;
        EXPECT_NE(japanese[column].find('#'), std::string::npos) << column;
        EXPECT_NE(english[column], japanese[column]) << column;
    }
}

TEST(CalenderWnd, NothingDrawnOutsideTheYearsOrMonths) {
    const platform::gfx::Rect item{0, 0, 240, 190};
    for (const auto& [year, month] :
         {std::pair{0, 5}, std::pair{3000, 1}, std::pair{2024, 13}, std::pair{2024, 0}}) {
        CalenderWnd grid;
        grid.showMonth(year, month);
        EXPECT_FALSE(grid.isMonthShown());
        EXPECT_FALSE(grid.dayAt(100, 100).has_value());
        platform::gfx::Bitmap surface(240, 190, platform::gfx::makeRgb(1, 2, 3));
        auto dc = platform::gfx::createMemoryDc(surface);
        ASSERT_TRUE(dc);
        grid.draw(*dc, item);
        dc->flush();
        EXPECT_EQ(surface.pixel(120, 100), platform::gfx::sysColor(platform::gfx::COLOR_BTNFACE))
            << year << month;
    }
    CalenderWnd grid;
    grid.showMonth(2999, 12);
    platform::gfx::Bitmap surface(240, 190, platform::gfx::makeRgb(1, 2, 3));
    auto dc = platform::gfx::createMemoryDc(surface);
    grid.draw(*dc, {4, 5, 240, 190});
    dc->flush();
    EXPECT_EQ(surface.pixel(2, 2), platform::gfx::makeRgb(1, 2, 3)) << "drawn at the item's top left";
    EXPECT_NE(surface.pixel(10, 40), platform::gfx::makeRgb(1, 2, 3));
}
