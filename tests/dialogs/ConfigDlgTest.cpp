// The user settings dialog over its pages: when pages are created and loaded, which pages OK
// validates and saves and in what order, the question on Cancel, the comment tab's switches,
// the viewer-restart flag, and the same contract once through the widgets offscreen.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <memory>
#include <string>
#include <vector>

#include "DialogTestSupport.h"
#include "appbase/LoginInfo.h"
#include "controls/SharedPictures.h"
#include "core/desktop/CBitmapEx.h"
#include "core/messages/MessageIds.h"
#include "dialogs/ConfigColorPage.h"
#include "dialogs/ConfigCommentPage.h"
#include "dialogs/ConfigDlg.h"
#include "dialogs/ConfigRequestPage.h"
#include "dialogs/DialogWidget.h"

namespace config_dlg_test {

using dialogs::ConfigCommentPage;
using dialogs::ConfigDlg;
using dialogs::ConfigRequestPage;

/// A user store that records the sections written, in order.
class RecordingStore : public IniFileMap {
public:
    // Consecutive writes to one section count once, so the list reads as runs of writes: SEARCH,
    // SEARCH, SAVECSV, SEARCH is recorded as SEARCH, SAVECSV, SEARCH. A section that is returned
    // to later appears again, which is how the tests see the order in which pages save.
    bool setString(const std::string& section, const std::string& key, const std::string& value) override {
        if (written.empty() || written.back() != section)
            written.push_back(section);
        // The value is still stored, so a test can check both the order of the sections and what
        // was written.
        return IniFileMap::setString(section, key, value);
    }
    std::vector<std::string> written;
};

/// The stores of a user with study comments switched on for the site and the user.
struct Settings {
    // The context gets pointers to this object's own members. A Settings must therefore outlive
    // the dialog built on it, which is why the tests declare it first, and a copy would still
    // point into the original.
    explicit Settings(bool siteComments = true, bool userComments = true) {
        stores.context.userIni = &user;
        stores.common.setBool("OPTION", "USE_STUDY_COMMENT", siteComments);
        login.useStudyComment = userComments;
        stores.context.login = &login;
        stores.context.viewerRestart = &restart;
        user.setValue("READREQUEST", "PHYSICIANS", "Dr A<BR>Dr B");
        user.setValue("COMMENT", "MEMO", "follow up");
        // Seeding the store may itself be recorded. Clearing the list here leaves only what the
        // dialog writes.
        user.written.clear();
    }
    dialogtest::Stores stores;
    RecordingStore user;
    LoginInfo login{nullptr, nullptr};
    bool restart = false;
};

// The cast is unchecked and relies on the page behind this tab being a ConfigRequestPage. The page
// object can be asked for before its tab is chosen; only its window comes later.
ConfigRequestPage& requestPage(ConfigDlg& dlg) {
    return *static_cast<ConfigRequestPage*>(dlg.page(ConfigDlg::kRequestTab));
}

// This also works while the comment tab is hidden: the object exists, and isLoaded() tells whether
// it was ever opened.
ConfigCommentPage& commentPage(ConfigDlg& dlg) {
    return *static_cast<ConfigCommentPage*>(dlg.page(ConfigDlg::kCommentTab));
}

TEST(ConfigDlg, PagesAreCreatedAndLoadedWhenTheirTabIsFirstChosen) {
    Settings s;
    ConfigDlg dlg(s.stores.context);
    dlg.init();
    EXPECT_TRUE(dlg.controls.isChecked(ConfigDlg::kConditionTab));
    // init() opens the first tab only, so the request page has no window yet.
    EXPECT_FALSE(requestPage(dlg).hasWindow());
    dlg.click(ConfigDlg::kRequestTab);
    EXPECT_TRUE(requestPage(dlg).hasWindow());
    EXPECT_TRUE(requestPage(dlg).isLoaded());
    EXPECT_TRUE(requestPage(dlg).isShown());
    // Filling the controls from the store must not count as a change, or a mere look at a page
    // would make OK save and Cancel ask.
    EXPECT_FALSE(requestPage(dlg).isModified());
    EXPECT_TRUE(dlg.controls.isChecked(ConfigDlg::kRequestTab));
    EXPECT_FALSE(dlg.controls.isChecked(ConfigDlg::kConditionTab));
    // A change survives a look at another tab: the page is not loaded again.
    requestPage(dlg).type(ConfigRequestPage::kPhysicians, "Dr C\r\n");
    dlg.click(ConfigDlg::kCommentTab);
    EXPECT_FALSE(requestPage(dlg).isShown());
    dlg.click(ConfigDlg::kRequestTab);
    EXPECT_EQ(requestPage(dlg).controls.text(ConfigRequestPage::kPhysicians), "Dr C\r\n");
    EXPECT_TRUE(requestPage(dlg).isModified());
}

TEST(ConfigDlg, OkWithNothingChangedEndsAsCancelAndWritesNothing) {
    Settings s;
    ConfigDlg dlg(s.stores.context);
    dlg.init();
    dlg.click(ConfigDlg::kRequestTab);
    dlg.click(ConfigDlg::kCommentTab);
    // Command 1 is OK and 2 is Cancel. With no opened page modified, OK gives the result of
    // Cancel, so the caller sees that nothing was saved.
    dlg.command(1);
    EXPECT_TRUE(dlg.isEnded());
    EXPECT_EQ(dlg.result(), 2);
    EXPECT_TRUE(s.user.written.empty());
}

TEST(ConfigDlg, OkSavesEveryOpenedPageInListOrderWhenOneChanged) {
    Settings s;
    ConfigDlg dlg(s.stores.context);
    dlg.init();
    // The comment page (fifth) is changed first, the request page (fourth) only looked at.
    dlg.click(ConfigDlg::kCommentTab);
    commentPage(dlg).type(ConfigCommentPage::kMemo, "again");
    dlg.click(ConfigDlg::kRequestTab);
    // One modified page is enough to save the opened ones, and they save in the order of the tabs,
    // not in the order they were visited.
    dlg.command(1);
    EXPECT_EQ(dlg.result(), 1);
    // The search condition page, opened first, is saved too.
    EXPECT_EQ(s.user.written, (std::vector<std::string>{"SEARCH", "READREQUEST", "COMMENT"}));
    EXPECT_EQ(s.user.getValue("COMMENT", "MEMO", ""), "again");
    // The request page was not edited, yet saving changes its text: each stored name is shown on a
    // line that ends in a break, and each break is written as <BR>. "Dr A<BR>Dr B" thus gains a
    // <BR> at its end.
    EXPECT_EQ(s.user.getValue("READREQUEST", "PHYSICIANS", ""), "Dr A<BR>Dr B<BR>");
    EXPECT_FALSE(commentPage(dlg).isModified());
    // The restart request is checked in both places it can show, the flag behind the context and
    // the dialog's own answer.
    EXPECT_FALSE(s.restart);
    EXPECT_FALSE(dlg.raisedViewerRestart());
}

TEST(ConfigDlg, AColourChangeAndALookAtTheListPageSaveBothListPageFirst) {
    Settings s;
    ConfigDlg dlg(s.stores.context);
    dlg.init();
    dlg.click(ConfigDlg::kColorTab);
    // This click is the only change in the test; the list page opened next stays unmodified and is
    // saved along with it.
    dlg.page(ConfigDlg::kColorTab)->click(dialogs::ConfigColorPage::kUnifyBack);
    dlg.click(ConfigDlg::kListTab);
    EXPECT_FALSE(dlg.page(ConfigDlg::kListTab)->isModified());
    dlg.command(1);
    EXPECT_EQ(dlg.result(), 1);
    // The search options and the list page's fonts, the list page's other sections, then the
    // colour page's list colours; the unopened pages write nothing.
    EXPECT_EQ(s.user.written,
              (std::vector<std::string>{"SEARCH", "SAVECSV", "EXCLUSION_SOP_CLASS", "SEARCH"}));
    EXPECT_TRUE(s.user.hasKey("SEARCH", "LISTCOLOR:BACK"));
    EXPECT_TRUE(s.user.hasKey("SEARCH", "STUDYLISTFONT"));
    // The seed put only PHYSICIANS in this section, so the key would have to come from a save of
    // the request page, which was never opened.
    EXPECT_FALSE(s.user.hasKey("READREQUEST", "DESCRIPTION"));
    EXPECT_FALSE(s.restart);
}

TEST(ConfigDlg, CancelAfterChangesAsksOnceAndNoKeepsThem) {
    Settings s;
    ConfigDlg dlg(s.stores.context);
    dlg.init();
    dlg.click(ConfigDlg::kRequestTab);
    requestPage(dlg).type(ConfigRequestPage::kDescriptions, "urgent");
    dlg.click(ConfigDlg::kCommentTab);
    // Emptying a text is a change too, since the seeded memo is "follow up". Two pages are now
    // modified, which makes the single question below meaningful.
    commentPage(dlg).type(ConfigCommentPage::kMemo, "");
    {
        // The block ends this script of answers before the one with Yes is set up.
        dialogtest::ScriptedBoxes boxes({platform::kIdNo});
        dlg.command(2);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, util::getMessage(msg::kDiscardChanges));
        EXPECT_EQ(boxes.shown[0].style, platform::kMbYesNo);
        // No leaves the dialog open with the typed text and the modified marks intact, so a second
        // Cancel asks again.
        EXPECT_FALSE(dlg.isEnded());
        EXPECT_EQ(requestPage(dlg).controls.text(ConfigRequestPage::kDescriptions), "urgent");
        EXPECT_TRUE(commentPage(dlg).isModified());
    }
    dialogtest::ScriptedBoxes boxes({platform::kIdYes});
    dlg.command(2);
    EXPECT_EQ(dlg.result(), 2);
    EXPECT_TRUE(s.user.written.empty());
}

