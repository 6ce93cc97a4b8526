/*
 * Exercises a series as the keeper of its images: choosing a thumbnail, deriving columns,
 * reordering, merging, expanding frames and copying. The fixture owns one study, and its helpers
 * build series under it and images named after their numbers, so a list of uids shows the order
 * after each operation. Thumbnail choices are cached in the series and outlast a change of profile
 * until they are moved or set. Date format and modality names are global state, which the tests
 * set before deriving values from them.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "core/text/DateUtil.h"
#include "records/study/ImageInfo.h"
#include "records/study/ModalityInfo.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StudyInfo.h"

namespace {

/// A profile with a fixed thumbnail rule.
class RuleProfile : public DisplayProfile {
public:
    explicit RuleProfile(ThumbnailRule rule) : m_rule(rule) {}
    // Builds a separate object with the same rule, which lets the copy test tell a cloned profile
    // from a shared one.
    std::unique_ptr<DisplayProfile> cloneProfile() const override {
        return std::make_unique<RuleProfile>(m_rule);
    }
    // The rule goes out through the reference, and the true result tells the caller that there is
    // one to apply.
    bool getThumbnailRule(ThumbnailRule& rule) const override {
        rule = m_rule;
        return true;
    }

private:
    ThumbnailRule m_rule;
};

class SeriesTest : public ::testing::Test {
protected:
    // Runs before each test, so date texts such as "2020/01/02" do not depend on a format left by
    // another test.
    void SetUp() override { util::setDateFormat(0); }

    /// An image of the series: instance uid "i<n>", Instance Number n.
    ImageInfo* image(int n, const std::string& uid = {}) {
        // The image is bound to the fixture's study but belongs to no series yet. Callers pass it
        // to addImage or, as in ValuesFromImage, delete it themselves.
        auto* record = new ImageInfo(&study, false, 0);
        record->setAttribute(ImageAttribute::SopInstanceUid, uid.empty() ? "i" + std::to_string(n) : uid);
        record->setAttribute(ImageAttribute::InstanceNumber, std::to_string(n));
        return record;
    }
    // Numbers start at 0, so in a fresh series the image "i3" is also at index 3.
    SeriesInfo* series(int images) {
        auto* s = new SeriesInfo(&study, false);
        study.addChild(s);
        for (int i = 0; i < images; ++i)
            s->addImage(image(i));
        return s;
    }
    std::vector<std::string> order(const SeriesInfo& s) {
        std::vector<std::string> uids;
        // Attribute 0 is the instance uid that image() fills in.
        for (const ImageInfo* record : s.getImageList())
            uids.push_back(record->getAttribute(0));
        return uids;
    }

    StudyInfo study{kSourceImageServer};
};

TEST_F(SeriesTest, EmptySeriesHasNoThumbnail) {
    SeriesInfo* s = series(0);
    EXPECT_EQ(s->getThumbnailImage(false), nullptr);
    EXPECT_EQ(s->getFirstImage(), nullptr);
    // Both calls report whether the thumbnail changed, and with no images there is nothing to
    // change.
    EXPECT_FALSE(s->moveThumbnail(1));
    EXPECT_FALSE(s->setThumbnailIndex(0));
}

TEST_F(SeriesTest, ResolvesImageIndexRules) {
    SeriesInfo* five = series(5);
    struct Case {
        int kind, value, expected;
    };
    // Kind 0 takes the value as an index and kind 1 counts back from the end, so 0 gives 5 - 1 = 4
    // and 7 would fall before the start and gives 0. Kind 2 with 0 picks the middle image, 2, and
    // 100 is held at the last one, 4. An unknown kind such as 9 and a negative index both end at
    // 0.
    for (const Case& c : {Case{0, 2, 2}, Case{1, 7, 0}, Case{1, 0, 4}, Case{2, 100, 4}, Case{2, 0, 2},
                          Case{3, 3, 3}, Case{3, 12, 0}, Case{9, 3, 0}, Case{0, -4, 0}})
        EXPECT_EQ(five->resolveImageIndex(c.kind, c.value), c.expected) << c.kind << "/" << c.value;
}

TEST_F(SeriesTest, ThumbnailFollowsTheProfileRuleAndStaysCached) {
    SeriesInfo* ten = series(10);
    EXPECT_EQ(ten->getThumbnailImage(false)->getAttribute(0), "i0");
    ThumbnailRule rule;
    rule.mode = 1;
    rule.altMode = 0;
    rule.altPosition = 20;
    ten->setProfile(std::make_unique<RuleProfile>(rule));
    EXPECT_EQ(ten->getThumbnailImage(false)->getAttribute(0), "i0"); // cached
    // Passing true works the rule out afresh: mode 1 counts from the end, which is i9 of ten
    // images. The cached choice is left alone, as the next check shows.
    EXPECT_EQ(ten->getThumbnailImage(true)->getAttribute(0), "i9");
    EXPECT_EQ(ten->getThumbnailImage(false)->getAttribute(0), "i0"); // recompute did not cache
    // The move is relative to the cached index, 0 + 3 = 3, which is why setting index 3 right
    // after it reports no change.
    EXPECT_TRUE(ten->moveThumbnail(3));
    EXPECT_EQ(ten->getThumbnailImage(false)->getAttribute(0), "i3");
    EXPECT_FALSE(ten->setThumbnailIndex(3));
    // An index past the end is pulled back to the last image, 9.
    EXPECT_TRUE(ten->setThumbnailIndex(99));
    EXPECT_EQ(ten->getThumbnailImage(false)->getAttribute(0), "i9");
    rule.useAlt = true;
    ten->setProfile(std::make_unique<RuleProfile>(rule));
    // The series hands its own profile object on to its images, so both pointers are equal.
    EXPECT_EQ(ten->getImage(0)->getProfile(), ten->getProfile());
    // The alternate pair asks for mode 0 at position 20, beyond the ten images, and the last one
    // is expected.
    EXPECT_EQ(ten->getThumbnailImage(true)->getAttribute(0), "i9");
}

TEST_F(SeriesTest, SeriesNumbersCompareByDashParts) {
    std::vector<SeriesInfo*> list;
    for (const char* number : {"10", "2-1", "2", "9"}) {
        SeriesInfo* s = series(0);
        s->setValue(1, number);
        list.push_back(s);
    }
    // Parts are compared as numbers, so "10" comes after "9" where plain text order would put it
    // first, and "2" comes before "2-1" because it has no second part.
    std::stable_sort(list.begin(), list.end(),
                     [](SeriesInfo* a, SeriesInfo* b) { return a->compare(*b, kCompareAge, 1, false) < 0; });
    std::vector<std::string> numbers;
    for (SeriesInfo* s : list)
        numbers.push_back(s->getValue(1).str());
    EXPECT_EQ(numbers, (std::vector<std::string>{"2", "2-1", "9", "10"}));
    EXPECT_GT(list[0]->compare(*list[3], kCompareAge, 1, true), 0);
}

TEST_F(SeriesTest, ValuesFromImage) {
    SeriesInfo* s = series(0);
    ImageInfo* record = image(1);
    using enum ImageAttribute;
    const std::pair<ImageAttribute, const char*> attributes[] = {
        {SeriesInstanceUid, "1.2.3"}, {SeriesNumber, "4"},
        {BodyPartExamined, "CHEST"},  {Modality, "CT"},
        {ProtocolName, "Helical"},    {SeriesDescription, "Lung"},
        {SeriesDate, "20200102"},     {SeriesTime, "0930"},
        {SliceThickness, "1.25"},     {HasImageMarker, "0"}};
    for (const auto& [attribute, text] : attributes)
        record->setAttribute(attribute, text);
    // A series time that is already there wins over the image's "0930". The combined column 22
    // therefore joins the image's date with 10:15 and adds zero seconds.
    s->setValue(10, "1015");
    s->setValuesFromImage(*record);
    EXPECT_EQ(s->getValue(0), "1.2.3");
    EXPECT_EQ(s->getValue(1), "4");
    EXPECT_EQ(s->getValue(3), "CT");
    EXPECT_EQ(s->getValue(10), "1015");
    EXPECT_EQ(s->getValue(14), "1.25 mm");
    EXPECT_EQ(s->getValue(20), "2020/01/02");
    EXPECT_EQ(s->getValue(22), "2020/01/02 10:15:00");
    EXPECT_EQ(s->getValue(18), "N");
    // With the thickness emptied, the second call still writes the column and gives "0 mm" instead
    // of keeping the old "1.25 mm".
    record->setAttribute(ImageAttribute::SliceThickness, "");
    record->setAttribute(ImageAttribute::HasImageMarker, "1");
    s->setValuesFromImage(*record);
    EXPECT_EQ(s->getValue(14), "0 mm");
    EXPECT_EQ(s->getValue(18), "Y");
    // The record was never added to a series, so the test has to free it.
    delete record;
}

TEST_F(SeriesTest, DerivedValues) {
    SeriesInfo* s = series(3);
    s->getImage(0)->setAttribute(ImageAttribute::SliceThickness, "5");
    s->setValue(3, "CT");
    s->setValue(2, "CHEST");
    s->setValue(6, "2020-01-02 13:04:05");
    // Must be loaded before the values are derived, because column 16 is looked up from the code
    // in column 3 and the body part in column 2. The empty load at the end removes the name again.
    loadModalityNameMap("Chest CT|CT-CHEST");
    s->buildDerivedValues();
    EXPECT_EQ(s->getValue(15), "3");
    EXPECT_EQ(s->getValue(14), "5 mm");
    EXPECT_EQ(s->getValue(16), "Chest CT");
    EXPECT_EQ(s->getValue(6), "2020/01/02 13:04:05");
    // Once the count is fixed, deriving again keeps the "7" although the series still holds three
    // images.
    s->setImageCountFixed(true);
    s->setValue(15, "7");
    s->buildDerivedValues();
    EXPECT_EQ(s->getValue(15), "7");
    loadModalityNameMap("");
}

TEST_F(SeriesTest, RenumbersOnce) {
    SeriesInfo* s = series(0);
    s->setValue(1, "5");
    // The first call stores the old number "5" and takes "5-1" with 51. The second call is
    // ignored, so the original number cannot be lost by renumbering twice.
    s->renumber("5-1", 51);
    s->renumber("5-2", 52);
    EXPECT_EQ(s->getOriginalNumber(), "5");
    EXPECT_EQ(s->getValue(1), "5-1");
    EXPECT_EQ(s->getRenumberValue(), 51);
    s->setAnnotationMark(true);
    EXPECT_EQ(s->getValue(19), "*");
    s->setAnnotationMark(false);
    EXPECT_EQ(s->getValue(19), "");
}

TEST_F(SeriesTest, ReordersByPhase) {
    SeriesInfo* s = series(12);
    // i / 3 puts three images in a row on each of four slice locations. Reordering takes the first
    // image of each location, i0, i3, i6 and i9, then the second ones, then the third.
    for (int i = 0; i < 12; ++i)
        s->getImage(static_cast<unsigned>(i))
            ->setAttribute(ImageAttribute::SliceLocation, std::to_string(i / 3));
    ASSERT_TRUE(s->reorderByPhase(0, 0));
    EXPECT_EQ(order(*s), (std::vector<std::string>{"i0", "i3", "i6", "i9", "i1", "i4", "i7", "i10", "i2",
                                                   "i5", "i8", "i11"}));
    SeriesInfo* kept = series(6);
    kept->getImage(1)->setAttribute(ImageAttribute::SliceLocation, "1");
    kept->getImage(2)->setAttribute(ImageAttribute::SliceLocation, "1");
    for (unsigned i = 3; i < 6; ++i)
        kept->getImage(i)->setAttribute(ImageAttribute::SliceLocation, "2");
    // The 1 keeps i0 in front. Behind it the groups are uneven, i1 and i2 against i3 to i5, so the
    // rounds give i1, i3, then i2, i4, and i5 is left over for the end.
    ASSERT_TRUE(kept->reorderByPhase(1, 0));
    EXPECT_EQ(order(*kept), (std::vector<std::string>{"i0", "i1", "i3", "i2", "i4", "i5"}));
    SeriesInfo* none = series(4);
    EXPECT_FALSE(none->reorderByPhase(0, 0)); // no slice location
    EXPECT_FALSE(none->reorderByPhase(3, 3)); // one image after the kept ones
    EXPECT_TRUE(none->reorderByPhase(0, 3));  // every instance differs: unchanged
    EXPECT_EQ(order(*none), (std::vector<std::string>{"i0", "i1", "i2", "i3"}));
}

TEST_F(SeriesTest, MergeDeletesDuplicatesAndEmptiesTheOther) {
    SeriesInfo* mine = series(2);
    SeriesInfo* other = series(0);
    other->addImage(image(1));
    other->addImage(image(5));
    // The copy of i1 in the other series has frame "0" while the one in mine has no frame set, and
    // the two still count as the same image.
    other->getImage(0)->setAttribute(ImageAttribute::FrameNumber, "0");
    // The second i1 is deleted and i5 moves over. The other series ends up empty, so no image is
    // held by two lists.
    mine->mergeImages(*other);
    EXPECT_EQ(order(*mine), (std::vector<std::string>{"i0", "i1", "i5"}));
    EXPECT_EQ(other->getImageCount(), 0);
    EXPECT_EQ(mine->getImage(2)->getOwner(), &study);
}

TEST_F(SeriesTest, FindsFramesAndLinkedRecords) {
    SeriesInfo* s = series(1);
    ImageInfo* first = s->getImage(0);
    first->setAttribute(ImageAttribute::FrameNumber, "0");
    first->addFrame(first->createFrame(1));
    first->addFrame(first->createFrame(2));
    auto* linked = new ImageInfo(&study, false, 0);
    linked->setAttribute(ImageAttribute::SopInstanceUid, "linked");
    first->setLinkedImage(linked, true);
    // The record itself is frame 0, so its added frames start at 1 and frame 2 is found at index 1
    // of the frame list.
    EXPECT_EQ(s->findImage("i0", "2"), first->getFrames()[1]);
    EXPECT_EQ(s->findImage("i0", ""), first);
    EXPECT_EQ(s->findImage("linked", ""), linked);
    EXPECT_EQ(s->findImage("i0", "3"), nullptr);
    // The index is that of the list entry holding the frame, so frame 2 gives 0, the place of i0.
    // A frame that does not exist gives -1.
    EXPECT_EQ(s->findImageIndex("i0", 2), 0);
    EXPECT_EQ(s->findImageIndex("i0", 3), -1);
    // The frames and the linked record become entries of the list: i0, frame 1, frame 2 and the
    // linked image make 4. Frames lose their parent and leave the frame list of i0, so each has a
    // single holder.
    s->expandFrames();
    EXPECT_EQ(s->getImageCount(), 4);
    EXPECT_EQ(s->getImage(2)->getFrameNumber(), 2);
    EXPECT_EQ(s->getImage(2)->getParentImage(), nullptr);
    EXPECT_EQ(s->getImage(3), linked);
    EXPECT_TRUE(first->getFrames().empty());
}

TEST_F(SeriesTest, AnalyseGroupsServerFramesAndSortsLocalImages) {
    SeriesInfo* server = series(0);
    // On an image server source, entries that share a uid are taken as frames of one image. Each
    // "a" reports 3 frames and "b" reports 1, while the list keeps its 4 entries.
    for (const char* uid : {"a", "a", "a", "b"})
        server->addImage(image(1, uid));
    EXPECT_EQ(server->analyseImages(), 4);
    EXPECT_EQ(server->getImage(0)->getFrameCount(), 3);
    EXPECT_EQ(server->getImage(3)->getFrameCount(), 1);
    EXPECT_TRUE(server->isMultiFrame());
    EXPECT_FALSE(server->isMixedSource());
    // One image now has a file header and the others have none, which makes the source mixed. The
    // analysis has to run again for the flag to reach the series and its images.
    server->getImage(3)->setFileHeader(std::make_unique<ImageHeader>());
    server->analyseImages();
    EXPECT_TRUE(server->isMixedSource());
    EXPECT_TRUE(server->getImage(0)->isMixedSource());

    StudyInfo local(kSourceLocalDatabase);
    auto* sorted = new SeriesInfo(&local, false);
    local.addChild(sorted);
    for (int n : {3, 1, 2})
        sorted->addImage(image(n));
    // Index 0 is still i3 here, as nothing has been sorted. Its number now reads as 0, so it sorts
    // before 1 and 2, where its former 3 would have put it last.
    sorted->getImage(0)->setAttribute(ImageAttribute::InstanceNumber, "x"); // not a number: counts as 0
    sorted->analyseImages();
    EXPECT_EQ(order(*sorted), (std::vector<std::string>{"i3", "i1", "i2"}));
}

TEST_F(SeriesTest, CountsLeadingImages) {
    SeriesInfo* two = series(2);
    EXPECT_EQ(two->countLeadingImages(), 0);
    SeriesInfo* unnumbered = series(4);
    unnumbered->getImage(0)->setAttribute(ImageAttribute::InstanceNumber, "");
    unnumbered->getImage(1)->setAttribute(ImageAttribute::InstanceNumber, "");
    // Images without an instance number count as leading until the first numbered one, here at
    // index 2.
    EXPECT_EQ(unnumbered->countLeadingImages(), 2);
    SeriesInfo* scout = series(3);
    scout->getImage(0)->setAttribute(ImageAttribute::ScanOptions, "SCOUT");
    EXPECT_EQ(scout->countLeadingImages(), 1);
    scout->getImage(1)->setAttribute(ImageAttribute::ScanOptions, "SCOUT");
    // Marking a second of the three images does not raise the count to 2 but drops it to 0.
    EXPECT_EQ(scout->countLeadingImages(), 0);
}

TEST_F(SeriesTest, CopiesCarryColumnsProfileAndImages) {
    SeriesInfo* s = series(2);
    s->setValue(8, "desc");
    s->setPosition(3);
    s->setProfile(std::make_unique<RuleProfile>(ThumbnailRule{}));
    // A clone takes the columns, the position and its own copy of the profile, but no images;
    // copyImages brings those in as a second step.
    std::unique_ptr<SeriesInfo> copy(s->clone(&study));
    EXPECT_EQ(copy->getValue(8), "desc");
    EXPECT_EQ(copy->getPosition(), 3);
    EXPECT_EQ(copy->getImageCount(), 0);
    ASSERT_NE(copy->getProfile(), nullptr);
    EXPECT_NE(copy->getProfile(), s->getProfile());
    copy->copyImages(*s);
    ASSERT_EQ(copy->getImageCount(), 2);
    EXPECT_EQ(copy->getImage(1)->getAttribute(0), "i1");
    // Copied images follow the profile of their new series and not that of the source.
    EXPECT_EQ(copy->getImage(1)->getProfile(), copy->getProfile());
    // The copied images are freed by hand, and the list is cleared next so that resetIfEmpty does
    // not meet dangling pointers.
    for (ImageInfo* image : copy->getImageList())
        delete image;
    copy->getImageList().clear();
    copy->resetIfEmpty();
    EXPECT_EQ(copy->getProfile(), nullptr);
}

TEST(SeriesColumnTables, RowsAndTitles) {
    const ListColumn* full = SeriesInfo::getColumnTable();
    const ListColumn* compact = SeriesInfo::getCompactColumnTable();
    int fullRows = 0, compactRows = 0;
    for (const ListColumn* row = full; row->key; ++row)
        ++fullRows;
    for (const ListColumn* row = compact; row->key; ++row)
        ++compactRows;
    EXPECT_EQ(fullRows, 14);
    EXPECT_EQ(compactRows, 14);
    // A key without a row gives a null pointer, so a lookup result may be dereferenced just for
    // keys known to be in the table.
    EXPECT_EQ(findListColumn(compact, "SERIES_TIME"), nullptr);
    EXPECT_EQ(findListColumn(compact, "SERIES_NUMBER")->title, "No");
    EXPECT_EQ(findListColumn(full, "SERIES_NUMBER")->compareType, kCompareAge);
    // One call retitles the "BUI" row in both tables. The tables are shared, so the new title
    // remains after this test.
    SeriesInfo::setColumnTitles({{"BUI", "Part"}});
    EXPECT_EQ(findListColumn(full, "BUI")->title, "Part");
    EXPECT_EQ(findListColumn(compact, "BUI")->title, "Part");
}

} // namespace
