// Text, stamp, template and bitmap sections a damaged or hostile file may hold: places at the
// ends of the 32-bit range, the largest stamps, odd STAMP lengths, figure points beyond int,
// spacings that make the figure vanishingly small or huge, turns of 2^31 degrees and pictures
// stretched over the whole range load, draw plain and smoothed into a picture at two zooms,
// turned and mirrored, hit-test, take corner and body drags, mirror and save again (the
// sanitizer build runs this too).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "annot/Annotation.h"
#include "annot/AnnotationSets.h"
#include "annot/AntObject.h"
#include "annot/TestAnt.h"
#include "annotclin/LabelKinds.h"
#include "core/settings/IniFileManager.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Dc.h"
#include "support/TestSupport.h"

namespace gfx = platform::gfx;

namespace LabelHostileSectionsTest {

const std::string kLow = "-2147483648";
const std::string kHigh = "2147483647";
const std::string kWhole = kLow + "," + kLow + "," + kHigh + "," + kHigh;

/// The sections: each loads, so the set holds one object per section.
std::vector<std::string> hostileSections(const std::string& picture) {
    std::string manyPairs;
    for (int n = 0; n < 70000; ++n)
        manyPairs += std::to_string(n % 2 ? n : -n) + "," + (n % 3 ? kHigh : kLow) + ",";
    return {
        "TYPE=text\nCAPTION=edge\nPOINT=" + kHigh + "," + kHigh + "\n",
        "TYPE=text\nCAPTION=" + std::string(5000, 'W') + "%CR%%CR%x\nPOINT=" + kLow + "," + kLow +
            "\nOBJ_DEGREE=45\n",
        // 10 x 3 needs 24 digits: 25 is odd and one too many.
        "TYPE=stamp\nRECT=" + kWhole + "\nCX=10\nCY=3\nSTAMP=" + std::string(25, 'F') + "\n",
        "TYPE=stamp\nRECT=" + kHigh + "," + kHigh + "," + kHigh + "," + kHigh +
            "\nCX=8192\nCY=2\nSTAMP=" + std::string(2 * 2048 + 1, 'A') + "\n",
        "TYPE=stamp\nRECT=" + kLow + ",0," + kHigh +
            ",1\nCX=1\nCY=8192\nSTAMP=" + std::string(8 * 8192, 'C') + "\nOBJ_DEGREE=30\n",
        "TYPE=template\nOBJ_CENTER=" + kHigh + "," + kLow + "\nDEG=" + kHigh +
            "\nSUB=true\nSPACING=1e-300\nSHAPE:1=" + kLow + "," + kLow + "," + kHigh + "," + kHigh + ",0,0," +
            kLow + "," + kLow + "\nLINE:1=" + kWhole + "\nOUTER=" + kWhole + "\n",
        "TYPE=template\nDEG=" + kLow +
            "\nSPACING=1e300\nSHAPE:1=99999999999999999999,-99999999999999999999,5,5\n",
        "TYPE=template\nPOS=" + kLow + "," + kHigh + "\nSPACING=0.0001\nSHAPE:1=" + manyPairs + "\n",
        "TYPE=bitmap\nRECT=" + kWhole + "\nPATH=" + picture + "\n",
        "TYPE=bitmap\nRECT=" + kHigh + ",0," + kLow + ",5\nPATH=" + picture + "\nOBJ_DEGREE=90\n",
        "TYPE=bitmap\nRECT=0,0,10,10\nPATH=/dev/zero\n",
    };
}

struct View {
    double zoom;
    int rotation;
    bool mirrored;
};

TEST(LabelHostileSections, ExtremeSectionsLoadDrawHitDragMirrorAndSave) {
    installAnnotationSets();
    registerLabelAnnotations();
    const kytest::TempDir folder;
    const std::string picture = folder.file("small.png");
    const auto made = kytest::run({"convert", "-size", "4x2", "xc:#20a040", picture});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const std::vector<std::string> sections = hostileSections(picture);
    std::string text = "[ANNOTATION]\nCOUNT=" + std::to_string(sections.size()) + "\n";
    for (std::size_t i = 0; i < sections.size(); ++i)
        text += "[ANT:" + std::to_string(i + 1) + "]\n" + sections[i];

    for (const View view : {View{1.0, 0, false}, View{2.0, 90, true}}) {
        IniFileManager ini;
        ini.parseText(text.data(), static_cast<int>(text.size()));
        auto image = annottest::imageAt(view.zoom, 1.0, view.rotation, view.mirrored, 64, 64);
        image->loadAnnotations(ini);
        auto* set = dynamic_cast<Annotation*>(image->getAnnotation(false));
        ASSERT_NE(set, nullptr);
        ASSERT_EQ(set->getCount(), static_cast<int>(sections.size()));

        gfx::Bitmap surface(128, 128);
        auto dc = gfx::createMemoryDc(surface);
        for (const bool smooth : {false, true})
            set->draw(smooth, dc.get(), image.get(), nullptr, true, false, nullptr);
        for (int i = 0; i < set->getCount(); ++i) {
            AntObject* object = set->getAt(i);
            for (const gfx::Point at : {gfx::Point{0, 0}, gfx::Point{32, 32}, gfx::Point{-5, 70}}) {
                const int code = object->hitTest(image.get(), at, 0, -1);
                if (code != 0 && object->beginDrag(image.get(), at, code)) {
                    object->drag(image.get(), {at.x + 40, at.y - 40});
                    object->endDrag(image.get(), {at.x + 40, at.y - 40});
                }
            }
            object->mirror(64);
            std::unique_ptr<AntObject> copy = object->clone();
            copy->transform(30, 1e9, -1e9);
        }
        for (const bool smooth : {false, true})
            set->draw(smooth, dc.get(), image.get(), nullptr, true, false, nullptr);

        IniFileManager saved;
        image->saveAnnotations(saved, false, 0, "", nullptr);
        std::vector<std::string> names;
        saved.getSectionNames(names, "ANT:");
        EXPECT_EQ(names.size(), sections.size());
    }
    AnnotationSetFactory::install(nullptr);
}

} // namespace LabelHostileSectionsTest
