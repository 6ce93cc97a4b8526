#include <gtest/gtest.h>

#include <QImage>
#include <set>

#include "support/PeerSkip.h"
#include "support/TestSupport.h"

namespace {

/// Every sheet loads and shows more than a few colours; the sheet of shapes (no text, whose
/// glyphs follow the fonts installed) equals the committed one, up to a small colour tolerance
/// for smoothed edges, as ImageMagick's compare counts it.
TEST(AnnotGallery, SheetsAreDrawnAndTheShapesMatchTheGolden) {
    kytest::TempDir dir;
    const auto result = kytest::run({kytest::toolPath("annot-gallery"), "--out", dir.path()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    for (const char* name : {"shapes", "text", "shutters", "lines", "points", "regions", "echo"}) {
        QImage sheet(QString::fromStdString(dir.file(std::string(name) + ".png")));
        ASSERT_FALSE(sheet.isNull()) << name;
        std::set<QRgb> colours;
        for (int y = 0; y < sheet.height(); y += 2) {
            for (int x = 0; x < sheet.width(); x += 2) {
                colours.insert(sheet.pixel(x, y));
            }
        }
        EXPECT_GT(colours.size(), 4u) << name << " looks blank";
    }
    if (!kytest::haveProgram("compare")) {
        KY_SKIP_WITHOUT_PEER("ImageMagick's compare is not installed");
    }
    const std::string golden = std::string(KY_SOURCE_DIR) + "/tests/fixtures/annot-gallery/shapes.png";
    const auto diff =
        kytest::run({"compare", "-metric", "AE", "-fuzz", "3%", golden, dir.file("shapes.png"), "null:"});
    // compare prints the count of differing pixels on its error output.
    EXPECT_EQ(diff.err.substr(0, diff.err.find_first_of(" \n")), "0") << diff.err;
}

} // namespace
