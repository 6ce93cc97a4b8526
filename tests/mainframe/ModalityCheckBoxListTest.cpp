// The modality check boxes: definitions, the three texts, the SQL terms and the layout.

#include "mainframe/ModalityCheckBoxList.h"

#include <QFontMetrics>
#include <QWidget>
#include <gtest/gtest.h>

#include "mainframe/SearchKeys.h"
#include "support/UiTestApp.h"

namespace {

// Each test builds its own list from a definition string, then checks what comes out: the boxes
// themselves, the texts and SQL terms for the checked ones, or their places. Tests of texts and
// conditions pass a null parent, since they need no layout on a window. Placement is first checked
// as plain arithmetic through the static placeCheckBoxes, and the last test then uses that same
// function as the yardstick for real widgets. The constant below exists for the call in its
// initializer, which runs during static initialization.
const bool registered = kytest::registerUiEnvironment();

/// The modality codes of the checked boxes as a search sends them, joined by "\\".
std::string checkedCodes(const ModalityCheckBoxList& list) {
    SearchKeys keys;
    keys.modalities = list.getCheckedEntries();
    return keys.modalityCodes("\\");
}

// Renders each box as label=first item, with a trailing * when checked. Further items don't show,
// so [CR,DX] appears as CR=CR*. The empty check is needed because front() on an empty vector is
// undefined.
std::vector<std::string> labels(const ModalityCheckBoxList& list) {
    std::vector<std::string> result;
    for (std::size_t i = 0; i < list.size(); ++i)
        result.push_back(list.box(i)->label + "=" +
                         (list.box(i)->items.empty() ? "" : list.box(i)->items.front()) +
                         (list.box(i)->isChecked() ? "*" : ""));
    return result;
}

} // namespace

TEST(ModalityCheckBoxListTest, BoxesFromTheDefinitions) {
    // Empty parts between slashes make no box, and brackets make a box start checked. Only the
    // first | splits caption from items, so X|Y|MR keeps Y|MR as its item. Without a caption the
    // first item serves as the label.
    const struct {
        const char* definitions;
        std::vector<std::string> boxes;
    } cases[] = {
        {"", {}},
        {"/CT//MR/", {"CT=CT", "MR=MR"}},
        {"CT-", {"CT=CT"}},
        {"CT/MR/[CR,DX]/Chest|CR-CHEST,DX-CHEST", {"CT=CT", "MR=MR", "CR=CR*", "Chest=CR-CHEST"}},
        {"胸部|CR-CHEST/X|Y|MR", {"胸部=CR-CHEST", "X=Y|MR"}},
        {"[US-ABD]", {"US-ABD=US-ABD*"}},
    };
    for (const auto& c : cases) {
        ModalityCheckBoxList list;
        EXPECT_TRUE(list.createCheckBoxes(nullptr, {0, 0, 400, 40}, std::string(c.definitions)));
        EXPECT_EQ(labels(list), c.boxes) << c.definitions;
    }
}

TEST(ModalityCheckBoxListTest, TextsAndConditionsOfTheCheckedBoxes) {
    ModalityCheckBoxList list;
    list.createCheckBoxes(nullptr, {0, 0, 400, 40},
                          std::string("CT/MR/[CR,DX]/Chest|CR-CHEST,DX-CHEST/O'X|O'X-B'P"));
    EXPECT_EQ(list.getCheckedModalities(), "CR");
    EXPECT_EQ(checkedCodes(list), "CR\\DX");
    // Checking adds to what is already checked: CR stays on from its brackets, and the empty name
    // between the two bars is no failure.
    EXPECT_TRUE(list.setCheckedModalities("CT||Chest"));
    EXPECT_EQ(list.getCheckedModalities(), "CT|CR|Chest");
    // Codes drop the body part and keep duplicates, so Chest adds CR and DX a second time.
    EXPECT_EQ(checkedCodes(list), "CT\\CR\\DX\\CR\\DX");
    EXPECT_EQ(
        list.makeServerCondition(false),
        "StudyInfo.Modality='CT' OR StudyInfo.Modality='CR' OR StudyInfo.Modality='DX' OR "
        "(StudyInfo.Modality='CR' AND StudyInfo.Body_Part_Examined='CHEST') OR (StudyInfo.Modality='DX' AND "
        "StudyInfo.Body_Part_Examined='CHEST')");
    list.clearChecks();
    // An unknown name makes the result false, yet CT is still checked, and it remains so for the
    // conditions below.
    EXPECT_FALSE(list.setCheckedModalities("CT|XX"));
    EXPECT_EQ(list.getCheckedModalities(), "CT");
    EXPECT_TRUE(list.setCheckedModalities("O'X"));
    EXPECT_EQ(list.makeLocalCondition(false),
              "Modality='CT' OR (Modality='O''X' AND Body_Part_Examined='B''P')");
    // With true, the terms move into a subquery on SeriesInfo, where the body part is matched
    // against BUI. Quotes inside values are doubled.
    EXPECT_EQ(list.makeServerCondition(true),
              "StudyInfo.Exam_ID IN (SELECT DISTINCT Exam_ID FROM SeriesInfo WHERE Modality='CT' OR "
              "(Modality='O''X' AND BUI='B''P'))");
    list.clearChecks();
    // With nothing checked the whole condition is empty, without a subquery around an empty WHERE.
    EXPECT_EQ(list.makeServerCondition(true), "");
    EXPECT_EQ(list.makeLocalCondition(true), "");
    EXPECT_TRUE(list.setCheckedModalities(""));

    ModalityCheckBoxList none;
    none.createCheckBoxes(nullptr, {0, 0, 400, 40}, static_cast<const IniFile*>(nullptr));
    EXPECT_FALSE(none.setCheckedModalities("CT"));
    EXPECT_EQ(checkedCodes(none), "");
}

