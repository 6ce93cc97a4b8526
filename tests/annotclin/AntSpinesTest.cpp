// The spine labels: arrows read from the numbered keys of one section until the first empty
// label, drawn in the chain's style, hit by arrow, saved with numbering from 1; the selective
// copy of the section gives the arrows the whole copy gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "annot/AntArrow.h"
#include "annot/HandleCode.h"
#include "annot/TestAnt.h"
#include "annotclin/AntSpine2.h"
#include "annotclin/AntSpines.h"
#include "annotclin/SpineSection.h"
#include "core/geometry/dPoint.h"
#include "core/messages/Messages.h"
#include "core/settings/IniFileManager.h"
#include "support/RecordingDc.h"

namespace AntSpinesTest {

namespace gfx = platform::gfx;

// Loading and saving use this one section name, so text written by savedText can be parsed again
// and compared as a whole with text from another object.
constexpr const char* kSection = "ANT:1";

// Parses an in-memory section made of the header, the type line and the caller's keys. A failed
// load is recorded as a test failure but the object is still returned. Callers join further keys
// straight onto kChain, which works because it ends with a line break.
std::unique_ptr<AntSpines> loadedFrom(const std::string& keys) {
    const std::string text = std::string("[") + kSection + "]\nTYPE=spine\n" + keys;
    IniFileManager ini;
    ini.parseText(text.data(), static_cast<int>(text.size()));
    auto spine = std::make_unique<AntSpines>("", "", 0);
    EXPECT_TRUE(spine->loadIni(ini, kSection));
    return spine;
}

// Saves into a fresh store, so the text holds nothing but what the object itself writes. Equal
// texts therefore mean that every saved key and value agrees, which the tests use as their
// equality check for both chains and single arrows.
std::string savedText(const AntObject& ant) {
    IniFileManager out;
    ant.saveIni(out, kSection);
    return out.toString();
}

/// Three arrows pointing left at x = 100, 40 units apart, captioned C3, C4, C5.
const char* const kChain = "COLOR=255,0,0\nLINEWIDTH=2\nDIRECTION=Top\nSTART_LABEL=2\nARROW=1\n"
                           "PTS:1=100,100\nPTE:1=160,100\nPTPOS:1=1.5,2.5,-3\nLABEL:1=C3\n"
                           "PTS:2=100,140\nPTE:2=160,140\nPTPOS:2=0,0,1\nLABEL:2=C4\n"
                           "PTS:3=100,180\nPTE:3=160,180\nPTPOS:3=0,0,2\nLABEL:3=C5\n";

// The label alone decides whether an arrow exists. Points without LABEL:1 give no arrow, an empty
// LABEL:1 hides the valid LABEL:2, and a gap at 3 means LABEL:4 is not reached, leaving L1 and L2.
TEST(AntSpines, ChainsEndAtTheFirstMissingLabelAndMissingPointsReadZero) {
    util::loadMessageTable("en");
    const struct {
        const char* keys;
        std::vector<std::string> labels;
    } cases[] = {
        {"PTS:1=1,2\nPTE:1=3,4\n", {}},
        {"LABEL:1=\nLABEL:2=C2\n", {}},
        {"LABEL:1=L1\nLABEL:2=L2\nLABEL:4=L4\n", {"L1", "L2"}},
        {kChain, {"C3", "C4", "C5"}},
    };
    for (const auto& c : cases) {
        auto spine = loadedFrom(c.keys);
        std::vector<std::string> captions;
        for (const auto& arrow : spine->getArrows()) {
            captions.push_back(arrow->getCaption());
        }
        EXPECT_EQ(captions, c.labels) << c.keys;
    }

    // PTS:1 is absent, yet LABEL:1 still makes an arrow, with both ends at 0,0. The second arrow
    // has a start but no end, so it runs from 5,5 to 0,0: a missing end is not taken from the
    // start.
    auto gapped = loadedFrom("LABEL:1=L1\nPTS:2=5,5\nLABEL:2=L2\n");
    ASSERT_EQ(gapped->getArrows().size(), 2u);
    EXPECT_EQ(gapped->getArrows()[0]->getSegment(), LineSegment(0, 0, 0, 0));
    EXPECT_EQ(gapped->getArrows()[1]->getSegment(), LineSegment(5, 5, 0, 0));
    EXPECT_EQ(gapped->getArrows()[0]->getPatientPosition(), dPoint(0, 0, 0));

    auto chain = loadedFrom(kChain);
    EXPECT_EQ(chain->getDirection(), "Top");
    EXPECT_EQ(chain->getStartLabel(), 2);
    EXPECT_EQ(chain->getArrowKind(), 1);
    EXPECT_EQ(chain->getArrows()[0]->getPatientPosition(), dPoint(1.5, 2.5, -3));
    EXPECT_EQ(chain->getArrows()[0]->getArrowKind(), 1);
    // Every arrow takes the chain's base keys.
    EXPECT_EQ(chain->getArrows()[2]->getColor(), gfx::makeRgb(255, 0, 0));
    // The last arrow is checked rather than the first, so a style that reached just the head of
    // the chain would be noticed.
    EXPECT_EQ(chain->getArrows()[2]->getStoredLineWidth(), 2);
}

// The index counts from 0 through 29 texts: T1 sits at 7, L1 at 19 and S5 at 28, the last place.
// An unknown text such as X9 also gives 0, so a result of 0 does not tell C1 from a text that was
// not found.
TEST(AntSpines, TheStartLabelIsTheIndexOfItsTextOrZero) {
    util::loadMessageTable("en");
    EXPECT_EQ(AntSpines("C1", "Top", 0).getStartLabel(), 0);
    EXPECT_EQ(AntSpines("L1", "Top", 0).getStartLabel(), 19);
    EXPECT_EQ(AntSpines("S5", "Bottom", 0).getStartLabel(), 28);
    EXPECT_EQ(AntSpines("X9", "Top", 0).getStartLabel(), 0);
    EXPECT_EQ(AntSpines("", "", 0).getLabels().size(), 29u);
    EXPECT_EQ(AntSpines("", "", 0).getLabels()[7], "T1");
}

TEST(AntSpines, EmptyChainsDrawAndHitNothing) {
    // A base key without any label gives a chain that loads successfully but holds no arrows.
    auto spine = loadedFrom("COLOR=1,2,3\n");
    auto image = annottest::imageAt(1.0);
    kytest::RecordingDc dc;
    spine->draw(false, &dc, image.get(), nullptr, 0, true, 1, -1);
    EXPECT_TRUE(dc.calls.empty());
    // Missing points read as 0,0, so a stray arrow made from no keys would be hit at the first
    // point. The second is where the first arrow of kChain starts.
    for (const gfx::Point p : {gfx::Point{0, 0}, gfx::Point{100, 100}}) {
        EXPECT_EQ(spine->hitTest(image.get(), p, 0, -1), handle::kNone);
    }
}

// A code carries the arrow's index from 0 in its upper 16 bits and the part that was hit in the
// lower ones. The third arrow has index 2, so its far end at 160,180 answers 0x20000 + 5, and a
// point one pixel off its middle answers 0x20000 + 1.
TEST(AntSpines, HitsNameTheArrowInTheUpperHalf) {
    auto spine = loadedFrom(kChain);
    auto image = annottest::imageAt(1.0, 1.0, 0, false, 400, 400);
    const struct {
        gfx::Point point;
        int code;
    } cases[] = {
        {{100, 100}, makeHandleCode(handle::kFirstEnd, 0)},
        {{130, 140}, makeHandleCode(handle::kBody, 1)},
        {{160, 180}, 0x20005},
        {{130, 181}, 0x20001},
        {{300, 300}, handle::kNone},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(spine->hitTest(image.get(), c.point, 0, -1), c.code) << c.point.x << "," << c.point.y;
    }
}

TEST(AntSpines, ArrowsDrawInTheChainsStyle) {
    auto spine = loadedFrom(std::string(kChain) + "DRAWTYPE=2\nFONTSIZE=200\n");
    // The colour changes after the load, when the arrows have already been read with
    // COLOR=255,0,0. They must show the new blue once the chain has been drawn.
    spine->setColor(gfx::makeRgb(0, 0, 255));
    auto image = annottest::imageAt(2.0, 1.0, 0, false, 400, 400);
    kytest::RecordingDc dc;
    spine->draw(false, &dc, image.get(), nullptr, 0, false, 1, -1);
    EXPECT_FALSE(dc.calls.empty());
    for (const auto& arrow : spine->getArrows()) {
        EXPECT_EQ(arrow->getColor(), gfx::makeRgb(0, 0, 255));
        EXPECT_EQ(arrow->getDrawType(), 2);
        EXPECT_EQ(arrow->getLineWidth(image.get()), spine->getLineWidth(image.get()));
        EXPECT_EQ(arrow->getFontSize(image.get()), spine->getFontSize(image.get()));
    }
    std::size_t texts = 0;
    for (const auto& call : dc.calls) {
        // The conditional binds more loosely than the || operators, so each call adds 1 if its
        // text is one of the three captions and 0 otherwise. The check below asks for at least
        // three, which leaves room for a caption drawn in more than one call.
        texts += call.text == "C3" || call.text == "C4" || call.text == "C5" ? 1 : 0;
    }
    EXPECT_GE(texts, 3u);
}

TEST(AntSpines, SaveLoadCloneAndEditsKeepTheArrows) {
    auto spine = loadedFrom(kChain);
    const std::string once = savedText(*spine);
    // Numbering restarts at 1 however the keys were numbered.
    auto renumbered = loadedFrom("LABEL:1=T1\nPTS:1=7,8\nPTE:1=9,10\nLABEL:2=T2\n");
    const std::string text = savedText(*renumbered);
    // The expected run also fixes the key order within an arrow, the sixteen decimals of PTPOS,
    // and that points which were never given are written out as 0,0 for the second arrow.
    EXPECT_NE(
        text.find("PTS:1=7,8\nPTE:1=9,10\nPTPOS:1=0.0000000000000000,0.0000000000000000,0.0000000000000000\n"
                  "LABEL:1=T1\nPTS:2=0,0\n"),
        std::string::npos)
        << text;
    EXPECT_EQ(text.find("PTS:3"), std::string::npos);

    IniFileManager again;
    again.parseText(once.data(), static_cast<int>(once.size()));
    AntSpines reloaded("", "", 0);
    ASSERT_TRUE(reloaded.loadIni(again, kSection));
    // Saving what was loaded from a save must give the same text again, so repeated load and save
    // rounds do not drift.
    EXPECT_EQ(savedText(reloaded), once);

    // The user is set before cloning, so the copy has to carry a value that did not come from the
    // file. The first source arrow stands for the expected user of each cloned arrow.
    spine->setUserId("reader");
    auto cloned = spine->clone();
    EXPECT_EQ(savedText(*cloned), savedText(*spine));
    for (const auto& arrow : dynamic_cast<AntSpines&>(*cloned).getArrows()) {
        EXPECT_EQ(arrow->getUserId(), spine->getArrows()[0]->getUserId());
    }

    // Creation, dragging and turning are accepted with their normal return values, but none may
    // alter the chain. The saved text taken here is compared again at the end, after the whole
    // sequence.
    const std::string before = savedText(*spine);
    auto image = annottest::imageAt(1.0, 1.0, 0, false, 400, 400);
    EXPECT_TRUE(spine->transform(30, 5, 5));
    spine->beginCreate(image.get(), {1, 1}, 0, 0);
    spine->dragCreate(image.get(), {50, 50}, 0);
    EXPECT_EQ(spine->endCreateStep(image.get(), {50, 50}, 0), 1);
    EXPECT_TRUE(spine->beginDrag(image.get(), {100, 100}, 0x00004));
    spine->drag(image.get(), {300, 300});
    EXPECT_TRUE(spine->endDrag(image.get(), {300, 300}));
    // The arrows span 100 to 160 across and 100 to 180 down, well within this rectangle, and the
    // chain still answers false.
    EXPECT_FALSE(spine->isInside({0, 0, 1000, 1000}));
    EXPECT_EQ(savedText(*spine), before);
}

/// A store that notes every key its readers ask for.
class NotingIni : public IniFileManager {
public:
    // Notes the key and then passes the call on, so a reader gets the same answer as from the
    // plain store. Keys are seen only if the read goes through getString or hasKey, the two calls
    // overridden here.
    std::string getString(const std::string& section, const std::string& key,
                          const std::string& def) const override {
        asked.insert(key);
        return IniFileManager::getString(section, key, def);
    }
    bool hasKey(const std::string& section, const std::string& key) const override {
        asked.insert(key);
        return IniFileManager::hasKey(section, key);
    }
    // Mutable because both overrides are const. A set keeps each key once, so its size counts
    // distinct keys however often one is asked for.
    mutable std::set<std::string> asked;
};

TEST(AntSpines, TheSelectiveCopyCarriesEveryKeyAnArrowReads) {
    // Every key the readers of an arrow and of a spine circle ask for is carried over.
    NotingIni noting;
    AntArrow probe(0, false, 0);
    // The store is empty and the load's result is ignored; what matters is which keys were asked
    // for.
    probe.loadIni(noting, kSection);
    const auto& carried = spinesection::arrowKeys();
    // The check runs one way: each key asked for must be in the carried list, while the list may
    // hold more.
    for (const std::string& key : noting.asked) {
        EXPECT_NE(std::find(carried.begin(), carried.end(), key), carried.end()) << key;
    }
    NotingIni notingCircle;
    AntSpine2 circle(0, 20);
    circle.loadIni(notingCircle, kSection);
    const auto& circleCarried = spinesection::circleKeys();
    // This also proves that the circle asked for something; with an empty set the loop below would
    // pass without checking anything.
    EXPECT_GT(notingCircle.asked.size(), noting.asked.size());
    for (const std::string& key : notingCircle.asked) {
        EXPECT_NE(std::find(circleCarried.begin(), circleCarried.end(), key), circleCarried.end()) << key;
    }

    // The chain read through the whole copy of the section, as a reference.
    const std::string keys = std::string(kChain) +
                             "RATE=2\nJSCALE=1.5\nRESULTPOS=4,5\nQLV_COLOR=1,2,3\nFONTSIZE=150\nF_RATE=2\n"
                             "W_RATE=2\nOBJ_DEGREE=10\nHASNO=true\nNO=3\nUNIT_DISTANCE=1\nUSERID=u\n";
    const std::string text = std::string("[") + kSection + "]\n" + keys;
    IniFileManager source;
    source.parseText(text.data(), static_cast<int>(text.size()));
    auto spine = loadedFrom(keys);
    ASSERT_EQ(spine->getArrows().size(), 3u);
    // Rebuilds each arrow by hand. The whole section is copied, then the numbered keys are written
    // over the plain ones a single arrow reads: PTS:n to START, PTE:n to END, LABEL:n to TEXT,
    // PTPOS:n to PTPOS. A style key lost in the selective copy would make the saved texts differ.
    for (int n = 1; n <= 3; ++n) {
        const std::string k = std::to_string(n);
        IniFileManager whole;
        whole.copySection(source, kSection);
        whole.setInt(kSection, "ARROW", 1);
        whole.setPoint(kSection, "START", source.getPoint(kSection, "PTS:" + k, {0, 0}));
        whole.setPoint(kSection, "END", source.getPoint(kSection, "PTE:" + k, {0, 0}));
        whole.setValue(kSection, "TEXT", source.getValue(kSection, "LABEL:" + k, ""));
        whole.setDPoint(kSection, "PTPOS", source.getDPoint(kSection, "PTPOS:" + k, {0, 0, 0}));
        AntArrow reference(1, false, 0);
        ASSERT_TRUE(reference.loadIni(whole, kSection));
        // Keys count from 1 and the arrows from 0.
        const AntArrow& read = *spine->getArrows()[n - 1];
        EXPECT_EQ(savedText(read), savedText(reference)) << n;
        EXPECT_EQ(read.getPatientPosition(), reference.getPatientPosition()) << n;
        // HASNO=true stands in the chain's section, so the flag must have reached each arrow.
        EXPECT_TRUE(read.isNumbered()) << n;
    }
}

} // namespace AntSpinesTest
