#include <gtest/gtest.h>

#include <QImage>
#include <set>

#include "support/DicomFixtures.h"
#include "support/TestSupport.h"

TEST(ListsGallery, WritesTheStudyViewTheTargetListAndTheSeriesPane) {
    const dicomfix::Corpus& corpus = dicomfix::corpus();
    ASSERT_TRUE(corpus.made);
    kytest::TempDir dir;
    const auto result = kytest::run({kytest::toolPath("lists-gallery"), "--out", dir.path(), "--dicom",
                                     corpus.dir.file("sc.dcm"), "--dicom", corpus.dir.file("mf.dcm")});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    for (const char* name : {"studyview", "targetlist", "seriesview", "transferdlg", "movingdlg", "ftpdlg"}) {
        QImage shot(QString::fromStdString(dir.file(std::string(name) + ".png")));
        ASSERT_FALSE(shot.isNull()) << name;
        EXPECT_GT(shot.width(), 300) << name;
        std::set<QRgb> colours;
        for (int y = 0; y < shot.height(); y += 2) {
            for (int x = 0; x < shot.width(); x += 2) {
                colours.insert(shot.pixel(x, y));
            }
        }
        EXPECT_GT(colours.size(), 12u) << name << " looks blank";
    }
}
