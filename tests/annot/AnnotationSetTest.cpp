/*
 * Checks the annotation set: loading from ini sections, numbering, draw order, ownership, copying,
 * and the round trip through an image record. Most tests load LoggingAnt objects through creators
 * that the fixture registers in AntFactory. These objects report through two globals, a log of
 * draws and a count of living objects, so a test can see what the set did without real shapes. The
 * fixture empties the log before each test but leaves the live count alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "annot/Annotation.h"
#include "annot/AnnotationSets.h"
#include "annot/AntFactory.h"
#include "annot/AntList.h"
#include "annot/DrawPrimitives.h"
#include "annot/TestAnt.h"
#include "core/settings/IniFileManager.h"
#include "measure/MeasureLabelFormatter.h"
#include "support/RecordingDc.h"

using annottest::TestAnt;
namespace gfx = platform::gfx;

namespace {

/// What the test kinds drew, in order: their type names (or the name given).
std::vector<std::string> g_drawn;
// Raised by the constructor and lowered by the destructor. Tests compare it with the value at
// their own start, not with 0.
int g_live = 0;

/// A kind that logs its draws and counts live objects; "number" objects keep a number ("NO").
class LoggingAnt : public TestAnt {
public:
    explicit LoggingAnt(std::string type, std::string name = {}) : TestAnt(type), m_name(std::move(name)) {
        ++g_live;
    }
    ~LoggingAnt() override { --g_live; }
    // The new object goes through the constructor, so clones are counted as living too. The number
    // is copied by hand because copyFrom belongs to the base and does not know this field.
    std::unique_ptr<AntObject> clone() const override {
        auto copy = std::make_unique<LoggingAnt>(getTypeName(), m_name);
        copy->copyFrom(*this, 0, 0, 0);
        copy->m_number = m_number;
        return copy;
    }
    void draw(bool, gfx::Dc*, ImageInfo*, MeasureLabelFormatter* formatter, int, bool handles, int mode,
              int step) override {
        // An entry reads name, "+h" when handles are wanted, mode and step. "active+h/1/3" is the
        // object named active, drawn with handles in mode 1 at step 3.
        g_drawn.push_back((m_name.empty() ? getTypeName() : m_name) + (handles ? "+h" : "") + "/" +
                          std::to_string(mode) + "/" + std::to_string(step));
        // Counting here lets a test see how many draws were handed the formatter.
        if (formatter) {
            ++formatter->labelNumber;
        }
    }
    // The number is read before the section can be refused. A REFUSE key makes the load fail on
    // demand, which lets a test follow the set's failure path.
    bool loadIni(IniFile& ini, const std::string& section) override {
        m_number = ini.getInt(section, "NO", 0);
        return AntObject::loadIni(ini, section) && !ini.getBool(section, "REFUSE", false);
    }
    bool isNumbered() const override { return getTypeName() == "number"; }
    int getNumber() const override { return m_number; }
    bool setNumber(int n) override {
        m_number = n;
        return true;
    }
    void setShutterMask(bool mask) override { shutterMask = mask; }

    bool shutterMask = false;

private:
    std::string m_name;
    int m_number = 0;
};

/// Registers the logging kind for a few type names, and a centre line.
class AnnotationSet : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* type : kTypes) {
            // The creator passes on the type name it was asked for, so one lambda serves every
            // name in kTypes, and isNumbered can tell "number" from the others.
            AntFactory::registerCreator(type, [](const std::string& t, IniFile&, const std::string&) {
                return std::make_unique<LoggingAnt>(t);
            });
        }
        AntFactory::registerCenterLine([] { return std::make_unique<LoggingAnt>("line", "centre"); });
        g_drawn.clear();
        startGdiplus(true);
    }
    // The factory's creators outlive a single test, so each one registered in SetUp is replaced by
    // an empty one here.
    void TearDown() override {
        for (const char* type : kTypes) {
            AntFactory::registerCreator(type, {});
        }
        AntFactory::registerCenterLine({});
        stopGdiplus();
    }

    // Writes the type and lets the set load the section. The returned pointer still belongs to the
    // set, and is null when the type is unknown or the section is refused.
    static AntObject* load(Annotation& set, IniFileManager& ini, const std::string& section,
                           const std::string& type, const std::string& user = "u") {
        ini.setString(section, "TYPE", type);
        return set.loadAntObject(ini, section, user);
    }

    static constexpr const char* kTypes[] = {"number", "line", "spine", "spine2", "rect_shutter", "arrow"};
};

TEST(AntFactoryTable, HoldsTheSixtySixTypeNamesInOrder) {
    const std::vector<std::string>& names = AntFactory::typeNames();
    ASSERT_EQ(names.size(), 66u);
    EXPECT_EQ(names.front(), "point");
    EXPECT_EQ(names[45], "cratio");
    EXPECT_EQ(names.back(), "polygon_shutter");
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    // Sorting puts equal names side by side, so finding no equal neighbours proves that each type
    // name occurs once.
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    EXPECT_FALSE(AntFactory::registerCreator("Line", [](const std::string&, IniFile&, const std::string&) {
        return std::unique_ptr<AntObject>();
    })) << "names match exactly";
}

// A loaded number that is not above the highest so far becomes the highest plus one. After 5, the
// 3 turns into 6; in 1, 2, 2, 9 the second 2 turns into 3, and 9 stays because it is above 3.
TEST_F(AnnotationSet, NumbersNotAboveTheHighestAreRenumbered) {
    const struct {
        std::vector<int> numbers;
        std::vector<int> expected;
        int last;
    } cases[] = {
        {{5, 3}, {5, 6}, 6},
        {{1, 2, 2, 9}, {1, 2, 3, 9}, 9},
        // The count saturates instead of wrapping to negative numbers.
        {{std::numeric_limits<int>::max(), 1},
         {std::numeric_limits<int>::max(), std::numeric_limits<int>::max()},
         std::numeric_limits<int>::max()},
    };
    for (const auto& c : cases) {
        Annotation set;
        IniFileManager ini;
        for (std::size_t i = 0; i < c.numbers.size(); ++i) {
            const std::string section = "ANT:" + std::to_string(i + 1);
            ini.setInt(section, "NO", c.numbers[i]);
            ASSERT_NE(load(set, ini, section, "number"), nullptr);
        }
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(set.getAt(static_cast<int>(i))->getNumber(), c.expected[i]);
        }
        EXPECT_EQ(set.getLastNumber(), c.last);
    }
}

TEST_F(AnnotationSet, UnknownTypesRefusedSectionsAndAuthorsWithoutId) {
    Annotation set;
    IniFileManager ini;
    EXPECT_EQ(load(set, ini, "ANT:1", "Line"), nullptr);    // case matters
    EXPECT_EQ(load(set, ini, "ANT:2", "polygon"), nullptr); // a type whose library is not here
    ini.setBool("ANT:3", "REFUSE", true);
    EXPECT_EQ(load(set, ini, "ANT:3", "line"), nullptr);
    // None of the three failed loads may leave an object behind in the set.
    EXPECT_EQ(set.getCount(), 0);
    const AntObject* anonymous = load(set, ini, "ANT:4", "line", "");
    ASSERT_NE(anonymous, nullptr);
    EXPECT_EQ(anonymous->getUserId(), "WYN_ANNOTATION_UNKNOWN_USERID");
    EXPECT_EQ(load(set, ini, "ANT:5", "line", "doctor")->getUserId(), "doctor");
    EXPECT_EQ(set.getCount(), 2);
}

TEST_F(AnnotationSet, DrawOrderAndUserFilter) {
    Annotation set;
    IniFileManager ini;
    load(set, ini, "ANT:1", "line", "A");
    load(set, ini, "ANT:2", "arrow", "B");
    load(set, ini, "ANT:3", "spine", "B");
    // This state is why the line is later logged with "+h" while the spine, loaded the same way,
    // is not.
    set.getAt(0)->setState(true);
    set.setBaseObject(std::make_unique<LoggingAnt>("line", "base"));
    set.addWorkObject(std::make_unique<LoggingAnt>("arrow", "work-B"));
    set.getWorkObjects().at(0)->setUserId("B");
    set.setActiveObject(std::make_unique<LoggingAnt>("line", "active"), 3);
    set.getCenterLine(true);
    set.setCenterLineMode(2);
    set.setLasso({{1, 1}, {30, 1}, {30, 30}}, true);
    set.setBand({5, 5, 40, 40}, true);
    set.setMaskRect({10, 10, 20, 20});

    // LoggingAnt never touches the device, so the recorded calls are the set's own: lasso, band
    // and mask.
    kytest::RecordingDc dc;
    MeasureLabelFormatter formatter;
    // A start value other than 0 shows that draw resets the counter. Six objects are then drawn,
    // which gives 6.
    formatter.labelNumber = 7;
    const std::vector<std::string> filter = {"A"};
    set.draw(true, &dc, nullptr, &formatter, false, true, &filter);
    // The filter for "A" drops only B's arrow. B's spine and B's work object are drawn all the
    // same. Step 3 comes from setActiveObject and the centre line's mode 2 from setCenterLineMode.
    const std::vector<std::string> expected = {"base+h/0/-1",   "line+h/0/-1",  "spine/0/-1",
                                               "work-B+h/1/-1", "active+h/1/3", "centre/2/-1"};
    EXPECT_EQ(g_drawn, expected);
    EXPECT_EQ(formatter.labelNumber, 6) << "the running number starts at 0";

    // After the objects: the lasso inverted, then the band; the mask only without a band.
    ASSERT_GE(dc.calls.size(), 2u);
    EXPECT_EQ(dc.calls[0].op, "strokePath");
    EXPECT_EQ(dc.calls[0].rop, gfx::R2_NOT);
    EXPECT_EQ(dc.calls.back().op, "strokePath");
    EXPECT_TRUE(dc.callsOf("fillRect").empty());

    set.setBand({}, false);
    dc.calls.clear();
    set.draw(true, &dc, nullptr, nullptr, false, false, nullptr);
    const auto bands = dc.callsOf("fillRect");
    EXPECT_FALSE(bands.empty());
    for (const auto& band : bands) {
        EXPECT_EQ(band.color, 0u);
    }
}

TEST_F(AnnotationSet, ShuttersTakeTheMaskFlagBeforeTheyDraw) {
    Annotation set;
    IniFileManager ini;
    auto* shutter = static_cast<LoggingAnt*>(load(set, ini, "ANT:1", "rect_shutter"));
    kytest::RecordingDc dc;
    set.draw(false, &dc, nullptr, nullptr, true, false, nullptr);
    EXPECT_TRUE(shutter->shutterMask);
    // The second draw shows that the flag is handed over anew each time and does not stick once
    // set.
    set.draw(false, &dc, nullptr, nullptr, false, false, nullptr);
    EXPECT_FALSE(shutter->shutterMask);
}

TEST_F(AnnotationSet, ClearDeletesEverythingButKeepsTheRunningNumber) {
    const int before = g_live;
    {
        Annotation set;
        IniFileManager ini;
        ini.setInt("ANT:1", "NO", 4);
        load(set, ini, "ANT:1", "number");
        set.setBaseObject(std::make_unique<LoggingAnt>("line"));
        set.addWorkObject(std::make_unique<LoggingAnt>("line"));
        set.getCenterLine(true);
        AntObject* doomed = load(set, ini, "ANT:2", "line");
        EXPECT_TRUE(set.removeObject(doomed));
        set.setModified(true);
        // The five are the number, the base, the work object, the centre line and the removed
        // line. Removing an object takes it out of the set without deleting it; clear does that.
        EXPECT_EQ(g_live, before + 5);
        set.clear();
        EXPECT_EQ(g_live, before);
        EXPECT_EQ(set.getCount(), 0);
        EXPECT_EQ(set.getCenterLine(false), nullptr);
        EXPECT_FALSE(set.isModified());
        EXPECT_EQ(set.getLastNumber(), 4);
        // Loaded after clear, so that the set's destructor has an object left to delete.
        load(set, ini, "ANT:3", "line");
    }
    EXPECT_EQ(g_live, before) << "the set deletes its objects";
}

TEST_F(AnnotationSet, CopyClonesAndCollectsMarkedObjects) {
    Annotation source;
    IniFileManager ini;
    load(source, ini, "ANT:1", "line", "A")->setMark(1);
    load(source, ini, "ANT:2", "arrow", "B");
    source.getCenterLine(true);
    source.setDrawValue(5);
    source.setModified(true);
    Annotation copy;
    copy.copyFrom(source);
    ASSERT_EQ(copy.getCount(), 2);
    // Different addresses show that the copy holds clones, so either set can be destroyed without
    // touching the other's objects.
    EXPECT_NE(copy.getAt(0), source.getAt(0));
    EXPECT_EQ(copy.getAt(1)->getUserId(), "B");
    EXPECT_NE(copy.getCenterLine(false), nullptr);
    EXPECT_EQ(copy.getDrawValue(), 5);
    EXPECT_TRUE(copy.isModified());
    // The source has no marked list of its own here: nothing is collected.
    EXPECT_TRUE(copy.isMarkedEmpty());
}

TEST(AntListOwnership, AnOwningListDeletesItsObjects) {
    const int before = g_live;
    {
        AntList owning(true);
        owning.append(new LoggingAnt("line"));
        AntList watching(false);
        // Both lists hold the same pointer, and the count stays at one because append does not
        // clone. The watching list is declared last and so destroyed first, while the object still
        // lives.
        watching.append(owning.at(0));
        EXPECT_EQ(g_live, before + 1);
    }
    EXPECT_EQ(g_live, before);
}

TEST_F(AnnotationSet, ImageRecordsLoadAndSaveThroughTheRealSet) {
    installAnnotationSets();
    IniFileManager file;
    file.setInt("ANNOTATION", "COUNT", 3);
    file.setString("ANT:1", "TYPE", "line");
    file.setString("ANT:1", "USERID", "A");
    file.setString("ANT:1", "COLOR", "1,2,3");
    file.setString("ANT:2", "TYPE", "nonsense");
    file.setString("ANT:3", "TYPE", "arrow");
    auto image = annottest::imageAt(1.0);
    image->loadAnnotations(file);
    auto* set = dynamic_cast<Annotation*>(image->getAnnotation(false));
    ASSERT_NE(set, nullptr);
    // COUNT announces three sections, but the one with the unknown type is skipped and loading
    // goes on with the next.
    ASSERT_EQ(set->getCount(), 2);
    EXPECT_EQ(set->getAt(0)->getUserId(), "A");
    EXPECT_EQ(set->getAt(0)->getColor(), gfx::makeRgb(1, 2, 3));
    EXPECT_EQ(set->getAt(1)->getUserId(), "WYN_ANNOTATION_UNKNOWN_USERID");

    IniFileManager out;
    image->saveAnnotations(out, false, 0, "", nullptr);
    EXPECT_EQ(out.getInt("ANNOTATION", "COUNT", 0), 2);
    // Saving numbers the sections by position in the set, so the arrow read from ANT:3 is written
    // as ANT:2.
    EXPECT_EQ(out.getString("ANT:2", "TYPE", ""), "arrow");
    EXPECT_EQ(out.getString("ANT:1", "COLOR", ""), "1,2,3");
    EXPECT_EQ(out.getString("ANT:1", "USERID", ""), "A");
    // The installed factory is shared by the whole process, so it is taken out again for the tests
    // that follow.
    AnnotationSetFactory::install(nullptr);
}

} // namespace