TEST(ConfigDlg, CancelWithoutChangesAsksNothing) {
    Settings s;
    ConfigDlg dlg(s.stores.context);
    dlg.init();
    dlg.click(ConfigDlg::kRequestTab);
    dialogtest::ScriptedBoxes boxes;
    dlg.command(2);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(dlg.result(), 2);
}

TEST(ConfigDlg, TheCommentTabNeedsTheSiteAndTheUserSwitch) {
    // The tab shows only when both switches are on, so one row of four expects it.
    const struct {
        bool site, user, shown;
    } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}, {false, false, false}};
    for (const auto& c : cases) {
        Settings s(c.site, c.user);
        ConfigDlg dlg(s.stores.context);
        dlg.init();
        EXPECT_EQ(dlg.controls.isVisible(ConfigDlg::kCommentTab), c.shown) << c.site << c.user;
        dlg.click(ConfigDlg::kRequestTab);
        requestPage(dlg).type(ConfigRequestPage::kPhysicians, "Dr Z");
        // A click on the hidden tab must do nothing: the page stays unloaded and, further down,
        // writes no COMMENT section.
        dlg.click(ConfigDlg::kCommentTab);
        EXPECT_EQ(commentPage(dlg).isLoaded(), c.shown);
        dlg.command(1);
        EXPECT_EQ(dlg.result(), 1);
        // SEARCH comes from the condition page that init() opens and READREQUEST from the edited
        // page; COMMENT joins them only if its tab could be opened.
        const std::vector<std::string> written =
            c.shown ? std::vector<std::string>{"SEARCH", "READREQUEST", "COMMENT"}
                    : std::vector<std::string>{"SEARCH", "READREQUEST"};
        EXPECT_EQ(s.user.written, written) << c.site << c.user;
    }
    // Without a login record nobody has the feature.
    Settings s;
    // The site switch is still on here, so the missing login record alone hides the tab. It has to
    // be cleared before the dialog is initialised.
    s.stores.context.login = nullptr;
    ConfigDlg dlg(s.stores.context);
    dlg.init();
    EXPECT_FALSE(dlg.controls.isVisible(ConfigDlg::kCommentTab));
}

