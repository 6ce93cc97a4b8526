/*
 * Runs the gallery program into a temporary directory and checks that each listed control left a
 * readable picture that is not blank.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <set>

#include "support/TestSupport.h"

namespace {

TEST(GalleryTest, WritesAScreenshotOfEveryControl) {
    kytest::TempDir dir;
    const auto result = kytest::run({kytest::toolPath("controls-gallery"), "--out", dir.path()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    for (const char* name :
         {"buttons", "progress", "inputs", "splitter", "studylist", "menu1", "menu2", "menu3", "toolbar"}) {
        QImage shot(QString::fromStdString(dir.file(std::string(name) + ".png")));
        ASSERT_FALSE(shot.isNull()) << name;
        EXPECT_GT(shot.width(), 50) << name;
        std::set<QRgb> colours;
        // Every second pixel in both directions is enough to count colours; a blank or
        // single-coloured picture stays far below nine.
        for (int y = 0; y < shot.height(); y += 2) {
            for (int x = 0; x < shot.width(); x += 2) {
                colours.insert(shot.pixel(x, y));
            }
        }
        EXPECT_GT(colours.size(), 8u) << name << " looks blank";
    }
}

} // namespace
