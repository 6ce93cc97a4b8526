// The automatic re-search and export dialogs, driven as plain dialogs and once through their
// widgets: the accepted and refused intervals, what Cancel keeps, the remembered export choices
// (read back by Python's configparser) and the folder picker's answer.

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

#include "DialogTestSupport.h"
#include "dialogs/AutoReSearchDlg.h"
#include "dialogs/DialogWidget.h"
#include "dialogs/ExportDBDlg.h"
#include "support/TestSupport.h"

namespace small_dialogs_test {

using dialogs::AutoReSearchDlg;
using dialogs::ExportDBDlg;

// Drives each dialog as a plain object through click, typeText and command, and the re-search
// dialog also inside a DialogWidget with Qt buttons and key strokes. A test sets the fields or the
// settings store first, because init() fills the controls from them. After that the controls
// change freely, and the re-search fields take the new values only when OK, command(1), is
// accepted. The export choices go one step further, into the store of previous settings, from
// which a later dialog opens.
TEST(AutoReSearchDlg, OpensFromTheValuesAndChecksTheIntervalOnOK) {
    util::loadMessageTable("en");
    struct Case {
        const char* name;
        bool enabledBefore;
        int minutesBefore;
        int choose;        ///< radio clicked, 0 none
        const char* typed; ///< edit text, null leaves it
        bool closes;
        const char* message; ///< the box shown, "" none
        // This and the next field are the values after OK. When OK is refused they equal the ones
        // set before.
        bool enabled;
        int minutes;
    };
    // An interval is required only when the re-search is on, and there 0 is accepted while an
    // empty edit is refused. Turning it off still stores the edit's number: "42" gives 42 and an
    // empty edit gives 0, in place of the earlier 5.
    const Case cases[] = {
        {"kept on", true, 15, 0, nullptr, true, "", true, 15},
        {"on with 0 minutes", false, 5, AutoReSearchDlg::kOn, "0", true, "", true, 0},
        {"on and empty", false, 5, AutoReSearchDlg::kOn, "", false, "Update cycle is not entered.", false, 5},
        {"the largest interval", false, 5, AutoReSearchDlg::kOn, "999999", true, "", true, 999999},
        {"off takes the edit's number", true, 5, AutoReSearchDlg::kOff, "42", true, "", false, 42},
        {"off and empty gives 0", true, 5, AutoReSearchDlg::kOff, "", true, "", false, 0},
    };
    for (const Case& c : cases) {
        // A new collector for each case keeps the box of a refused case out of the counts of the
        // next one.
        dialogtest::ScriptedBoxes boxes;
        AutoReSearchDlg dlg;
        dlg.enabled = c.enabledBefore;
        dlg.minutes = c.minutesBefore;
        dlg.init();
        EXPECT_EQ(dlg.controls.isChecked(AutoReSearchDlg::kOn), c.enabledBefore) << c.name;
        EXPECT_EQ(dlg.controls.isEnabled(AutoReSearchDlg::kMinutes), c.enabledBefore) << c.name;
        if (c.choose != 0) {
            dlg.click(c.choose);
            EXPECT_EQ(dlg.controls.isEnabled(AutoReSearchDlg::kMinutes), c.choose == AutoReSearchDlg::kOn)
                << c.name;
        }
        if (c.typed != nullptr) {
            // In the two off cases the edit is already disabled here, and the typing is still
            // taken.
            ASSERT_TRUE(dlg.controls.typeText(AutoReSearchDlg::kMinutes, c.typed)) << c.name;
        }
        dlg.command(1);
        EXPECT_EQ(dlg.isEnded(), c.closes) << c.name;
        if (*c.message == '\0') {
            EXPECT_TRUE(boxes.shown.empty()) << c.name;
        } else {
            ASSERT_EQ(boxes.shown.size(), 1u) << c.name;
            EXPECT_EQ(boxes.shown[0].text, c.message);
            EXPECT_EQ(boxes.shown[0].style, platform::kMbOk);
        }
        EXPECT_EQ(dlg.enabled, c.enabled) << c.name;
        EXPECT_EQ(dlg.minutes, c.minutes) << c.name;
    }
}

TEST(AutoReSearchDlg, TheEditTakesSixDigitsAtMostAndNoLetters) {
    AutoReSearchDlg dlg;
    dlg.enabled = true;
    dlg.minutes = 1234567; // a stored value the edit cannot show
    dlg.init();
    EXPECT_EQ(dlg.controls.text(AutoReSearchDlg::kMinutes), "");
    EXPECT_TRUE(dlg.controls.typeText(AutoReSearchDlg::kMinutes, "123456"));
    // A refused text changes nothing, so the edit still holds the six digits typed before it.
    EXPECT_FALSE(dlg.controls.typeText(AutoReSearchDlg::kMinutes, "1234567"));
    EXPECT_FALSE(dlg.controls.typeText(AutoReSearchDlg::kMinutes, "12a"));
    EXPECT_EQ(dlg.controls.text(AutoReSearchDlg::kMinutes), "123456");

    // The widget's edit refuses the same keys.
    AutoReSearchDlg shown;
    dialogs::DialogWidget widget(shown, nullptr);
    widget.show();
    auto* edit = qobject_cast<QLineEdit*>(widget.control(AutoReSearchDlg::kMinutes));
    ASSERT_NE(edit, nullptr);
    // The edit has to be enabled first, as Qt gives no key strokes to a disabled widget.
    qobject_cast<QRadioButton*>(widget.control(AutoReSearchDlg::kOn))->click();
    ASSERT_TRUE(edit->isEnabled());
    edit->clear();
    // The keys arrive one at a time: x is refused as a letter, 3 to 6 fill the edit up to six
    // digits, and 7 is refused as the seventh.
    QTest::keyClicks(edit, "12x34567");
    EXPECT_EQ(edit->text(), "123456");
}

TEST(AutoReSearchDlg, CancelKeepsTheValues) {
    AutoReSearchDlg dlg;
    dlg.enabled = true;
    dlg.minutes = 30;
    dlg.init();
    dlg.click(AutoReSearchDlg::kOff);
    // The click and the typing have changed only the controls, which Cancel then leaves unread.
    dlg.controls.typeText(AutoReSearchDlg::kMinutes, "1");
    dlg.command(2);
    EXPECT_TRUE(dlg.isEnded());
    EXPECT_EQ(dlg.result(), 2);
    EXPECT_TRUE(dlg.enabled);
    EXPECT_EQ(dlg.minutes, 30);
}

TEST(AutoReSearchDlg, TheWidgetEndsWithTheDialogsAnswer) {
    dialogtest::ScriptedBoxes boxes;
    AutoReSearchDlg dlg;
    dialogs::DialogWidget widget(dlg, nullptr);
    widget.show();
    EXPECT_EQ(widget.objectName(), "164");
    // The control carries its id as its object name, so a search by name finds the same widget as
    // a search by id.
    EXPECT_EQ(widget.findChild<QWidget*>("2080"), widget.control(2080));
    qobject_cast<QRadioButton*>(widget.control(AutoReSearchDlg::kOn))->click();
    auto* edit = qobject_cast<QLineEdit*>(widget.control(AutoReSearchDlg::kMinutes));
    edit->clear();
    qobject_cast<QPushButton*>(widget.control(1))->click();
    EXPECT_TRUE(widget.isVisible()) << "an empty interval keeps it open";
    ASSERT_EQ(boxes.shown.size(), 1u);
    // The refusal left the edit empty and enabled, so the second try goes on in the same window.
    QTest::keyClicks(edit, "90");
    qobject_cast<QPushButton*>(widget.control(1))->click();
    EXPECT_FALSE(widget.isVisible());
    EXPECT_EQ(widget.result(), 1);
    EXPECT_TRUE(dlg.enabled);
    EXPECT_EQ(dlg.minutes, 90);
}

TEST(ExportDBDlg, RemembersTheTwoChoicesAndTrimsTheFolder) {
    dialogtest::Stores stores;
    kytest::TempDir dir;
    const std::string file = dir.file("prev.ini");
    {
        ExportDBDlg dlg(stores.context, "/data/export");
        dlg.init();
        EXPECT_EQ(dlg.controls.text(ExportDBDlg::kFolder), "/data/export");
        EXPECT_TRUE(dlg.controls.isChecked(ExportDBDlg::kAll));
        EXPECT_TRUE(dlg.controls.isChecked(ExportDBDlg::kImagesAndResults));
        dlg.click(ExportDBDlg::kSelected);
        dlg.click(ExportDBDlg::kResultsOnly);
        // typeText replaces the whole text. The two spaces at the end are there for OK to cut off.
        dlg.controls.typeText(ExportDBDlg::kFolder, "/data/out  ");
        dlg.command(1);
        EXPECT_EQ(dlg.result(), 1);
        EXPECT_EQ(dlg.folder, "/data/out");
        // 1 stands for the second choice of each pair, the selected studies and the results only.
        // The content is stored under the key "Image".
        EXPECT_EQ(dlg.target, 1);
        EXPECT_EQ(dlg.content, 1);
    }
    ASSERT_TRUE(stores.previous.save(file.c_str()));
    const kytest::RunResult read = kytest::runPython(R"(
import configparser, sys
c = configparser.RawConfigParser(strict=False, delimiters=('=',), interpolation=None)
c.optionxform = str
c.read(sys.stdin.read(), encoding='utf-8')
print(c['ExportDB']['Target'], c['ExportDB']['Image'])
)",
                                                     file);
    ASSERT_EQ(read.exitCode, 0) << read.err;
    EXPECT_EQ(read.out, "1 1\n");