TEST(ConfigDlg, EnterAndEscapeInAPageActOnTheDialog) {
    Settings s;
    ConfigDlg dlg(s.stores.context);
    dlg.init();
    dlg.click(ConfigDlg::kRequestTab);
    requestPage(dlg).type(ConfigRequestPage::kPhysicians, "Dr Y");
    // The page passes the command on to the dialog, which ends; the page itself does not, as the
    // next check but one shows.
    requestPage(dlg).command(1);
    EXPECT_EQ(dlg.result(), 1);
    EXPECT_FALSE(requestPage(dlg).isEnded());
    // The typed text has no line break, so no <BR> is added at the end.
    EXPECT_EQ(s.user.getValue("READREQUEST", "PHYSICIANS", ""), "Dr Y");

    Settings other;
    ConfigDlg second(other.stores.context);
    second.init();
    second.click(ConfigDlg::kCommentTab);
    // Nothing was changed, so Cancel ends the dialog without a question.
    commentPage(second).command(2);
    EXPECT_EQ(second.result(), 2);
}

TEST(ConfigDlg, TabsStandOneFaceHeightAndTwoPixelsApart) {
    // The pitch is the height of a face plus two: 26 + 2 = 28.
    EXPECT_EQ(tabPitch(26), 28);
    Settings s;
    ConfigDlg dlg(s.stores.context);
    dlg.init();
    const CBitmapEx& face = tabFaceImage();
    ASSERT_FALSE(face.isNull());
    EXPECT_EQ(face.frameCount(), 5);
    // The array gives the tabs from top to bottom, which is also the order in which the pages
    // save.
    const int tabs[] = {ConfigDlg::kConditionTab, ConfigDlg::kListTab, ConfigDlg::kColorTab,
                        ConfigDlg::kRequestTab, ConfigDlg::kCommentTab};
    const int top = dlg.controls.rect(tabs[0]).top;
    for (int i = 0; i < 5; ++i) {
        const platform::gfx::RECT rect = dlg.controls.rect(tabs[i]);
        // With a face 26 high the tops would lie 0, 28, 56, 84 and 112 below the first.
        EXPECT_EQ(rect.top, top + i * tabPitch(face.frameHeight())) << i;
        EXPECT_EQ(rect.bottom - rect.top, face.frameHeight());
        EXPECT_EQ(rect.right - rect.left, face.width());
    }
    const platform::gfx::RECT edge = dlg.controls.rect(ConfigDlg::kTabEdge);
    EXPECT_EQ(dlg.band().right, edge.left);
    EXPECT_EQ(dlg.band().bottom, edge.bottom);
}

