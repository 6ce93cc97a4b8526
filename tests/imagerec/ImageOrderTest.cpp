// The orders of image records: series and instance order with its sorts, content time, the
// building blocks of the viewer hand-off order and slice positions.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "imagerec/ImageRecordDicom.h"
#include "records/image/MammoParam.h"
#include "records/study/ImageClassRules.h"
#include "records/study/ImageInfo.h"
#include "records/study/ImageInfoList.h"
#include "records/study/StudyInfo.h"

namespace {

using Attr = ImageAttribute;

// Field order matters, because the tables below fill this struct by position and leave the tail at
// its defaults. {"1.1", "10"}, for example, sets only the two series fields. The texts are
// borrowed pointers, so they must stay alive until makeImage has used them.
struct Values {
    const char* series = "1.2.1";
    const char* seriesNumber = "1";
    const char* sop = "1.2.1.1";
    const char* instance = "1";
    const char* frame = "";
    bool thinSlice = false;
};

// The record gets the bare study pointer, and the caller goes on owning the study. StudyOrder
// keeps its studies in unique_ptrs that outlive the images for this reason.
std::unique_ptr<ImageInfo> makeImage(const Values& v, StudyInfo* study = nullptr) {
    auto image = std::make_unique<ImageInfo>(study, v.thinSlice, 0);
    image->setAttribute(Attr::SeriesInstanceUid, v.series);
    image->setAttribute(Attr::SeriesNumber, v.seriesNumber);
    image->setAttribute(Attr::SopInstanceUid, v.sop);
    image->setAttribute(Attr::InstanceNumber, v.instance);
    image->setAttribute(Attr::FrameNumber, v.frame);
    return image;
}

// Reduces a comparison result to -1, 0 or 1, so that the tables fix only its direction and not its
// size. Two comparisons are subtracted instead of two inputs, so no value can overflow: for -7 it
// is 0 - 1 = -1.
int sign(int value) {
    return (value > 0) - (value < 0);
}

// Each row isolates one step of the order by making the later steps point the other way. Series
// "x" counts as 0 and comes before series 1, although its UID 1.9 is larger than 1.1. UIDs are
// compared as text: 1.2.10 comes before 1.2.9 because '1' is less than '9'. The overflow rows
// catch a comparison by subtraction: 2147483647 - (-1) does not fit an int and would typically
// turn negative, while 1 is expected.
TEST(ImageOrderTest, SeriesAndInstanceOrder) {
    const struct {
        const char* what;
        Values a, b;
        // Sign of comparing a with b; the loop expects the negated value with the two swapped.
        int expected;
    } cases[] = {
        {"series 2 before 10", {"1.9", "2"}, {"1.1", "10"}, -1},
        {"equal series numbers by UID", {"1.2.10", "5"}, {"1.2.9", "5"}, -1},
        {"series numbers that overflow a difference", {"1.1", "2147483647"}, {"1.2", "-1"}, 1},
        {"ThinSlice first whatever the instance",
         {"1.1", "1", "1.1.9", "9", "", true},
         {"1.1", "1", "1.1.1", "1"},
         -1},
        {"plain after ThinSlice", {"1.1", "1", "1.1.1", "1"}, {"1.1", "1", "1.1.9", "9", "", true}, 1},
        {"instance 2 before 10", {"1.1", "1", "1.1.9", "2"}, {"1.1", "1", "1.1.1", "10"}, -1},
        {"equal instance numbers by UID", {"1.1", "1", "1.1.2", "4"}, {"1.1", "1", "1.1.10", "4"}, 1},
        {"instance numbers that overflow",
         {"1.1", "1", "1.1.2", "-2147483648"},
         {"1.1", "1", "1.1.3", "1"},
         -1},
        {"frames of one instance", {"1.1", "1", "1.1.2", "4", "2"}, {"1.1", "1", "1.1.2", "4", "10"}, -1},
        {"same frame", {"1.1", "1", "1.1.2", "4", "3"}, {"1.1", "1", "1.1.2", "4", "3"}, 0},
        {"texts that are not numbers count 0", {"1.9", "x"}, {"1.1", "1"}, -1},
    };
    for (const auto& c : cases) {
        const auto a = makeImage(c.a), b = makeImage(c.b);
        EXPECT_EQ(sign(compareImageOrder(a.get(), b.get())), c.expected) << c.what;
        // The swapped call proves that the order is antisymmetric, which a sort relies on. A rule
        // that looked only at the left record, such as its ThinSlice flag, would fail here.
        EXPECT_EQ(sign(compareImageOrder(b.get(), a.get())), -c.expected) << c.what;
    }
}

/// The list's records as "series:instance:frame" texts.
std::vector<std::string> describe(const ImageInfoList& list) {
    // The SOP UID is left out of the text, so lists compared this way must have records that
    // differ in series number, instance or frame. Otherwise two swapped records would look the
    // same.
    std::vector<std::string> out;
    for (const ImageInfo* image : list)
        out.push_back(image->getAttribute(Attr::SeriesNumber) + ":" +
                      image->getAttribute(Attr::InstanceNumber) + ":" +
                      image->getAttribute(Attr::FrameNumber));
    return out;
}

TEST(ImageOrderTest, SortKeepsEqualRecordsInListedOrder) {
    // Short lists take the insertion sort, long ones the merge: both must be stable.
    for (int count : {5, 32, 33, 300}) {
        ImageInfoList list(true);
        for (int i = 0; i < count; ++i) {
            // Frames 1 and 2 of one instance, each many times over with equal keys, told apart by
            // the comment.
            auto image = makeImage({"1.1", "1", "1.1.1", "1", i % 2 ? "2" : "1"});
            // The listing index goes into an attribute that must not take part in the order. If it
            // did, the keys would no longer be equal and the test would prove nothing about
            // stability.
            image->setAttribute(Attr::ImageComments, std::to_string(i));
            list.push_back(image.release());
        }
        list.sortByImageOrder();
        // Last listing index seen for each frame group. It starts at -1 so that index 0 passes the
        // strict comparison.
        int previous[2] = {-1, -1};
        for (int i = 0; i < count; ++i) {
            const int group =
                std::stoi(list[static_cast<std::size_t>(i)]->getAttribute(Attr::FrameNumber)) - 1;
            const int listed =
                std::stoi(list[static_cast<std::size_t>(i)]->getAttribute(Attr::ImageComments));
            // Even indexes carry frame 1, so that group has (count + 1) / 2 records and must fill
            // the front. With count 5, indexes 0, 2 and 4 make three records at places 0 to 2, and
            // the two of frame 2 follow.
            EXPECT_EQ(group, i < (count + 1) / 2 ? 0 : 1) << count;
            // A strictly rising index within each group shows that no two equal records changed
            // places.
            EXPECT_GT(listed, previous[group]) << count;
            previous[group] = listed;
        }
    }
}

TEST(ImageOrderTest, ShuffledSeriesSortsBackToItsInstanceNumbers) {
    ImageInfoList list(true);
    // Records are appended in the order the sort should produce, so the list itself supplies the
    // expected result. Instances 1 to 2000 cross several digit lengths, which a text comparison of
    // the numbers would mix up, for example 10 before 2.
    for (int i = 1; i <= 2000; ++i) {
        const std::string n = std::to_string(i);
        const std::string sop = "1.2.3." + n;
        // Every seventh instance becomes a multi-frame one with frames 1 to 3, and the rest have
        // an empty frame number. That makes 285 instances with two extra records each, 2570
        // records in all.
        const int frames = i % 7 == 0 ? 3 : 1;
        for (int f = 1; f <= frames; ++f) {
            const std::string frame = frames > 1 ? std::to_string(f) : "";
            list.push_back(makeImage({"1.2.3", "4", sop.c_str(), n.c_str(), frame.c_str()}).release());
        }
    }
    // Must be taken before the shuffle, while the list is still in its built order.
    const std::vector<std::string> expected = describe(list);
    // A fixed seed gives the same shuffle on each run with the same standard library, so a failure
    // can be repeated.
    std::mt19937 random(21);
    std::shuffle(list.begin(), list.end(), random);
    list.sortByImageOrder();
    EXPECT_EQ(describe(list), expected);
}

// Six records are named by their listing index 0 to 5, and each check reads the new order as a
// string of those digits. The sorts run one after another on the same list, so each expectation
// builds on the order left by the one before.
TEST(ImageOrderTest, ContentTimeOrder) {
    ImageInfoList list(true);
    for (const char* time : {"120000.5", "090000", "", "120000.5", "235959", "100000"}) {
        auto image = makeImage({});
        image->setAttribute(Attr::ImageTime, time);
        // Evaluated before push_back, so the first record gets 0.
        image->setAttribute(Attr::ImageComments, std::to_string(list.size()));
        list.push_back(image.release());
    }
    // Captures the list by reference, so each call reads the order of that moment.
    auto comments = [&] {
        std::string out;
        for (const ImageInfo* image : list)
            out += image->getAttribute(Attr::ImageComments);
        return out;
    };
    // Ascending: the empty time of record 2 comes first, then 090000, 100000, the two at 120000.5
    // in listed order, and 235959. That reads 2, 1, 5, 0, 3, 4.
    list.sortByContentTime(false, 0);
    EXPECT_EQ(comments(), "215034");
    list.sortByContentTime(true, 0);
    EXPECT_EQ(comments(), "403512");  // equal times 0 and 3 keep their order
    // Records 4, 0 and 3 stay in front although they are in descending order. The tail 5, 1, 2
    // turns into 2, 1, 5.
    list.sortByContentTime(false, 3); // only the tail
    EXPECT_EQ(comments(), "403215");
    // A start index beyond the six records must leave the list as it is.
    list.sortByContentTime(false, 99);
    EXPECT_EQ(comments(), "403215");
    EXPECT_LT(compareContentTime(list[0], list[1], false), 0);
}

TEST(ImageOrderTest, ContentTimeSortOfALongTailLeavesTheHead) {
    // 45 records: the 40 after index 5 take the merge sort. Times repeat every 7 records, so
    // equal times must keep their listed order.
    ImageInfoList list(true);
    for (int i = 0; i < 45; ++i) {
        auto image = makeImage({});
        // 3 and 7 share no factor, so the seven times 100000 to 100006 all occur, and in a jumbled
        // order: 0, 3, 6, 2, 5, 1, 4 for the first seven records. Records 5 and 12 both get
        // 100001.
        image->setAttribute(Attr::ImageTime, std::to_string(100000 + (i * 3) % 7));
        image->setAttribute(Attr::ImageComments, std::to_string(i));
        list.push_back(image.release());
    }
    // The descending pass starts from the ascending result, so the tail must be reordered by time
    // while equal times still keep their order.
    for (bool descending : {false, true}) {
        // Copies the pointers, so the check below is for the very same records at the same places
        // and not just for equal times.
        const std::vector<ImageInfo*> head(list.begin(), list.begin() + 5);
        list.sortByContentTime(descending, 5);
        EXPECT_EQ(std::vector<ImageInfo*>(list.begin(), list.begin() + 5), head);
        // Starts at 6 so that the first pair, 5 and 6, lies wholly in the tail. Records 4 and 5
        // sit on either side of the sort's start and have no defined order.
        for (std::size_t i = 6; i < list.size(); ++i) {
            const double before = std::stod(list[i - 1]->getAttribute(Attr::ImageTime));
            const double after = std::stod(list[i]->getAttribute(Attr::ImageTime));
            EXPECT_TRUE(descending ? before >= after : before <= after) << i;
            // Comparing doubles for equality is exact here, since the times are small whole
            // numbers. The index must rise in the descending pass too: a sort that only reversed
            // the ascending result would fail.
            if (before == after) {
                // Only records that were in the tail in this order meet here.
                EXPECT_LT(std::stoi(list[i - 1]->getAttribute(Attr::ImageComments)),
                          std::stoi(list[i]->getAttribute(Attr::ImageComments)))
                    << i;
            }
        }
    }
}

// The date outranks the time, the time outranks the UID, and the UID settles a tie. 235959 on the
// 1st comes before 000000 on the 2nd, and one second later wins although its UID 1.0 is smaller
// than 1.1.
TEST(ImageOrderTest, StudyOrder) {
    auto study = [](const char* date, const char* time, const char* uid) {
        auto s = std::make_unique<StudyInfo>(kSourceImageServer);
        s->setValue(StudyColumn::StudyDateReceived, date);
        s->setValue(StudyColumn::StudyTimeReceived, time);
        s->setValue(StudyColumn::StudyIuid, uid);
        // Comes after the three setValue calls, so that whatever it derives is built from the
        // finished values.
        s->buildDerivedValues();
        return s;
    };
    const auto early = study("20240101", "235959", "1.9");
    const auto late = study("20240102", "000000", "1.1");
    const auto lateLater = study("20240102", "000001", "1.0");
    const auto sameUidLower = study("20240102", "000000", "1.0");
    // The images point into the studies. Being declared after them, they are destroyed first, so
    // no image outlives its study.
    const auto a = makeImage({}, early.get()), b = makeImage({}, late.get()),
               c = makeImage({}, lateLater.get()), d = makeImage({}, sameUidLower.get());
    EXPECT_LT(a->compareStudyOrder(*b), 0);
    EXPECT_LT(b->compareStudyOrder(*c), 0);
    EXPECT_GT(b->compareStudyOrder(*d), 0);
    EXPECT_EQ(b->compareStudyOrder(*b), 0);
}

// The rows run down the order from its strongest key. A flagged series goes last even with number
// 1 against 9. Image keys compare as numbers, 3 before 20, and outrank series numbers, but only if
// both records have one. Then come the series number, the split part and, as text, the series UID,
// where 1.2 follows 1.10.
TEST(ImageOrderTest, SeriesOrder) {
    struct Series {
        bool flagged;
        // Empty means that the record has no key, which makes the pair fall back to the series
        // number.
        const char* imageKey;
        const char* number;
        int splitPart;
        const char* uid;
    };
    const struct {
        Series a, b;
        int expected;
    } cases[] = {
        {{true, "", "1", 0, "1.1"}, {false, "", "9", 0, "1.1"}, 1},
        {{false, "3", "9", 0, "1.1"}, {false, "20", "1", 0, "1.1"}, -1},
        {{false, "3", "2", 0, "1.1"}, {false, "", "10", 0, "1.1"}, -1}, // one key empty: numbers
        {{false, "", "10", 0, "1.1"}, {false, "", "2", 0, "1.1"}, 1},
        {{false, "", "2", 2, "1.1"}, {false, "", "2", 1, "1.1"}, 1},
        {{false, "", "2", 1, "1.2"}, {false, "", "2", 1, "1.10"}, 1},
        {{false, "", "2", 1, "1.2"}, {false, "", "2", 1, "1.2"}, 0},
    };
    for (const auto& c : cases) {
        // SOP UID and instance number keep their defaults on both sides, so they cannot explain a
        // difference.
        auto make = [](const Series& s) {
            auto image = makeImage({s.uid, s.number});
            image->setFlagged(s.flagged);
            image->setAttribute(Attr::ImageKey, s.imageKey);
            image->setSplitPart(s.splitPart);
            return image;
        };
        const auto a = make(c.a), b = make(c.b);
        EXPECT_EQ(sign(a->compareSeriesOrder(*b)), c.expected) << c.a.number << " " << c.b.number;
    }
}

/// View rules that give every mammogram the view of its View Position text: "CC" 2, "MLO" 1.
class ViewRules : public ImageClassRules {
public:
    // A null result stands for a record without a view. The "a view before none" and "listed
    // order" rows depend on that.
    std::unique_ptr<MammoParam> createMammoParam(ImageInfo& image) const override {
        const std::string& view = image.getAttribute(Attr::ViewPosition);
        if (view.empty())
            return nullptr;
        auto param = std::make_unique<MammoParam>();
        // Every text other than "CC" gets group 1. "MLO" and "MLOX" therefore tie on the number,
        // and the comparison has to go on to the view name.
        param->viewGroup = view == "CC" ? 2 : view == "MLO" ? 1 : 1;
        param->viewName = view;
        // Left gets 1 and any other text 0, so a right image comes before a left one of the same
        // view.
        param->laterality = image.getAttribute(Attr::Laterality) == "L" ? 1 : 0;
        return param;
    }
};

TEST(ImageOrderTest, MammographyViewOrder) {
    ViewRules rules;
    // Only the address of the local object is installed. It has to be in place before the table is
    // built, because the mammo lambda completes its records there, and it must be taken out again
    // before rules goes out of scope.
    ImageClassRules::install(&rules);
    auto mammo = [](const char* view, const char* laterality, const char* sop, const char* frame = "") {
        auto image = makeImage({"1.1", "1", sop, "1", frame});
        // The DICOM class for digital mammography images meant for presentation.
        image->setAttribute(Attr::SopClassUid, "1.2.840.10008.5.1.4.1.1.1.2");
        image->setAttribute(Attr::ViewPosition, view);
        image->setAttribute(Attr::Laterality, laterality);
        // Must follow the attribute calls, since the installed rules read the view position and
        // laterality from the record.
        imagerec::completeAttributes(*image);
        return image;
    };
    const struct {
        std::unique_ptr<ImageInfo> a, b;
        int expected;
    } cases[] = {
        {mammo("MLO", "R", "1.1"), mammo("CC", "R", "1.2"), -1},           // view number
        {mammo("MLO", "R", "1.1"), mammo("MLOX", "R", "1.2"), -1},         // same number, name text
        {mammo("MLO", "L", "1.1"), mammo("MLO", "R", "1.2"), 1},           // laterality
        {mammo("MLO", "R", "1.1"), mammo("", "R", "1.2"), -1},             // a view before none
        {mammo("", "R", "1.1"), mammo("", "R", "1.2"), 0},                 // neither: listed order
        {mammo("MLO", "R", "1.1"), mammo("MLO", "R", "1.2"), 0},           // equal views, other instance
        {mammo("MLO", "R", "1.1", "3"), mammo("MLO", "R", "1.1", "2"), 1}, // frames of one instance
    };
    // From here on the comparisons can use only what the records already hold, which shows that
    // they do not go back to the rules.
    ImageClassRules::install(nullptr);
    for (const auto& c : cases) {
        EXPECT_EQ(sign(c.a->compareViewOrder(*c.b)), c.expected)
            << c.a->getMammoViewName() << " / " << c.b->getMammoViewName();
        // Swapping the two must flip the sign, and the rows expecting 0 must give 0 both ways.
        EXPECT_EQ(sign(c.b->compareViewOrder(*c.a)), -c.expected);
    }
    // Plain images of different instances compare equal, so the earlier stays first.
    const auto plainA = makeImage({"1.1", "1", "1.5", "9"}), plainB = makeImage({"1.1", "1", "1.4", "1"});
    EXPECT_EQ(plainA->compareViewOrder(*plainB), 0);
}

/// A record with the given header texts; null leaves an attribute unset.
std::unique_ptr<ImageInfo> positioned(const char* orientation, const char* position,
                                      const char* location = nullptr) {
    auto image = makeImage({});
    const std::pair<Attr, const char*> texts[] = {{Attr::ImageOrientation, orientation},
                                                  {Attr::ImagePosition, position},
                                                  {Attr::SliceLocation, location}};
    // Null skips the call altogether, so the attribute stays unset, which is not the same as
    // setting an empty text.
    for (const auto& [attribute, text] : texts)
        if (text)
            image->setAttribute(attribute, text);
    return image;
}

// Row direction followed by column direction, three numbers each, with the DICOM backslash between
// values doubled for C++. The cross product gives the axis the slices are stacked along: (1,0,0) ×
// (0,1,0) = (0,0,1), so z here, x for the sagittal text and y for the coronal one.
constexpr char kAxial[] = "1\\0\\0\\0\\1\\0";
constexpr char kSagittal[] = "0\\1\\0\\0\\0\\-1";
constexpr char kCoronal[] = "1\\0\\0\\0\\0\\-1";

// Key 2 compares positions along the stacking axis and gives 0 when the planes differ or a
// position is absent. Key 1 compares slice locations upwards, even with all three flags set, and
// an unknown key counts as equal. In the sagittal row the x values 3 and 4 decide, while y, 9
// against 0, is ignored.
TEST(ImageOrderTest, SortKeys) {
    const struct {
        const char* what;
        int key;
        std::unique_ptr<ImageInfo> a, b;
        // The order is z, x, y and not x, y, z, both here and in the call. Only the flag of the
        // plane's own axis has an effect.
        bool zDescending, xDescending, yDescending;
        int expected;
    } cases[] = {
        {"axial against sagittal", 2, positioned(kAxial, "0\\0\\5"), positioned(kSagittal, "0\\0\\1"), true,
         true, true, 0},
        {"axial, larger z first", 2, positioned(kAxial, "0\\0\\5"), positioned(kAxial, "0\\0\\1"), true, true,
         true, -1},
        {"axial, smaller z first", 2, positioned(kAxial, "0\\0\\5"), positioned(kAxial, "0\\0\\1"), false,
         true, true, 1},
        {"sagittal by x", 2, positioned(kSagittal, "3\\9\\0"), positioned(kSagittal, "4\\0\\0"), true, false,
         true, -1},
        {"coronal by y", 2, positioned(kCoronal, "9\\3\\0"), positioned(kCoronal, "0\\4\\0"), false, false,
         true, 1},
        {"no position", 2, positioned(kAxial, nullptr), positioned(kAxial, "0\\0\\1"), true, true, true, 0},
        {"slice location", 1, positioned(nullptr, nullptr, "-2.5"), positioned(nullptr, nullptr, "1"), true,
         true, true, -1},
        {"unknown key", 7, positioned(nullptr, nullptr, "-2.5"), positioned(nullptr, nullptr, "1"), true,
         true, true, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sign(c.a->compareSortKey(c.key, *c.b, c.zDescending, c.xDescending, c.yDescending)),
                  c.expected)
            << c.what;

    auto keyed = [](const char* instance, const char* time, const char* created, const char* sop) {
        auto image = makeImage({"1.1", "1", sop, instance});
        image->setAttribute(Attr::ImageTime, time);
        image->setAttribute(Attr::InstanceCreationDateTime, created);
        return image;
    };
    // Record a has the smaller instance number but the later image time and creation time, so a
    // key that read the instance number by mistake would give the wrong sign.
    const auto a = keyed("2", "101010.5", "20240101 101010", "1.2.10");
    const auto b = keyed("10", "101010.25", "20240101 091010", "1.2.9");
    EXPECT_LT(a->compareSortKey(0, *b, true, true, true), 0);
    EXPECT_GT(a->compareSortKey(3, *b, true, true, true), 0);
    EXPECT_GT(a->compareSortKey(4, *b, true, true, true), 0);
    // Compared as text, 1.2.10 comes before 1.2.9.
    EXPECT_LT(a->compareSopInstanceUID(*b), 0);
}

TEST(ImageOrderTest, SlicePositions) {
    const auto a = positioned(kAxial, "10.0004\\10\\0");
    const auto b = positioned(kAxial, "0\\0\\0");
    // Starting values that no check expects, so an output the call failed to write would be
    // noticed.
    int axis = -9;
    double distance = -9;
    // Asking for axis 3 measures along y alone: 10 - 0 = 10. With -1 the call picks the axis of
    // the largest distance itself, here x, reported as 4 with 10.0004.
    ASSERT_TRUE(a->compareSlicePosition(*b, 21, axis, distance, 3));
    EXPECT_EQ(axis, 3);
    EXPECT_DOUBLE_EQ(distance, 10.0);
    ASSERT_TRUE(a->compareSlicePosition(*b, 21, axis, distance, -1));
    EXPECT_EQ(axis, 4);
    EXPECT_DOUBLE_EQ(distance, 10.0004);
    // A tie keeps x, y, z: the later counts as larger.
    const auto tie = positioned(kAxial, "5\\5\\5");
    ASSERT_TRUE(tie->compareSlicePosition(*b, 21, axis, distance, -1));
    // Axis 2 is z, the last of the three equal distances of 5.
    EXPECT_EQ(axis, 2);

    const auto t1 = makeImage({}), t2 = makeImage({});
    t1->setAttribute(Attr::ImageTime, "101010.0005");
    t2->setAttribute(Attr::ImageTime, "101010");
    // Attribute 16 compares image times and reports axis 1. The half millisecond between the two
    // comes out as a distance of exactly 0, yet the call still succeeds.
    ASSERT_TRUE(t1->compareSlicePosition(*t2, 16, axis, distance, -1));
    EXPECT_EQ(axis, 1);
    EXPECT_EQ(distance, 0.0);
    EXPECT_FALSE(t1->compareSlicePosition(*t2, 3, axis, distance, -1));
    // Has no attribute set at all, so both calls for the time must fail and not take it as 0.
    const auto bare = std::make_unique<ImageInfo>(nullptr, false, 0);
    EXPECT_FALSE(bare->compareSlicePosition(*t2, 16, axis, distance, -1));
    // Left without values on purpose of the checks: they are read only after the successful call
    // for record a.
    double x, y, z;
    EXPECT_FALSE(bare->getSortPosition(16, x, y, z));
    ASSERT_TRUE(a->getSortPosition(21, x, y, z));
    EXPECT_DOUBLE_EQ(x, 10.0004);

    const auto located = positioned(nullptr, nullptr, "12.5");
    EXPECT_EQ(located->getSliceSortAttribute(1), 17); // kind 1 without position falls back to location
    // With a position present the same kind 1 gives 21, the position attribute used above.
    EXPECT_EQ(a->getSliceSortAttribute(1), 21);
    EXPECT_EQ(a->getSliceSortAttribute(3), 0);
    EXPECT_EQ(a->getSliceSortAttribute(9), -1);
}

} // namespace