    // The next opening, as after a restart, starts from the remembered choices; Cancel writes
    // nothing.
    IniFileMap reloaded;
    ASSERT_TRUE(reloaded.load(file.c_str()));
    // The context is pointed at the reloaded store before the second dialog is built, so what that
    // dialog shows can come only from the file.
    stores.context.previousIni = &reloaded;
    ExportDBDlg again(stores.context, "/other");
    again.init();
    EXPECT_TRUE(again.controls.isChecked(ExportDBDlg::kSelected));
    EXPECT_TRUE(again.controls.isChecked(ExportDBDlg::kResultsOnly));
    again.click(ExportDBDlg::kAll);
    again.command(2);
    // The click on All was dropped by Cancel. The default of -1 would show up if the key were
    // missing.
    EXPECT_EQ(reloaded.getInt("ExportDB", "Target", -1), 1);
}

TEST(ExportDBDlg, BrowseAsksTheFolderPicker) {
    dialogtest::Stores stores;
    std::vector<std::pair<std::string, std::string>> asked;
    std::string answer = "/picked";
    bool confirm = true;
    // The picker reads answer and confirm by reference, so the test can change its reply between
    // two clicks.
    stores.context.chooseFolder = [&](const std::string& start, const std::string& title,
                                      std::string& chosen) {
        asked.emplace_back(start, title);
        // The folder is filled in even when the picker returns false, so the second click shows
        // that the dialog goes by the return value and not by the text.
        chosen = answer;
        return confirm;
    };
    ExportDBDlg dlg(stores.context, "/start");
    dlg.init();
    dlg.click(ExportDBDlg::kBrowse);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], std::make_pair(std::string("/start"), std::string("Please select the folder")));
    EXPECT_EQ(dlg.controls.text(ExportDBDlg::kFolder), "/picked");
    confirm = false;
    answer = "/not-taken";
    dlg.click(ExportDBDlg::kBrowse);
    EXPECT_EQ(dlg.controls.text(ExportDBDlg::kFolder), "/picked");
    // The picker starts from the folder now in the edit, not from the one the dialog was opened
    // with.
    EXPECT_EQ(asked[1].first, "/picked");
}

TEST(ExportDBDlg, TheFolderEditStopsAt260Characters) {
    dialogtest::Stores stores;
    ExportDBDlg dlg(stores.context, "");
    dlg.init();
    EXPECT_TRUE(dlg.controls.typeText(ExportDBDlg::kFolder, std::string(260, 'a')));
    // The 261 characters are a whole new text, not added to the 260 before, so the limit lies
    // exactly between the two calls.
    EXPECT_FALSE(dlg.controls.typeText(ExportDBDlg::kFolder, std::string(261, 'a')));
}

} // namespace small_dialogs_test
