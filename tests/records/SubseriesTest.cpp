/*
 * Checks how a study is divided into sub-series: still images by direction, vendor root, content
 * time or instance, server images by key, and mammograms by view. Each split or application test
 * builds a study, sets the rules, applies them and compares the layout, often together with the
 * log. applyStillImageProfiles runs the still-image profile alone, while applySubseriesProfile
 * also handles the switches, the undo of an earlier split and the study's state.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "SubseriesFixture.h"
#include "records/image/MammoParam.h"

namespace {

using kytest::FixtureImage;
using kytest::FixtureRules;
using kytest::StudyFixture;

/// A trace line as the sub-series decisions write it.
std::string trace(const char* category, const char* message, const char* uid) {
    // Padding is part of the comparison: "All" is filled to 14 characters and the message to 53. A
    // longer message would not be cut, only push the UID further right.
    char line[512];
    std::snprintf(line, sizeof line, "%-14s : %-53s : %s", category, message, uid);
    return line;
}

bool hasLine(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Instance numbers count from 1 in list order, so {0, 1, 0} puts image 3 at z 0; x and y stay 0.
std::vector<FixtureImage> stack(const std::vector<double>& z) {
    std::vector<FixtureImage> images;
    for (std::size_t i = 0; i < z.size(); ++i) {
        FixtureImage image;
        image.instance = static_cast<int>(i + 1);
        image.z = z[i];
        images.push_back(image);
    }
    return images;
}

// z rises to 4 at image 5 and falls to 3.5 at image 6, so the cut lies between them. The falling
// part is stored as 8,7,6, which makes its z rise as well: 1.5, 2.5, 3.5.
TEST(SubseriesSplit, AStackTurningBackIsCutAndTheBackwardPartStoredReversed) {
    StudyFixture fixture;
    fixture.addSeries("5", "CT", stack({0, 1, 2, 3, 4, 3.5, 2.5, 1.5}));
    FixtureRules rules;
    rules.stillDefault(1);
    EXPECT_TRUE(fixture.study->applyStillImageProfiles(rules));
    EXPECT_EQ(fixture.layout(), "5-1:1,2,3,4,5 5-2:8,7,6");
    EXPECT_EQ(fixture.parts(), "1,1,1,1,1,2,2,2");
    EXPECT_TRUE(hasLine(rules.lines(),
                        "apply the profile to series[StudyInstanceUID:(1.2.3.4) SeriesIUID:(1.2.3.4.5)], "
                        "Profile Section PROFILE_STILLIMAGE:DEFAULT was applied, Split to SubSeries[ON]"));

    // The whole application undoes the split first and sorts each sub-series by instance number
    // afterwards.
    fixture.study->setSubSeriesState(2);
    fixture.study->applySubseriesProfile(true, &rules);
    EXPECT_EQ(fixture.study->getSubSeriesState(), 2);
    EXPECT_EQ(fixture.layout(), "5-1:1,2,3,4,5 5-2:6,7,8");
    EXPECT_TRUE(hasLine(rules.lines(), trace("Static images", "Ordinary split to subseries", "1.2.3.4")));
    // The index counts from 0, so the second series is 1. An empty first argument still finds it,
    // and one that fits no series gives -1.
    EXPECT_EQ(fixture.study->findSeriesIndexBySubNumber("", "5-2"), 1);
    EXPECT_EQ(fixture.study->findSeriesIndexBySubNumber("other", "5-2"), -1);

    // Undo rebuilds the delivered series from the records in series order.
    EXPECT_TRUE(fixture.study->undoSubSeriesSplit());
    EXPECT_EQ(fixture.layout(), "5:1,2,3,4,5,6,7,8");
    EXPECT_EQ(fixture.parts(), "0,0,0,0,0,0,0,0");
    fixture.study->setSubSeriesState(1);
    EXPECT_FALSE(fixture.study->undoSubSeriesSplit());
}

TEST(SubseriesSplit, APositionRangeToleratesSidewaysJitter) {
    struct Case {
        double range;
        const char* layout;
        bool logged;
    } const cases[] = {{0.0, "7-1:1,2 7-2:3,4,5,6", true}, {0.01, "7:1,2,3,4,5,6", false}};
    for (const Case& c : cases) {
        StudyFixture fixture;
        auto images = stack({0, 1, 2, 3, 4, 5});
        // From image 3 on x is 1.0004, so the step from 2 to 3 is 1.0004 in x against 1 in z. At
        // range 0 the main direction changes to x and the series is cut; the lead of 0.0004 is
        // below 0.01, so the second case keeps z. Later steps change z alone and cause no further
        // cut.
        for (std::size_t i = 2; i < images.size(); ++i)
            images[i].x = 1.0004;
        fixture.addSeries("7", "CT", images);
        FixtureRules rules;
        rules.stillDefault(1).m_positionRange = c.range;
        fixture.study->applyStillImageProfiles(rules);
        EXPECT_EQ(fixture.layout(), c.layout) << c.range;
        EXPECT_EQ(hasLine(rules.lines(),
                          "Split into subseries:[ ExamID:(), SeriesIUID:(1.2.3.4.7), SeriesNumber:(7), "
                          "ImageNumber:(3), Direction:(x), previous ImageNumber:(2), previous "
                          "Direction:(z)"),
                  c.logged)
            << c.range;
    }
}

// Grouping by vendor root starts a sub-series when the positions begin again, but leaves an
// incomplete last pass with the one before, so image 7 joins 4,5,6. The direction rule cuts there
// too and gives 3-3:7. For the shortened root both rules lead to the same layout.
TEST(SubseriesSplit, RepeatedPassesOfTheVendorRootFormOneSubseriesEach) {
    struct Case {
        const char* uid;
        std::vector<double> z;
        const char* layout;
    } const cases[] = {
        {"1.2.392.200036.9116.2.6", {0, 1, 2, 0, 1, 2}, "3-1:1,2,3 3-2:4,5,6"},
        {"1.2.392.200036.9116.2.6", {0, 1, 2, 0, 1, 2, 0}, "3-1:1,2,3 3-2:4,5,6,7"},
        // Another root goes to the direction rule, which cuts at every turn.
        {"1.2.392.200036.9117.2.6", {0, 1, 2, 0, 1, 2, 0}, "3-1:1,2,3 3-2:4,5,6 3-3:7"},
        {"1.2.392.200036", {0, 1, 2, 0, 1, 2}, "3-1:1,2,3 3-2:4,5,6"},
    };
    for (const Case& c : cases) {
        StudyFixture fixture(kSourceLocalDatabase, c.uid);
        fixture.addSeries("3", "CT", stack(c.z));
        FixtureRules rules;
        rules.stillDefault(1).m_vendorGrouping = true;
        EXPECT_TRUE(fixture.study->applyStillImageProfiles(rules)) << c.uid;
        EXPECT_EQ(fixture.layout(), c.layout) << c.uid;
    }
}

TEST(SubseriesSplit, DynamicSplitGroupsImagesOfOneContentTime) {
    StudyFixture fixture;
    std::vector<FixtureImage> images;
    // The two times arrive interleaved, so cutting between neighbours would not be enough: images
    // of one time are gathered, and the earlier time comes first although image 4 was delivered
    // first.
    for (int instance : {4, 1, 5, 2, 6, 3}) {
        FixtureImage image;
        image.instance = instance;
        image.z = instance;
        image.contentTime = instance <= 3 ? "100000" : "100010";
        images.push_back(image);
    }
    fixture.addSeries("4", "MR", images);
    FixtureRules rules;
    rules.stillDefault(2).m_dynamicSplit = true;
    EXPECT_TRUE(fixture.study->applyStillImageProfiles(rules));
    EXPECT_EQ(fixture.layout(), "4-1:1,2,3 4-2:4,5,6");
}

TEST(SubseriesSplit, KeyKindThreeMakesOneSubseriesPerInstance) {
    StudyFixture fixture;
    auto frames = stack({0, 0, 0, 0});
    for (FixtureImage& frame : frames)
        frame.sop = "9.1";
    fixture.addSeries("2", "US", frames);
    fixture.addSeries("6", "US", stack({0, 1, 2}));
    FixtureRules rules;
    rules.stillDefault(3);
    EXPECT_TRUE(fixture.study->applyStillImageProfiles(rules));
    EXPECT_EQ(fixture.layout(), "2-1:1,2,3,4 6-1:1 6-2:2 6-3:3");
}

TEST(SubseriesSplit, ScoutsMoveIntoTheirOwnSeriesBeforeTheStack) {
    StudyFixture fixture;
    auto images = stack({0, 0, 1, 2, 3, 4});
    // Instance 0 leaves the number out. Both images would then get the UID 9.0, hence the explicit
    // S1 and S2, which also identify them where the layout shows just "6:".
    images[0].instance = images[1].instance = 0;
    images[0].sop = "S1";
    images[1].sop = "S2";
    fixture.addSeries("6", "CT", images);
    FixtureRules rules;
    rules.stillDefault(1).m_splitScout = true;
    EXPECT_TRUE(fixture.study->applyStillImageProfiles(rules));
    EXPECT_EQ(fixture.layout(), "6: 6:3,4,5,6");
    EXPECT_EQ(fixture.study->getSeries(0)->getImage(0)->getAttribute(ImageAttribute::SopInstanceUid), "S1");
}

TEST(SubseriesSplit, TheAngleRuleKeepsSeriesWhoseOrientationsDiffer) {
    struct Case {
        const char* orientation;
        const char* layout;
    } const cases[] = {{"1\\0\\0\\0\\0.95\\0", "8-1:1,2,3 8-2:5,4"}, {"1\\0\\0\\0\\0.5\\0.5", "8:1,2,3,4,5"}};
    for (const Case& c : cases) {
        StudyFixture fixture;
        auto images = stack({0, 1, 2, 1.5, 0.5});
        // The stack turns back after image 3. With 0.95 in place of 1 the orientation of image 5
        // still counts as equal at accuracy 0.1, and the turn is cut; with 0.5 and 0.5 it counts
        // as different, and the series stays whole despite the turn.
        images[4].orientation = c.orientation;
        fixture.addSeries("8", "CT", images);
        FixtureRules rules;
        auto& profile = rules.stillDefault(1);
        profile.m_keepOnAngleChange = true;
        profile.m_angleAccuracy = 0.1;
        fixture.study->applyStillImageProfiles(rules);
        EXPECT_EQ(fixture.layout(), c.layout) << c.orientation;
    }
}

TEST(SubseriesSplit, AShortOrDisabledSeriesIsNotSplit) {
    StudyFixture fixture;
    fixture.addSeries("1", "CT", stack({0, 1, 0}));
    fixture.addSeries("2", "CT", stack({0, 1}));
    FixtureRules rules;
    rules.stillDefault(1);
    EXPECT_TRUE(fixture.study->applyStillImageProfiles(rules));
    EXPECT_EQ(fixture.layout(), "1-1:1,2 1-2:3 2:1,2");
    StudyFixture off;
    off.addSeries("1", "CT", stack({0, 1, 0}));
    FixtureRules disabled;
    // Cleared after stillDefault, which sets it. The call then returns false, yet the decision is
    // still logged, with OFF.
    disabled.stillDefault(1).m_enable = false;
    EXPECT_FALSE(off.study->applyStillImageProfiles(disabled));
    EXPECT_TRUE(hasLine(disabled.lines(),
                        "apply the profile to series[StudyInstanceUID:(1.2.3.4) SeriesIUID:(1.2.3.4.1)], "
                        "Profile Section PROFILE_STILLIMAGE:DEFAULT was applied, Split to "
                        "SubSeries[OFF]"));
}

TEST(SubseriesApplication, StatesAndTracesOfTheSwitches) {
    FixtureRules rules;
    StudyFixture off;
    off.addSeries("1", "CT", stack({0, 1, 2, 1}));
    off.study->applySubseriesProfile(false, &rules);
    EXPECT_EQ(off.study->getSubSeriesState(), 1);
    EXPECT_EQ(off.layout(), "1:1,2,3,4");
    EXPECT_TRUE(hasLine(rules.lines(), trace("All", "Do not split to subseries", "1.2.3.4")));

    rules.disabled = true;
    StudyFixture disabled;
    disabled.addSeries("1", "CT", stack({0, 1, 2, 1}));
    disabled.study->applySubseriesProfile(true, &rules);
    EXPECT_EQ(disabled.study->getSubSeriesState(), 0);
    EXPECT_TRUE(hasLine(rules.lines(), trace("Static images", "Do nothing", "1.2.3.4")));

    // A registration is never touched, not even undone.
    StudyFixture registered(kSourceRegistered);
    registered.addSeries("1", "CT", stack({0, 1, 2, 1}));
    registered.study->setSubSeriesState(2);
    // disabled is still set, and it took the local study above to state 0. State 2 surviving here
    // shows that the source is checked before that switch.
    registered.study->applySubseriesProfile(true, &rules);
    EXPECT_EQ(registered.study->getSubSeriesState(), 2);
    EXPECT_EQ(registered.layout(), "1:1,2,3,4");
}

TEST(SubseriesApplication, ServerImagesRegroupByTheirImageKey) {
    StudyFixture fixture(kSourceImageServer);
    auto images = stack({0, 1, 2, 3});
    // Only neighbours with equal keys join: A, A, B, A gives 1,2 then 3 then 4, and the last A
    // does not return to the first series. The pieces keep the number 1 without a suffix.
    const char* keys[] = {"A", "A", "B", "A"};
    for (std::size_t i = 0; i < images.size(); ++i)
        images[i].imageKey = keys[i];
    fixture.addSeries("1", "CT", images);
    fixture.addSeries("2", "CT", stack({0}));
    FixtureRules rules;
    fixture.study->applySubseriesProfile(true, &rules);
    EXPECT_EQ(fixture.study->getSubSeriesState(), 2);
    EXPECT_EQ(fixture.layout(), "1:1,2 1:3 1:4 2:1");
    EXPECT_TRUE(hasLine(rules.lines(), trace("All", "Re-series", "1.2.3.4")));

    StudyFixture keyless(kSourceImageServer);
    auto second = stack({0, 1});
    // With no key on the first image the series stays as delivered, although the second image has
    // one.
    second[1].imageKey = "A";
    keyless.addSeries("1", "CT", second);
    EXPECT_FALSE(keyless.study->regroupByImageKey());
    EXPECT_EQ(keyless.layout(), "1:1,2");
    StudyFixture local;
    local.addSeries("1", "CT", images);
    EXPECT_FALSE(local.study->regroupByImageKey());
}

TEST(SubseriesSupport, DirectionBreaksAxisNamesAndFrameUnfolding) {
    // A reversal on the same axis breaks the run, and so does a move to another axis with a
    // nonzero direction. A direction of 0 breaks nothing, whether the axis stays 2 or changes to
    // 3.
    EXPECT_TRUE(StudyInfo::isDirectionBreak(2, 1.0, 2, -1.0, nullptr, nullptr, nullptr));
    EXPECT_FALSE(StudyInfo::isDirectionBreak(2, 1.0, 2, 0.0, nullptr, nullptr, nullptr));
    EXPECT_FALSE(StudyInfo::isDirectionBreak(2, 1.0, 3, 0.0, nullptr, nullptr, nullptr));
    EXPECT_TRUE(StudyInfo::isDirectionBreak(2, 1.0, 3, 0.5, nullptr, nullptr, nullptr));
    EXPECT_EQ(StudyInfo::getAxisName(2) + StudyInfo::getAxisName(3) + StudyInfo::getAxisName(4) +
                  StudyInfo::getAxisName(1),
              "zyx");
    EXPECT_EQ(StudyInfo::formatSubSeriesNumber("12", 3), "12-3");

    StudyFixture fixture;
    FixtureImage movie;
    movie.instance = 1;
    movie.frames = 3;
    SeriesInfo& series = fixture.addSeries("1", "XA", {movie, FixtureImage{"", 2}});
    // Calling it again must unfold nothing more: 3 frames and 1 ordinary image make 4 records.
    StudyInfo::expandMultiFrameImages(series);
    StudyInfo::expandMultiFrameImages(series);
    ASSERT_EQ(series.getImageCount(), 4);
    std::string frames;
    for (const ImageInfo* image : series.getImageList())
        frames += image->getAttribute(ImageAttribute::FrameNumber) + (image->isSplitFrame() ? "s" : "") + ";";
    // Frames count from 0, but the first has an empty frame number: "s;" is frame 0, then come
    // "1s;" and "2s;", and the last ";" is the ordinary image without the split mark.
    EXPECT_EQ(frames, "s;1s;2s;;");
}

using kytest::FixtureMammography;

/// A mammogram of the fixture: view code, laterality, modifier.
FixtureImage mammogram(int instance) {
    // The view data is not part of the image; a test stores it in FixtureMammography::views under
    // "9." plus the instance.
    FixtureImage image;
    image.instance = instance;
    image.sopClass = "1.2.840.10008.5.1.4.1.1.1.2";
    image.positioned = false;
    return image;
}

struct MammoCase {
    const char* name;
    std::vector<int> order; ///< instances in delivered order: 1 R-CC, 2 L-CC, 3 R-MLO, 4 L-MLO, 5 L-CC
    bool combine, newer, sortView, bySop;
    const char* layout;
    const char* frames; ///< instance of the frame each series' carrier holds, "-" for none
    const char* trace;
};

class MammographyPairing : public ::testing::TestWithParam<MammoCase> {};

TEST_P(MammographyPairing, PairsRightAndLeftOfEachView) {
    const MammoCase& c = GetParam();
    FixtureMammography mammography;
    // Indexed by instance number, so entry 0 is only a filler. The first field is 1 for CC and 2
    // for MLO, the third 0 for right and 1 for left. Instances 3 and 4 pair although their last
    // fields differ.
    const MammographyView views[] = {{},           {1, "", 0, 0}, {1, "", 1, 0}, {2, "", 0, 3}, {2, "", 1, 0},
                                     {1, "", 1, 0}};
    StudyFixture fixture;
    std::vector<FixtureImage> images;
    for (int instance : c.order) {
        images.push_back(mammogram(instance));
        mammography.views["9." + std::to_string(instance)] = views[instance];
    }
    fixture.addSeries("3", "MG", images);
    fixture.study->setMammography(true);
    FixtureRules rules;
    rules.combine = c.combine;
    // Images 2 and 5 are both L-CC and compete for R-CC 1. When false, 1 takes 2 and 5 is left
    // alone at the end; when true, 1 takes 5 and 2 gets a sub-series of its own.
    rules.newer = c.newer;
    // With the order 4,1,2,3 the MLO pair arrives first and becomes 3-1. Sorting by view puts the
    // CC pair first instead, so 3-1 is carried by image 1.
    rules.sortView = c.sortView;
    rules.bySop = c.bySop;
    fixture.study->applySubseriesProfile(true, &rules);
    EXPECT_EQ(fixture.layout(), c.layout) << c.name;
    // A paired left image is missing from the layout because it hangs as a frame on the right one.
    // "24" therefore means that the first carrier holds 2 and the second holds 4.
    std::string frames;
    for (unsigned i = 0; i < fixture.study->getChildCount(); ++i) {
        const ImageInfo* carrier = fixture.study->getSeries(i)->getFirstImage();
        frames += carrier->getFrames().empty()
                      ? "-"
                      : carrier->getFrames()[0]->getAttribute(ImageAttribute::InstanceNumber);
    }
    EXPECT_EQ(frames, c.frames) << c.name;
    EXPECT_EQ(fixture.study->getSubSeriesState(), 2) << c.name;
    EXPECT_TRUE(hasLine(rules.lines(), trace("Mammo", c.trace, "1.2.3.4"))) << c.name;
}

// The right image carries the pair whichever side is delivered first: 2,1,4,3 gives the same
// result as 1,2,3,4.
const MammoCase kMammoCases[] = {
    {"four views", {1, 2, 3, 4}, true, false, false, false, "3-1:1 3-2:3", "24", "Combine"},
    {"first left image carried by the right",
     {2, 1, 4, 3},
     true,
     false,
     false,
     false,
     "3-1:1 3-2:3",
     "24",
     "Combine"},
    {"older partner", {1, 2, 3, 4, 5}, true, false, false, false, "3-1:1 3-2:3 3-3:5", "24-", "Combine"},
    {"newer partner", {1, 2, 3, 4, 5}, true, true, false, false, "3-1:1 3-2:2 3-3:3", "5-4", "Combine"},
    {"delivered order", {4, 1, 2, 3}, true, false, false, false, "3-1:3 3-2:1", "42", "Combine"},
    {"sorted by view", {4, 1, 2, 3}, true, false, true, false, "3-1:1 3-2:3", "24", "Combine"},
    {"one per instance",
     {1, 2, 3, 4},
     false,
     false,
     false,
     true,
     "3-1:1 3-2:2 3-3:3 3-4:4",
     "----",
     "Split each image into subseries"},
};

// gtest accepts no spaces in parameter names and needs them unique, so each row's name goes
// through caseName and must stay distinct.
INSTANTIATE_TEST_SUITE_P(Views, MammographyPairing, ::testing::ValuesIn(kMammoCases),
                         [](const auto& info) { return kytest::caseName(info.param.name); });

// Image 9 has no entry in views and joins no pair. Though delivered first, it ends up behind the
// pair in a second series that is also numbered 3-1; image 2 does not show in the layout because
// image 1 carries it.
TEST(MammographyPairing, ImagesTheGroupingLeavesBehindStayInTheStudy) {
    FixtureMammography mammography;
    StudyFixture fixture;
    FixtureImage other;
    other.instance = 9;
    fixture.addSeries("3", "MG", {other, mammogram(1), mammogram(2)});
    mammography.views["9.1"] = {1, "", 0, 0};
    mammography.views["9.2"] = {1, "", 1, 0};
    fixture.study->setMammography(true);
    FixtureRules rules;
    fixture.study->applySubseriesProfile(true, &rules);
    EXPECT_EQ(fixture.layout(), "3-1:1 3-1:9");
}

} // namespace
