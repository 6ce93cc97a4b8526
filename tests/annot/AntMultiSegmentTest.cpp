// The multi-segment measurements of the tumour-response dialogs: creation one drag per item,
// the swinging partner axis, the sums and summary texts, and the stored forms.
#include <gtest/gtest.h>

#include <string>

#include "annot/AntMultiAxis.h"
#include "annot/AntMultiLine.h"
#include "annot/HandleCode.h"
#include "annot/TestAnt.h"
#include "core/files/LogWriter.h"
#include "core/settings/IniFileManager.h"
#include "core/streams/MemZubStream.h"
#include "measure/MeasureDistance.h"
#include "measure/MeasureProduct.h"
#include "support/TestSupport.h"

namespace gfx = platform::gfx;

namespace AntMultiSegmentTest {

AntSegmentList::Item pair(LineSegment first, LineSegment second, bool minus) {
    AntSegmentList::Item item;
    item.segments[0] = first;
    item.segments[1] = second;
    item.minus = minus;
    return item;
}

AntSegmentList::Item segment(LineSegment s, bool minus) {
    // The second segment stays default, since a distance item uses just the first one.
    return pair(s, {}, minus);
}

std::string xmlOf(const AntObject& ant) {
    MemZubStream stream;
    ant.writeXml(stream);
    // The length comes from the write position, as the buffer need not end in a zero.
    return std::string(reinterpret_cast<const char*>(stream.getData()), stream.getWritePosition());
}

TEST(AntMultiAxisSums, ProductsLongestAxisAndSummary) {
    const auto image = annottest::imageAt(1.0);
    AntMultiAxis axes;
    axes.addItem(pair({0, 0, 10, 0}, {5, -2, 5, 3}, false));
    axes.addItem(pair({0, 0, 0, 4}, {0, 0, 2, 0}, true));
    axes.addItem(pair({0, 0, 3, 0}, {0, 0, 0, 3}, false));
    // A plus is written between items but not before the first; a minus is written in both places,
    // as the minus-only set below shows.
    EXPECT_EQ(axes.getSummaryText(*image), "(10*5)-(4*2)+(3*3)");
    // 50 - 8 + 9 = 51, the minus pair being subtracted.
    EXPECT_DOUBLE_EQ(axes.getProductSum(*image), 51);
    EXPECT_DOUBLE_EQ(axes.getLongestAxis(*image), 10);
    auto* product = dynamic_cast<MeasureProduct*>(axes.getMeasureResult(image.get(), 0));
    ASSERT_NE(product, nullptr);
    EXPECT_DOUBLE_EQ(product->getProduct(), 51);
    // The long axis of the result is a signed sum, 9 here, and not the longest single axis, which
    // is 10.
    EXPECT_DOUBLE_EQ(product->getLongAxis(), 10 - 4 + 3);

    AntMultiAxis minusOnly;
    minusOnly.addItem(pair({0, 0, 10, 0}, {0, 0, 0, 5}, true));
    // Minus pairs do not count towards the longest axis, so a set with nothing else answers 0
    // although its axis is 10 long.
    EXPECT_DOUBLE_EQ(minusOnly.getLongestAxis(*image), 0);
    EXPECT_EQ(minusOnly.getSummaryText(*image), "-(10*5)");

    AntMultiDistance distances;
    distances.addItem(segment({0, 0, 50, 0}, false));
    distances.addItem(segment({0, 0, 0, 12}, false));
    distances.addItem(segment({0, 0, 3, 4}, true));
    // At a scale rate of 4 the stored lengths are quartered.
    AntStyle style;
    style.rate = 4.0;
    distances.setStyle(style);
    // 50, 12 and 5 divided by 4 give 12.5, 3 and 1.25, the last one subtracted.
    EXPECT_EQ(distances.getSummaryText(*image), "12.5+3-1.25");
    EXPECT_DOUBLE_EQ(distances.getLengthSum(*image), 14.25);
    auto* sum = dynamic_cast<MeasureDistance*>(distances.getMeasureResult(image.get(), 0));
    ASSERT_NE(sum, nullptr);
    EXPECT_DOUBLE_EQ(sum->getValue(), 14.25);
}

TEST(AntMultiAxisCreation, EachDragAddsAPairAndShortDragsAddNothing) {
    const auto image = annottest::imageAt(1.0);
    AntMultiAxis axes;
    axes.beginCreate(image.get(), {10, 10}, 0, 0);
    axes.dragCreate(image.get(), {50, 10}, 0);
    ASSERT_TRUE(axes.getPending());
    // The first axis is 40 long with its middle at (30, 10). The partner crosses it there at a
    // right angle, 20 to either side, from y = -10 to y = 30.
    EXPECT_EQ(axes.getPending()->segments[1], LineSegment(30, -10, 30, 30)) << "equal diameters while drawn";
    EXPECT_EQ(axes.endCreateStep(image.get(), {50, 10}, 0), 1);
    ASSERT_EQ(axes.getItems().size(), 1u);
    // A second drag under three pixels leaves the first pair alone and still answers 1.
    axes.beginCreate(image.get(), {100, 100}, 1, 1);
    // The drag is about 1.4 pixels long and is dropped. The answer is 1 because a pair is already
    // there; the empty set below answers 0 to the same drag.
    EXPECT_EQ(axes.endCreateStep(image.get(), {101, 101}, 1), 1);
    EXPECT_EQ(axes.getItems().size(), 1u);
    EXPECT_TRUE(axes.finishCreate({0, 0}));
    // The same short drag as the first one: nothing to keep.
    AntMultiDistance empty;
    empty.beginCreate(image.get(), {100, 100}, 0, 0);
    EXPECT_EQ(empty.endCreateStep(image.get(), {101, 101}, 0), 0);
    EXPECT_FALSE(empty.finishCreate({0, 0}));
    // These annotations are not moved or turned by a transform.
    EXPECT_FALSE(axes.transform(30, 5, 5));
    EXPECT_EQ(axes.getItems()[0].segments[0], LineSegment(10, 10, 50, 10));
}

TEST(AntMultiAxisDrag, AnEndSwingsThePartnerAboutTheFixedEnd) {
    const auto image = annottest::imageAt(1.0);
    AntMultiAxis axes;
    axes.addItem(pair({0, 0, 10, 0}, {0, 0, 0, 5}, false));
    // Axes are numbered through all pairs, two to a pair: 0 and 1 belong to the first, 2 and 3 to
    // the second.
    axes.addItem(pair({0, 0, 100, 0}, {50, -50, 50, 50}, false));
    // Axis 2 is the second pair's first; code (2 << 16) | 4 grabs its first end.
    EXPECT_EQ(axes.hitTest(image.get(), {1, 1}, 0, -1), handle::kFirstEnd) << "the first pair comes first";
    // One pixel from (50, 50), the second end of axis 3, so the end is reported and not the body
    // it belongs to.
    EXPECT_EQ(axes.hitTest(image.get(), {50, 49}, 0, -1), makeHandleCode(handle::kSecondEnd, 3));
    EXPECT_EQ(axes.hitTest(image.get(), {75, 1}, 0, -1), makeHandleCode(handle::kBody, 2));
    // The code is passed in directly. At (0, 0) a hit test would find the first pair, which starts
    // at the same point.
    ASSERT_TRUE(axes.beginDrag(image.get(), {0, 0}, makeHandleCode(handle::kFirstEnd, 2)));
    axes.drag(image.get(), {100, -100});
    EXPECT_EQ(axes.getAxisSegment(2), LineSegment(100, -100, 100, 0));
    // The end moves from left of the fixed point (100, 0) to above it, a quarter turn that takes
    // an offset (x, y) to (-y, x). The partner's end (50, -50) has the offset (-50, -50), which
    // becomes (50, -50) and lands on (150, -50).
    EXPECT_EQ(axes.getAxisSegment(3), LineSegment(150, -50, 50, -50));
    EXPECT_EQ(axes.getAxisSegment(1), LineSegment(0, 0, 0, 5)) << "the other pair stays";
    axes.endDrag(image.get(), {100, -100});
    EXPECT_EQ(axes.getItems()[1].segments[1], LineSegment(150, -50, 50, -50));
    // The body of one axis moves it alone.
    ASSERT_TRUE(axes.beginDrag(image.get(), {5, 0}, makeHandleCode(handle::kBody, 0)));
    // The release alone applies the move, without a drag step before it: the axis shifts by (0,
    // 7), the difference from the grab point.
    axes.endDrag(image.get(), {5, 7});
    EXPECT_EQ(axes.getItems()[0].segments[0], LineSegment(0, 7, 10, 7));
    EXPECT_EQ(axes.getItems()[0].segments[1], LineSegment(0, 0, 0, 5));
}

TEST(AntMultiFiles, KeysMinusFlagsAndTheLegacySegment) {
    AntMultiAxis axes;
    axes.addItem(pair({1, 2, 3, 4}, {5, 6, 7, 8}, false));
    axes.addItem(pair({9, 10, 11, 12}, {13, 14, 15, 16}, true));
    IniFileManager ini;
    axes.saveIni(ini, "A");
    // The flag is written just for minus items, so a missing key reads as plus. Keys are counted
    // from 1: 2:2:END is the second axis of the second pair.
    EXPECT_EQ(ini.getString("A", "1:MINUS", "none"), "none");
    EXPECT_EQ(ini.getString("A", "2:MINUS", ""), "true");
    EXPECT_EQ(ini.getString("A", "2:2:END", ""), "15,16");
    AntMultiAxis loaded;
    ASSERT_TRUE(loaded.loadIni(ini, "A"));
    ASSERT_EQ(loaded.getItems().size(), 2u);
    EXPECT_FALSE(loaded.getItems()[0].minus);
    EXPECT_TRUE(loaded.getItems()[1].minus);
    EXPECT_EQ(loaded.getItems()[1].segments[0], LineSegment(9, 10, 11, 12));
    const std::string xml = xmlOf(loaded);
    EXPECT_NE(xml.find("<axislist>"), std::string::npos) << xml;
    // Equal positions from the front and from the back mean that the tag does not occur twice.
    EXPECT_EQ(xml.find("<minus>"), xml.rfind("<minus>")) << "only the minus pair: " << xml;
    // A missing first start key ends the list before the second pair.
    ini.setString("B", "2:1:START", "1,1");
    ini.setString("B", "2:1:END", "5,5");
    AntMultiAxis none;
    // An empty list is no failure: loading still answers true.
    ASSERT_TRUE(none.loadIni(ini, "B"));
    EXPECT_TRUE(none.getItems().empty());

    IniFileManager lines;
    lines.setString("L", "START", "0,0");
    lines.setString("L", "END", "10,0");
    lines.setString("L", "1:START", "0,5");
    lines.setString("L", "1:END", "0,9");
    lines.setString("L", "1:MINUS", "true");
    AntMultiDistance distances;
    ASSERT_TRUE(distances.loadIni(lines, "L"));
    ASSERT_EQ(distances.getItems().size(), 2u);
    EXPECT_EQ(distances.getItems()[0].segments[0], LineSegment(0, 0, 10, 0)) << "the unnumbered one first";
    EXPECT_TRUE(distances.getItems()[1].minus);
    IniFileManager again;
    distances.saveIni(again, "L");
    // Saving numbers the items afresh from 1. The one without a number becomes 1, the former 1
    // becomes 2, and the plain START key is no longer written.
    EXPECT_EQ(again.getString("L", "START", "none"), "none");
    EXPECT_EQ(again.getString("L", "2:START", ""), "0,5");
}

TEST(AntMultiFiles, ListsLongerThanAHandleCanAddressAreCut) {
    // 70,000 numbered segments: every one must stay addressable by a hit code's part index.
    std::string text = "[L]\n";
    for (int n = 1; n <= 70000; ++n) {
        text += std::to_string(n) + ":START=" + std::to_string(n) + ",0\n" + std::to_string(n) +
                ":END=" + std::to_string(n) + ",50\n";
    }
    // Declared before the log, so the folder is destroyed after the writer that keeps its file
    // there.
    kytest::TempDir logs;
    LogWriter log(LOG_DEBUG, logs.path().c_str(), "cut", 30);
    IniFile::setLogger(&log);
    // A list of exactly the most kept loses nothing and says nothing.
    IniFileManager full;
    // Parts count from 0 and keys from 1, so kMaxPart + 1 segments fit and the key numbered
    // kMaxPart + 2 is the first too many. The text is cut just before it; longer numbers ending in
    // the same digits come later, so the first match is the right one.
    const std::string lastKept = std::to_string(handle::kMaxPart + 2) + ":START";
    const std::string exact = text.substr(0, text.find(lastKept));
    full.parseText(exact.data(), static_cast<int>(exact.size()));
    AntMultiDistance whole;
    ASSERT_TRUE(whole.loadIni(full, "L"));
    EXPECT_EQ(whole.getItems().size(), handle::kMaxPart + 1);
    // The log has to be read before the long list is loaded, or its message would already be
    // there.
    EXPECT_EQ(kytest::readFile(log.currentFile()).find("list cut"), std::string::npos);

    IniFileManager ini;
    ini.parseText(text.data(), static_cast<int>(text.size()));
    AntMultiDistance distances;
    ASSERT_TRUE(distances.loadIni(ini, "L"));
    // The logger points at a local object and must be detached before that goes out of scope.
    IniFile::setLogger(nullptr);
    EXPECT_NE(kytest::readFile(log.currentFile()).find("list cut"), std::string::npos);
    ASSERT_EQ(distances.getItems().size(), handle::kMaxPart + 1);
    EXPECT_EQ(distances.getSegmentCount() - 1, static_cast<int>(handle::kMaxPart))
        << "the last part a code holds";
    AntMultiAxis axes;
    // The same section has keys such as 1:START but none of the form 1:1:START, so the pair loader
    // stops at once and still answers true.
    ASSERT_TRUE(axes.loadIni(ini, "L"));
    EXPECT_TRUE(axes.getItems().empty()) << "no pair keys";
}

} // namespace AntMultiSegmentTest
