// The gallery's sheet of the labelling kinds: it loads, and every kind draws something on
// every view (upright, turned, mirrored), so that no kind is left out of a stored section;
// the bitmap, its last kind, does not turn with the image.
#include <gtest/gtest.h>

#include <QImage>
#include <string>

#include "support/TestSupport.h"

namespace LabelGalleryTest {

/// The sheet's cells: one column per kind, one row per view, 250 pixels square.
constexpr int kCell = 250;
constexpr int kViews = 3;
/// The background of a cell where nothing is drawn.
constexpr QRgb kBackground = 0xff282828;

int drawnIn(const QImage& sheet, int row, int column) {
    int drawn = 0;
    for (int y = row * kCell; y < (row + 1) * kCell; ++y) {
        for (int x = column * kCell; x < (column + 1) * kCell; ++x) {
            drawn += sheet.pixel(x, y) != kBackground ? 1 : 0;
        }
    }
    return drawn;
}

TEST(LabelGallery, EveryKindDrawsOnEveryView) {
    kytest::TempDir dir;
    const auto result = kytest::run({kytest::toolPath("annot-gallery"), "--out", dir.path()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const QImage sheet(QString::fromStdString(dir.file("labels.png")));
    ASSERT_FALSE(sheet.isNull());
    ASSERT_EQ(sheet.width() % kCell, 0);
    ASSERT_EQ(sheet.height(), kViews * kCell);
    const int kinds = sheet.width() / kCell;
    ASSERT_GE(kinds, 1);
    for (int row = 0; row < kViews; ++row) {
        for (int column = 0; column < kinds; ++column) {
            EXPECT_GT(drawnIn(sheet, row, column), 200) << "kind " << column << ", view " << row;
        }
    }
    // The bitmap covers as many pixels upright as on the turned image: it stays upright.
    EXPECT_EQ(drawnIn(sheet, 0, kinds - 1), drawnIn(sheet, 1, kinds - 1));
}

} // namespace LabelGalleryTest
