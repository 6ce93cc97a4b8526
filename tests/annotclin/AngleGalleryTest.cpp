// The gallery's sheet of the angle and index kinds: it loads, and every kind draws something
// on every view (upright, turned, mirrored), so that no kind is left out of a stored section.
#include <gtest/gtest.h>

#include <QImage>
#include <string>

#include "support/TestSupport.h"

namespace AngleGalleryTest {

/// The sheet's cells: one column per kind, one row per view, 250 pixels square.
constexpr int kCell = 250;
constexpr int kKinds = 12;
constexpr int kViews = 3;
/// The background of a cell where nothing is drawn.
constexpr QRgb kBackground = 0xff282828;

TEST(AngleGallery, EveryKindDrawsOnEveryView) {
    kytest::TempDir dir;
    const auto result = kytest::run({kytest::toolPath("annot-gallery"), "--out", dir.path()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const QImage sheet(QString::fromStdString(dir.file("angles.png")));
    ASSERT_FALSE(sheet.isNull());
    ASSERT_EQ(sheet.width(), kKinds * kCell);
    ASSERT_EQ(sheet.height(), kViews * kCell);
    for (int row = 0; row < kViews; ++row) {
        for (int column = 0; column < kKinds; ++column) {
            int drawn = 0;
            for (int y = row * kCell; y < (row + 1) * kCell; ++y) {
                for (int x = column * kCell; x < (column + 1) * kCell; ++x) {
                    drawn += sheet.pixel(x, y) != kBackground ? 1 : 0;
                }
            }
            EXPECT_GT(drawn, 200) << "kind " << column << ", view " << row;
        }
    }
}

} // namespace AngleGalleryTest
