// The preset editor offscreen: row enabling, the offered fields, showing and storing presets,
// the modified rules with message 1371, clearing, and a screenshot with four detail rows.

#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "ClientTestSupport.h"
#include "Screenshots.h"
#include "core/messages/Messages.h"
#include "core/settings/IniFile.h"
#include "mainframe/SearchPresetDlg.h"
#include "platform/base/MessageBox.h"
#include "records/conditions/StudyCondition.h"
#include "shell/KyClientApp.h"

namespace {

// Settings text that two of the tests start from. Section numbers count from one while the
// dialog's preset indexes count from zero, so PRESET:4 is index 3. A detail value is an optional
// join sign (& for and, | for or), a field, an operator and a value: Cond3 lands in row 2 with the
// join "or". PRESET:2 is left out on purpose of the fallback label "Preset2".
const char* const kUser = "[PRESET:1]\nNAME=Chest CT\nPATIENT_ID=P1\nDAY=3\nONLY=true\nMODALITY=CT\n"
                          "[PRESET:1:Detail]\nCond1=PATIENT_ID,=,P1\nCond2=&MODALITY,in,CT\n"
                          "Cond3=|MODALITY,=,MR\nCond4=&PATIENT_ID,top,9\n"
                          "[PRESET:4]\nPATIENT_NAME=N4\n[PRESET:4:Detail]\nCond1=MODALITY,=,CR\n";

// Finds a control by its id and casts it. qobject_cast gives null when the control is of another
// class, and the callers use the result unchecked, so id and Widget type must match the dialog.
template <typename Widget> Widget* child(const SearchPresetDlg& dialog, int id) {
    return qobject_cast<Widget*>(dialog.control(id));
}

} // namespace

TEST(SearchPresetDlg, RowEnabling) {
    // The field table takes its labels from the message table when it is first used.
    util::loadMessageTable("en");
    using Joins = std::array<int, SearchPresetDlg::kDetailRows>;
    // A row is open while it and the rows before it have a join, and the join list one past the
    // last open row stays open so that another row can be added. With {0, 1, 0, 1, 1} rows 0 and 1
    // are open and joins 1 and 2; the joins set in rows 3 and 4 do not reopen anything. With every
    // join set, the last row has no follower, hence 12 rows but 11 joins.
    const struct {
        const char* description;
        Joins joins;
        int enabledRows;  ///< rows 0 .. enabledRows - 1
        int enabledJoins; ///< join lists of rows 1 .. enabledJoins
    } cases[] = {
        {"no join", Joins{}, 1, 1},
        {"and, or", Joins{0, 1, 2}, 3, 3},
        {"a blank join closes the rest", Joins{0, 1, 0, 1, 1}, 2, 2},
        {"every join", Joins{0, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1}, 12, 11},
    };
    for (const auto& c : cases) {
        const SearchPresetDlg::RowEnabling enabling = SearchPresetDlg::enableRows(c.joins);
        for (int row = 0; row < SearchPresetDlg::kDetailRows; ++row) {
            EXPECT_EQ(enabling.row[static_cast<std::size_t>(row)], row < c.enabledRows)
                << c.description << row;
            // Row 0 has nothing before it to be joined to, so its join entry is not checked.
            if (row > 0) {
                EXPECT_EQ(enabling.join[static_cast<std::size_t>(row)], row <= c.enabledJoins)
                    << c.description << row;
            }
        }
    }
    const auto withoutLocal = SearchPresetDlg::offeredFields(false);
    const auto withLocal = SearchPresetDlg::offeredFields(true);
    EXPECT_FALSE(withoutLocal.empty());
    EXPECT_GE(withLocal.size(), withoutLocal.size());
    for (const StudyConditionField* field : withoutLocal) {
        EXPECT_NE(std::find(withLocal.begin(), withLocal.end(), field), withLocal.end()) << field->key;
        // The fields offered without the local database must carry bit value 2 in their modes; a
        // field lacking it may appear in the longer list alone.
        EXPECT_NE(field->modes & 2, 0) << field->key;
    }
}

