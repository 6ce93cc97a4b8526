/*
 * Checks that a profile copy is deep and complete, that default values and the thumbnail rule come
 * out right, and how overlay items are copied and labelled. The clone test rests on fullProfile,
 * which fills a profile with values that differ from the defaults, so a member that clone forgets
 * shows up as an inequality. The overlay tests then cover what a copy deliberately drops, such as
 * texts of items that are not free and unset nested children. Labels come last, built either on
 * request or by the constructor when it is given a dictionary.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "dicom/CTagDic.h"
#include "profiles/ProfileData.h"

namespace {

// A minimal layout item: ProfileLayout holds its items through the base class, so copying and
// comparing them has to go through these two virtual methods.
class TestLayoutItem : public ProfileLayoutItem {
public:
    explicit TestLayoutItem(int value) : m_value(value) {}
    std::unique_ptr<ProfileLayoutItem> clone() const override {
        return std::make_unique<TestLayoutItem>(m_value);
    }
    bool equals(const ProfileLayoutItem& other) const override {
        // An item of another type turns into null here and so compares unequal instead of failing.
        const auto* item = dynamic_cast<const TestLayoutItem*>(&other);
        return item && item->m_value == m_value;
    }

private:
    int m_value;
};

/// Gives every element of an array its own value, starting after *next.
template <typename T, std::size_t N> void distinct(std::array<T, N>& values, int& next) {
    // The counter is raised before use: starting at 100, three elements get 101, 102 and 103, and
    // next stays at 103 for the following call. The cast can narrow a value, so an array of a
    // small type holds distinct values only within that type's range.
    for (T& value : values)
        value = static_cast<T>(++next);
}

// Builds a free item with a nested child, both with texts filled in. The kind has to be kFree,
// because copies of other kinds lose their label and extra texts, and the clone would then not
// equal its source.
std::unique_ptr<OverlayTagItem> freeItem(int n) {
    auto child = std::make_unique<OverlayTagItem>(OverlayTagItem::kFree, 0x0040, 0x1001, nullptr, nullptr,
                                                  "c1", "c2", ">00400275>00401001");
    child->label = "child" + std::to_string(n);
    auto item =
        std::make_unique<OverlayTagItem>(OverlayTagItem::kFree, 0x0010, static_cast<std::uint16_t>(n),
                                         nullptr, std::move(child), "x" + std::to_string(n), "y", "p");
    item->label = "label" + std::to_string(n);
    // Without a dictionary the constructor has no entry to take this code from, so it is set by
    // hand to a recognisable value.
    item->dictionaryCode = 0x4441;
    return item;
}

/// A profile whose every member differs from its default and from the other members.
std::unique_ptr<ProfileData> fullProfile() {
    // A member added to ProfileData needs a value here as well. Left at its default, it would be
    // equal in source and copy even if clone skipped it, and the test would still pass.
    auto profile = std::make_unique<ProfileData>();
    // Counting starts above the defaults checked further down, the largest of which is 100, so the
    // first number handed out is 101.
    int n = 100;
    for (std::size_t i = 0; i < profile->texts.size(); ++i)
        profile->texts[i] = "text" + std::to_string(i);
    profile->number1 = ++n;
    profile->number2 = ++n;
    profile->flag1 = 7;
    ProfileLayout& layout = *profile->layout;
    layout.thumbnailPositionMode = 3;
    layout.thumbnailPosition = ++n;
    layout.useAltThumbnailPosition = 1;
    layout.altThumbnailPositionMode = 2;
    layout.altThumbnailPosition = ++n;
    layout.text = "layout";
    distinct(layout.flags, n);
    distinct(layout.numbers, n);
    distinct(layout.values, n);
    // Two items with different values let the comparison notice a lost item or a changed order.
    layout.items.push_back(std::make_unique<TestLayoutItem>(1));
    layout.items.push_back(std::make_unique<TestLayoutItem>(2));
    ProfileScaling& scaling = *profile->scaling;
    scaling.flag = 3;
    scaling.zoomMode = ++n;
    scaling.zoomPercent = ++n;
    distinct(scaling.zoomOptions, n);
    scaling.secondPercent = ++n;
    scaling.number = ++n;
    scaling.value = 0.25;
    scaling.lastFlag = 0;
    ProfileWWWLInit& init = *profile->wwwlInit;
    init.leadingFlag = init.stretchToZero = init.useFixedWhenNoWindow = init.checkWindowRange = 1;
    init.recordFlag = init.thresholdOn = init.invert = init.useVoiLut = init.usePetSuvWindow = 1;
    // This flag is 1 by default, unlike its neighbours here it must be 0 to differ.
    init.fullWindowFor8Bit = 0;
    init.initialWindowMode = ++n;
    init.fixedWindowMode = ++n;
    init.paletteIndex = ++n;
    init.number = ++n;
    init.filterType = ++n;
    init.voiLutIndex = ++n;
    // These halves are exact in binary floating point, so comparing them with == is reliable.
    init.centerMinimum = 1.5;
    init.centerMaximum = 2.5;
    init.widthMinimum = 3.5;
    init.widthMaximum = 4.5;
    init.initialCenter = 5.5;
    init.initialWidth = 6.5;
    init.fixedCenter = 7.5;
    init.fixedWidth = 8.5;
    init.thresholdValue = 9.5;
    init.value = 10.5;
    init.suvWindowWidth = 11.5;
    init.text1 = "t1";
    init.text2 = "t2";
    ProfileWWWLEdit& edit = *profile->wwwlEdit;
    distinct(edit.flags, n);
    distinct(edit.numbers, n);
    distinct(edit.values, n);
    for (WindowingPresetData& preset : edit.windowPresets) {
        preset.flag = 1;
        preset.name = "preset" + std::to_string(++n);
        distinct(preset.values, n);
        distinct(preset.options, n);
        distinct(preset.numbers, n);
        preset.value = ++n;
        preset.text = "p" + std::to_string(n);
    }
    for (BarPresetData& bar : edit.barPresets) {
        bar.flag = 1;
        bar.name = "bar" + std::to_string(++n);
        distinct(bar.values, n);
    }
    edit.useDefaultCutoffs = 1;
    edit.lowCutoffPercent = ++n;
    edit.highCutoffPercent = ++n;
    edit.widthFactorPercent = ++n;
    edit.windowOffset = ++n;
    distinct(profile->recon->flags, n);
    distinct(profile->recon->numbers, n);
    distinct(profile->recon->values, n);
    ProfileFusion& fusion = *profile->fusion;
    fusion.flag = 1;
    fusion.mode = ++n;
    for (ProfileFusion::Layer& layer : fusion.layers) {
        layer.name = "layer" + std::to_string(++n);
        layer.percent = ++n;
    }
    distinct(fusion.options, n);
    fusion.number = ++n;
    // The three lists are owned by the profile; the loop only borrows them. They have different
    // default lengths, so the inner loop asks for the size.
    for (OverlayList* list : {profile->overlays.get(), profile->overlays2.get(), profile->overlays3.get()}) {
        list->flags = ++n;
        for (std::size_t e = 0; e < list->size(); ++e) {
            OverlayData& entry = list->at(e);
            // Every position of an entry gets one item, which the clone test relies on when it
            // reads items[0][0] and items[4][0].
            for (auto& items : entry.items)
                items.push_back(freeItem(++n));
            distinct(entry.positionFlags, n);
            distinct(entry.options, n);
            entry.number = ++n;
            distinct(entry.sizes, n);
        }
    }
    profile->windowSourceMode = ++n;
    distinct(profile->options, n);
    profile->number3 = ++n;
    profile->flag2 = 9;
    return profile;
}

TEST(ProfileData, CloneEqualsItsSourceMemberByMember) {
    const auto source = fullProfile();
    const ProfileData defaults;
    // Guards the fixture itself: if the profile equalled the defaults, a clone that copied nothing
    // could pass the check below.
    EXPECT_FALSE(*source == defaults) << "the fixture must differ from the defaults";
    const auto copy = source->clone();
    EXPECT_TRUE(*copy == *source);
    // Equal content is not enough: the copy must own separate objects, down to the single overlay
    // items, or editing one profile would change the other.
    EXPECT_NE(copy->layout.get(), source->layout.get());
    EXPECT_NE(copy->overlays->at(0).items[0][0].get(), source->overlays->at(0).items[0][0].get());

    // Each part is compared: changing one member of the copy breaks the equality.
    copy->wwwlEdit->barPresets[7].values[1] += 1;
    EXPECT_FALSE(*copy == *source);
    // Undone so that the next inequality can come from the overlay change alone.
    copy->wwwlEdit->barPresets[7].values[1] -= 1;
    // Reaches the deepest level: third list, last checked position, nested child, one text.
    // Equality has to descend through all of them.
    copy->overlays3->at(0).items[4][0]->child->extraText2 = "changed";
    EXPECT_FALSE(*copy == *source);

    // The interface method returns a base type, so the cast is needed to compare with the full
    // profile's operator.
    const auto viaInterface = source->cloneProfile();
    const auto* asProfile = dynamic_cast<const ProfileData*>(viaInterface.get());
    ASSERT_NE(asProfile, nullptr);
    EXPECT_TRUE(*asProfile == *source);
}

// A clone must mirror the source's shape. Parts set to null stay null and are not rebuilt with
// defaults, and list lengths are kept whether they are above or below the default of five.
TEST(ProfileData, MissingPartsStayMissingAndListsKeepTheirEntryCount) {
    auto source = std::make_unique<ProfileData>();
    source->wwwlEdit.reset();
    source->overlays2.reset();
    source->overlays->add();
    source->overlays->add(); // seven entries
    auto copy = source->clone();
    EXPECT_EQ(copy->wwwlEdit, nullptr);
    EXPECT_EQ(copy->overlays2, nullptr);
    EXPECT_EQ(copy->overlays->size(), 7u);

    auto two = std::make_unique<ProfileData>();
    // Two entries are fewer than the default five, so a clone that starts from a default list
    // without shrinking it would fail here.
    two->overlays = std::make_unique<OverlayList>(2);
    EXPECT_EQ(two->clone()->overlays->size(), 2u);

    // Constructed with true, the profile has no layout or overlays, yet plain members still have
    // their defaults, such as -1 for number1. With no layout there is nothing to read a thumbnail
    // rule from, so getThumbnailRule returns false.
    const ProfileData bare(true);
    const auto bareCopy = bare.clone();
    EXPECT_EQ(bareCopy->layout, nullptr);
    EXPECT_EQ(bareCopy->overlays, nullptr);
    EXPECT_EQ(bareCopy->number1, -1);
    ThumbnailRule rule;
    EXPECT_FALSE(bareCopy->getThumbnailRule(rule));
}

// Pins default values that stored or copied profiles depend on, one or two per part; changing a
// default means changing it here too.
TEST(ProfileData, DefaultsAndThumbnailRule) {
    ProfileData profile;
    EXPECT_EQ(profile.overlays->size(), 5u);
    EXPECT_EQ(profile.overlays2->size(), 1u);
    EXPECT_EQ(profile.scaling->zoomPercent, 100);
    EXPECT_EQ(profile.wwwlInit->fullWindowFor8Bit, 1);
    EXPECT_EQ(profile.wwwlEdit->highCutoffPercent, 95);
    EXPECT_EQ(profile.wwwlEdit->values[8], 100.0);
    EXPECT_EQ(profile.recon->numbers[2], 15);
    EXPECT_EQ(profile.fusion->layers[6].percent, 50);
    EXPECT_EQ(profile.overlays->at(4).sizes[4], 1.5);
    profile.layout->thumbnailPositionMode = 1;
    profile.layout->altThumbnailPosition = 4;
    profile.layout->useAltThumbnailPosition = 1;
    // The rule is an output argument, filled from the layout when the call returns true; the flag
    // 1 becomes a bool on the way.
    ThumbnailRule rule;
    ASSERT_TRUE(profile.getThumbnailRule(rule));
    EXPECT_EQ(rule.mode, 1);
    EXPECT_EQ(rule.altPosition, 4);
    EXPECT_TRUE(rule.useAlt);
    profile.wwwlInit->setUseVoiLut(true);
    EXPECT_EQ(profile.wwwlInit->useVoiLut, 1);
}

// Kind 5 is not free, so its copy keeps the tag but loses the label and the extra texts. Kind -1
// means unset, and the first argument of clone decides its fate at the top level: true keeps the
// item, false gives null.
TEST(OverlayTagItem, CopiesKeepOnlyFreeItemsTexts) {
    auto item = std::make_unique<OverlayTagItem>(5, 0x0010, 0x0020, nullptr, nullptr, "a", "b", "");
    item->label = "ID";
    auto copy = item->clone(true, false);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->label, "");
    EXPECT_EQ(copy->extraText1, "");
    EXPECT_EQ(copy->group, 0x0010);

    // An unset nested child without a child of its own is dropped from a profile copy.
    auto unsetChild = std::make_unique<OverlayTagItem>(-1, 0x0008, 0x0100, nullptr, nullptr, "", "", "");
    OverlayTagItem parent(3, 0x0008, 0x1032, nullptr, std::move(unsetChild), "", "", ">");
    auto parentCopy = parent.clone(true, false);
    ASSERT_NE(parentCopy, nullptr);
    EXPECT_EQ(parentCopy->getChild(), nullptr);
    EXPECT_EQ(OverlayTagItem(-1, 1, 1, nullptr, nullptr, "", "", "").clone(false, false), nullptr);
    ASSERT_NE(OverlayTagItem(-1, 1, 1, nullptr, nullptr, "", "", "").clone(true, false), nullptr);

    // Copying an entry keeps the unset item in its position, in contrast to the nested child
    // above, so the number of items per position does not change.
    OverlayData entry;
    entry.items[2].push_back(std::make_unique<OverlayTagItem>(-1, 1, 1, nullptr, nullptr, "", "", ""));
    OverlayData entryCopy;
    entryCopy.copyFrom(entry);
    EXPECT_EQ(entryCopy.items[2].size(), 1u) << "top-level unset items are kept";
}

// buildLabel tries its sources in order: an existing label stays, a path starting with ">"
// supplies a custom text, then the dictionary name is used, and finally the bare tag.
TEST(OverlayTagItem, LabelsFromDictionaryPathOrTag) {
    CTagDic dictionary;
    ASSERT_TRUE(dictionary.loadResource(CTagDic::kBuiltInId));
    const CTagDicItem* patientName = dictionary.findItem(0x0010, 0x0010);
    ASSERT_NE(patientName, nullptr);
    struct Case {
        std::uint16_t group, element;
        const char* path;
        bool withDictionary;
        const char* preset;
        std::string label;
    };
    // In ">0008,1032:LProcedure" the text after ":L" replaces the tag, and the leading ">" is kept
    // to show the nesting. If that text is empty, the path without the suffix remains, in its own
    // spelling: "10ab" stays lower case though the element is 0x10AB. Without a dictionary, or
    // with group 0, the label stays empty.
    const Case cases[] = {
        {0x0010, 0x0010, "", true, "", patientName->name},
        {0x0008, 0x1032, ">0008,1032:LProcedure", true, "", ">Procedure"},
        {0x0009, 0x1032, ">0009,1032", true, "", ">0009,1032"},
        {0x0009, 0x10AB, ">>0009,10ab:L", true, "", ">>0009,10ab"},
        {0x0009, 0x1032, "0008,1032:LLabel", true, "", "0009,1032"}, // no ">": no custom label
        {0x0010, 0x0010, "", true, "Kept", "Kept"},
        {0x0010, 0x0010, "", false, "", ""},
        {0x0000, 0x0010, "", true, "", ""},
    };
    for (const Case& c : cases) {
        OverlayTagItem item(0, c.group, c.element, nullptr, nullptr, "", "", c.path);
        // The preset must be in place before the call, since a label that is already filled is
        // left alone.
        item.label = c.preset;
        item.buildLabel(c.withDictionary ? &dictionary : nullptr);
        EXPECT_EQ(item.label, c.label) << c.path;
    }
    // Given a dictionary, the constructor builds the labels at once, for the nested child as well,
    // which was made without one. The child's path is a lone ">", so its label is that mark
    // followed by its tag.
    OverlayTagItem withChild(
        0, 0x0010, 0x0010, &dictionary,
        std::make_unique<OverlayTagItem>(0, 0x0009, 0x1000, nullptr, nullptr, "", "", ">"), "", "", "");
    EXPECT_EQ(withChild.label, patientName->name);
    EXPECT_EQ(withChild.getChild()->label, ">0009,1000");
    EXPECT_EQ(withChild.dictionaryCode, patientName->vr);
}

} // namespace