TEST(ConfigDlg, TheWidgetPlacesPagesOverTheAreaAndEnterActsAsOk) {
    Settings s;
    ConfigDlg dlg(s.stores.context);
    // Unlike the tests above, this one does not call init() itself but starts the dialog through
    // its widget.
    dialogs::DialogWidget widget(dlg, nullptr);
    widget.show();
    QApplication::processEvents();
    // The widget of a control is found by its object name, which is the control's number as text.
    auto* tab = widget.findChild<QWidget*>(QString::number(ConfigDlg::kRequestTab));
    ASSERT_NE(tab, nullptr);
    // A click on the tab: press and release over it.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(tab, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(tab, &release);
    QApplication::processEvents();
    ASSERT_TRUE(requestPage(dlg).isShown());
    ASSERT_NE(requestPage(dlg).window, nullptr);
    // The geometry is relative to the parent widget, so it can be compared with the dialog's own
    // rectangle.
    const QRect placed = requestPage(dlg).window->geometry();
    const platform::gfx::RECT area = dlg.controls.rect(ConfigDlg::kPageArea);
    EXPECT_EQ(placed.topLeft(), QPoint(area.left, area.top));
    EXPECT_NEAR(placed.width(), area.right - area.left, 1);
    EXPECT_NEAR(placed.height(), area.bottom - area.top, 1);
    auto* physicians =
        requestPage(dlg).window->findChild<QPlainTextEdit*>(QString::number(ConfigRequestPage::kPhysicians));
    ASSERT_NE(physicians, nullptr);
    EXPECT_EQ(physicians->toPlainText().toStdString(), "Dr A\nDr B\n");
    // No break follows the last name now, so the stored text ends without <BR>, unlike the one
    // loaded above.
    physicians->setPlainText("Dr Q\nDr R");
    QApplication::processEvents();
    EXPECT_TRUE(requestPage(dlg).isModified());
    // Enter that no control takes reaches the page and acts as the dialog's OK.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // The key goes to the page's window and not to the text box, because a QPlainTextEdit would
    // take Enter as a new line.
    QApplication::sendEvent(requestPage(dlg).window, &enter);
    QApplication::processEvents();
    EXPECT_TRUE(dlg.isEnded());
    EXPECT_EQ(dlg.result(), 1);
    EXPECT_EQ(s.user.getValue("READREQUEST", "PHYSICIANS", ""), "Dr Q<BR>Dr R");
    EXPECT_FALSE(widget.isVisible());
}

} // namespace config_dlg_test