TEST(SearchPresetDlg, ShowsStoresAndSaves) {
    // Declared before the dialog, which is given the address of its app, so that the client is
    // destroyed last.
    kytest::ClientApp client({}, kUser);
    SearchPresetDlg dialog(nullptr, &client.app());
    // The radio buttons' ids follow the preset order from 2202 for preset 1, which makes 2205 the
    // button of preset 4.
    EXPECT_EQ(child<QRadioButton>(dialog, 2202)->text().toStdString(), "Chest CT");
    EXPECT_EQ(child<QRadioButton>(dialog, 2203)->text().toStdString(), "Preset2");
    EXPECT_EQ(child<QLineEdit>(dialog, SearchPresetDlg::kDays)->text().toStdString(), "3");
    // ONLY=true in the settings selects entry 0: the single day three days ago instead of a range.
    EXPECT_EQ(child<QComboBox>(dialog, SearchPresetDlg::kDaysKind)->currentIndex(), 0) << "days ago";
    const auto& rows = SearchPresetDlg::kRowIds;
    EXPECT_EQ(child<QComboBox>(dialog, rows[2].join)->currentIndex(), 2) << "or";
    // The operator list has one entry ahead of the operators, so an operator's index is its number
    // plus one. The stored word for this operator is "top".
    EXPECT_EQ(child<QComboBox>(dialog, rows[3].op)->currentIndex(), StudyCondition::kStartingWith + 1);
    // Four conditions fill rows 0 to 3. Row 4 offers just its join until one is chosen, and row 5
    // is closed altogether.
    EXPECT_TRUE(dialog.control(rows[3].field)->isEnabled());
    EXPECT_FALSE(dialog.control(rows[4].field)->isEnabled());
    EXPECT_TRUE(dialog.control(rows[4].join)->isEnabled());
    EXPECT_FALSE(dialog.control(rows[5].join)->isEnabled());
    // Filling the controls from the preset must not count as a change by the user.
    EXPECT_FALSE(dialog.isModified());
    dialog.show();
    const std::string path = kytest::screenshotPath("preset-editor");
    ASSERT_TRUE(dialog.grab().save(QString::fromStdString(path)));
    // Reads the saved file back; an image of a few flat colours would mean that the controls were
    // not drawn.
    EXPECT_GT(kytest::countColours(QImage(QString::fromStdString(path))), 4u);

    // A detail change alone is no change: Cancel asks nothing.
    QTest::keyClicks(child<QLineEdit>(dialog, rows[0].value), "0");
    // The typed digit turns P1 into P10. It is not lost: the stored preset below has it, although
    // the dialog does not report a change.
    EXPECT_FALSE(dialog.isModified());
    // A blank join ends what is stored: row 3 behind a blank row 2 is lost.
    child<QComboBox>(dialog, rows[2].join)->setCurrentIndex(0);
    EXPECT_FALSE(dialog.control(rows[3].join)->isEnabled());
    // The name renames the radio button; an empty name falls back to "Preset%d".
    QLineEdit* name = child<QLineEdit>(dialog, SearchPresetDlg::kName);
    name->clear();
    EXPECT_EQ(child<QRadioButton>(dialog, 2202)->text().toStdString(), "Preset1");
    EXPECT_TRUE(dialog.isModified());
    QTest::keyClicks(name, "Renamed");
    child<QLineEdit>(dialog, SearchPresetDlg::kDays)->clear();

    // Another preset stores the shown one.
    child<QRadioButton>(dialog, 2205)->setChecked(true);
    // Choosing the button first stores the controls into preset 0 and then shows preset 3; the
    // checks below look at both halves.
    EXPECT_EQ(dialog.currentIndex(), 3);
    EXPECT_EQ(child<QLineEdit>(dialog, SearchPresetDlg::kPatientName)->text().toStdString(), "N4");
    const SearchPreset& first = dialog.preset(0);
    EXPECT_EQ(first.name, "Renamed");
    // An emptied days field is stored as -1, which counts as no day limit, so saving leaves DAY
    // out.
    EXPECT_EQ(first.days, -1);
    ASSERT_TRUE(first.hasConditions());
    // Rows 0 and 1 remain, because the join of row 2 was blanked. Asserted, as the next line reads
    // element 0.
    ASSERT_EQ(first.conditions->size(), 2u);
    EXPECT_EQ((*first.conditions)[0]->getValue(), "P10");

    // Clearing preset 4 and OK removes both its sections.
    dialog.onClear();
    EXPECT_EQ(child<QRadioButton>(dialog, 2205)->text().toStdString(), "Preset4");
    dialog.accept();
    IniFile& user = *client.app().getUserIni();
    EXPECT_FALSE(user.hasSection("PRESET:4:Detail"));
    EXPECT_FALSE(user.hasKey("PRESET:4", "PATIENT_NAME"));
    EXPECT_EQ(user.getValue("PRESET:1", "NAME", ""), "Renamed");
    EXPECT_FALSE(user.hasKey("PRESET:1", "DAY"));
    EXPECT_EQ(user.getValue("PRESET:1:Detail", "Cond1", ""), "PATIENT_ID,=,P10");
    // The earlier settings had Cond3 and Cond4. Saving two conditions has to remove the old keys,
    // since overwriting Cond1 and Cond2 would leave the others to be loaded again.
    EXPECT_FALSE(user.hasKey("PRESET:1:Detail", "Cond3"));
}

TEST(SearchPresetDlg, CancelAsksOnlyAfterAChange) {
    // No keeps the dialog open and Yes closes it; neither answer may write to the user settings.
    for (const int answer : {platform::kIdNo, platform::kIdYes}) {
        kytest::ClientApp client({}, kUser);
        client.answer = answer;
        SearchPresetDlg dialog(nullptr, &client.app());
        dialog.show();
        QTest::keyClicks(child<QLineEdit>(dialog, SearchPresetDlg::kPatientId), "2");
        ASSERT_TRUE(dialog.isModified());
        // Emptied here so that the count below covers the question asked by reject and nothing
        // earlier.
        client.messageBoxes.clear();
        dialog.reject();
        ASSERT_EQ(client.messageBoxes.size(), 1u);
        EXPECT_EQ(client.messageBoxes[0], "The profile is changed.\r\nDo you want to cancel the change?");
        EXPECT_EQ(dialog.isVisible(), answer == platform::kIdNo);
        EXPECT_EQ(client.app().getUserIni()->getValue("PRESET:1", "PATIENT_ID", ""), "P1") << "nothing saved";
    }
    // A new client and dialog, in which just a detail row is touched: reject then closes without
    // asking.
    kytest::ClientApp client({}, kUser);
    SearchPresetDlg dialog(nullptr, &client.app());
    dialog.show();
    child<QComboBox>(dialog, SearchPresetDlg::kRowIds[1].op)->setCurrentIndex(3);
    dialog.reject();
    EXPECT_TRUE(client.messageBoxes.empty());
    EXPECT_FALSE(dialog.isVisible());
}
