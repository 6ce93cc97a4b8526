// The user and operation-log dialogs shown through DialogWidget offscreen: the lists they make
// themselves sit in their places and follow the dialog, undecided boxes show as such, and a
// selected log row's details reach the detail box.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTreeWidget>

#include "UserServerSupport.h"
#include "appbase/LoginInfo.h"
#include "dialogs/AuthorizeDlg.h"
#include "dialogs/AuthorizeEditDlg.h"
#include "dialogs/DialogWidget.h"
#include "dialogs/LogData.h"
#include "dialogs/LogListCtrl.h"
#include "dialogs/LogViewDlg.h"

namespace user_dialogs_widget_test {

using dialogs::DialogWidget;

// The first two constructor arguments are null, so the user is filled by hand. The name is "Name "
// plus the id, which keeps it free of any word the filter test looks for.
std::unique_ptr<LoginInfo> person(const char* id, std::int32_t role, std::uint32_t rights) {
    auto user = std::make_unique<LoginInfo>(nullptr, nullptr);
    user->userId = id;
    user->userName = std::string("Name ") + id;
    user->role = role;
    user->rights = rights;
    return user;
}

TEST(UserDialogsWidget, TheUserListShowsItsRowsAndFollowsTheFilter) {
    dialogtest::Stores stores;
    dialogs::AuthorizeDlg dlg(stores.context, true);
    std::vector<std::unique_ptr<LoginInfo>> users;
    // Both users carry the same rights and differ in role. "Administrator" occurs in neither id
    // nor name, so a filter that keeps boss alone must have matched on the role.
    users.push_back(person("boss", kRoleAdmin, 0x30800));
    users.push_back(person("nurse", kRoleGeneral, 0x30800));
    dlg.takeUsers(std::move(users));
    DialogWidget widget(dlg, nullptr);
    widget.show();
    QApplication::processEvents();
    auto* view = widget.findChild<QTreeWidget*>();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->topLevelItemCount(), 2);
    EXPECT_EQ(view->headerItem()->text(2).toStdString(), "Class");
    // The text goes into the dialog object, not into a Qt edit box. No events are processed before
    // the next check, so the view has to be up to date as soon as perform returns.
    widget.perform([&dlg] { dlg.type(dialogs::AuthorizeDlg::kFilter, "Administrator"); });
    ASSERT_EQ(view->topLevelItemCount(), 1);
    EXPECT_EQ(view->topLevelItem(0)->text(0).toStdString(), "boss");
    // Selecting in the Qt view must carry over to the dialog's own list, whose index counts the
    // filtered rows: boss is row 0.
    view->topLevelItem(0)->setSelected(true);
    EXPECT_EQ(dlg.list().selectedRows(), std::vector<int>{0});
    widget.reject();
}

TEST(UserDialogsWidget, UndecidedRightsShowPartlyChecked) {
    dialogtest::Stores stores;
    // Bit 0x200 is held by the first user alone and 0x20000000 by both. Only the differing bit can
    // leave a box undecided, here control 2057.
    auto printer = person("a", kRoleGeneral, 0x200 | 0x20000000);
    auto other = person("b", kRoleGeneral, 0x20000000);
    dialogs::AuthorizeEditDlg dlg(stores.context);
    // The dialog gets plain pointers. The users stay owned by the locals above, which are declared
    // before the dialog and so outlive it.
    dlg.setUsers({printer.get(), other.get()});
    DialogWidget widget(dlg, nullptr);
    widget.show();
    QApplication::processEvents();
    auto* print = qobject_cast<QCheckBox*>(widget.control(2057));
    ASSERT_NE(print, nullptr);
    EXPECT_EQ(print->checkState(), Qt::PartiallyChecked);
    print->click(); // undecided, then unchecked: the Windows order
    EXPECT_EQ(print->checkState(), Qt::Unchecked);
    print->click();
    EXPECT_EQ(print->checkState(), Qt::Checked);
    // The Qt box was clicked, so this checks that its state also reached the dialog's own
    // controls.
    EXPECT_TRUE(dlg.controls.isChecked(2057));
    widget.reject();
}

TEST(UserDialogsWidget, ASelectedLogRowShowsItsDetails) {
    dialogtest::Stores stores;
    dialogs::LogViewDlg dlg(stores.context);
    std::vector<dialogs::LogData*> rows;
    for (const char* note : {"first details", "second details"}) {
        auto* row = new dialogs::LogData();
        // The row added last gets the later time, 11:00 against 10:00. Finding "second details" at
        // row 0 therefore proves that the list orders by time and not by insertion.
        row->setValue(dialogs::LogData::kDateTime,
                      note[0] == 'f' ? "2024/03/01 10:00:00" : "2024/03/01 11:00:00");
        row->setValue(dialogs::LogData::kNote, note);
        row->detail = note;
        rows.push_back(row);
    }
    dlg.showRows(rows);
    DialogWidget widget(dlg, nullptr);
    widget.show();
    QApplication::processEvents();
    auto* list = widget.findChild<dialogs::LogListCtrl*>();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->getItemCount(), 2);
    EXPECT_TRUE(list->isVisible());
    list->selectRow(0); // the newest first
    // Pending events are handled before the detail box is read, so an update that is queued rather
    // than made at once is seen too.
    QApplication::processEvents();
    auto* detail = qobject_cast<QPlainTextEdit*>(widget.control(dialogs::LogViewDlg::kDetail));
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->toPlainText().toStdString(), "second details");
    widget.reject();
    EXPECT_TRUE(dlg.isEnded());
}

} // namespace user_dialogs_widget_test