TEST(ModalityCheckBoxListTest, PlacesRowsAndHidesWhatDoesNotFit) {
    // Eight boxes 60 wide (35 of text), "A" 7 by 12, in (0, 0, 200, 40).
    const std::vector<CheckBoxPlace> places =
        ModalityCheckBoxList::placeCheckBoxes({0, 0, 200, 40}, std::vector<int>(8, 35), 12, 7);
    // A 60 wide box plus a gap of 7 gives steps of 67. The third ends at 194; a fourth would start
    // at 201, past 200, so it wraps.
    const int lefts[] = {0, 67, 134, 0, 67, 134};
    for (int i = 0; i < 6; ++i) {
        EXPECT_FALSE(places[i].hidden) << i;
        EXPECT_EQ(places[i].rect.left, lefts[i]) << i;
        EXPECT_EQ(places[i].rect.right, lefts[i] + 60) << i;
        EXPECT_EQ(places[i].rect.top, i < 3 ? 0 : 18) << i;
        EXPECT_EQ(places[i].rect.bottom - places[i].rect.top, 15) << i;
    }
    // Rows start 18 apart, so a third would run from 36 to 51, beyond the bottom at 40.
    EXPECT_TRUE(places[6].hidden);
    EXPECT_TRUE(places[7].hidden);
    // A narrow caption still makes a box 40 wide; a box wider than the area starts a new row.
    const std::vector<CheckBoxPlace> narrow =
        ModalityCheckBoxList::placeCheckBoxes({10, 5, 30, 100}, {1}, 12, 7);
    EXPECT_EQ(narrow[0].rect.left, 10);
    EXPECT_EQ(narrow[0].rect.right, 50);
    // The box would end at 50, past the right edge, so even the first box moves down a row, from 5
    // to 23.
    EXPECT_EQ(narrow[0].rect.top, 23);
}

TEST(ModalityCheckBoxListTest, LaysOutRealBoxesMeasuredWithTheParentFont) {
    QWidget parent;
    parent.resize(300, 100);
    ModalityCheckBoxList list;
    list.createCheckBoxes(&parent, {0, 0, 300, 100}, std::string("CT/MR/[CR,DX]"));
    const QFontMetrics metrics(parent.font());
    std::vector<int> widths;
    for (const char* text : {"CT", "MR", "CR"})
        widths.push_back(metrics.horizontalAdvance(QString(text)));
    const std::vector<CheckBoxPlace> expected = ModalityCheckBoxList::placeCheckBoxes(
        {0, 0, 300, 100}, widths, metrics.height(), metrics.horizontalAdvance(QStringLiteral("A")));
    for (std::size_t i = 0; i < list.size(); ++i) {
        const QRect geometry = list.box(i)->geometry();
        EXPECT_EQ(geometry.left(), expected[i].rect.left) << i;
        // Widths are compared because QRect::right() is left plus width minus one, unlike
        // rect.right here.
        EXPECT_EQ(geometry.width(), expected[i].rect.right - expected[i].rect.left) << i;
        EXPECT_EQ(geometry.height(), 15) << i;
        EXPECT_EQ(list.box(i)->parentWidget(), &parent);
        // The parent is never shown, so isVisible() would be false for every box; isHidden() reads
        // the box's own state.
        EXPECT_FALSE(list.box(i)->isHidden());
    }
    EXPECT_TRUE(list.box(2)->isChecked());
    // Narrowed to one box's width and one row, only the first box stays.
    list.layoutCheckBoxes(&parent, {0, 0, expected[0].rect.right, 15});
    EXPECT_FALSE(list.box(0)->isHidden());
    EXPECT_TRUE(list.box(1)->isHidden());
    EXPECT_TRUE(list.box(2)->isHidden());
}
