// The main window's dialogs through their interface: each call runs its dialog and hands the
// choice back only on OK.

#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include "DialogTestSupport.h"
#include "appbase/LoginInfo.h"
#include "dialogs/AutoReSearchDlg.h"
#include "dialogs/ClientDialogs.h"
#include "dialogs/Dialog.h"
#include "dialogs/ExportDBDlg.h"
#include "dialogs/MessageBoxCustom.h"
#include "dialogs/QueryFromDlg.h"
#include "localdb/DBManager.h"
#include "localdb/LocalDB.h"

namespace client_dialogs_test {

TEST(ClientDialogs, ChoicesComeBackOnlyOnOk) {
    dialogtest::Stores stores;
    LocalDB localDb{nullptr, nullptr};
    stores.context.localDb = &localDb;
    dialogs::ClientDialogs dialogs(stores.context, "/usr/bin/kyclient");
    // The user's part: what each run does to the dialog before it ends with this answer.
    int answer = 1;
    std::function<void(dialogs::Dialog&)> user = [](dialogs::Dialog&) {};
    std::vector<int> shown;
    dialogs.run = [&](dialogs::Dialog& dialog) {
        shown.push_back(dialog.dialogTemplate().id);
        dialog.init();
        user(dialog);
        dialog.command(answer);
        return dialog.result();
    };
    MainDialogs& main = dialogs;

    bool enabled = false;
    int minutes = 5;
    user = [](dialogs::Dialog& dialog) {
        dialog.click(dialogs::AutoReSearchDlg::kOn);
        dialog.controls.typeText(dialogs::AutoReSearchDlg::kMinutes, "30");
    };
    EXPECT_TRUE(main.autoReSearch(enabled, minutes));
    EXPECT_TRUE(enabled);
    EXPECT_EQ(minutes, 30);
    answer = 2;
    EXPECT_FALSE(main.autoReSearch(enabled, minutes));
    EXPECT_EQ(minutes, 30);

    answer = 1;
    user = [](dialogs::Dialog& dialog) {
        dialog.click(dialogs::ExportDBDlg::kSelected);
        dialog.controls.typeText(dialogs::ExportDBDlg::kFolder, "/out ");
    };
    std::string folder = "/start";
    int target = 0;
    int content = 0;
    EXPECT_TRUE(main.exportChoices(folder, target, content));
    EXPECT_EQ(folder, "/out");
    EXPECT_EQ(target, 1);

    user = [](dialogs::Dialog&) {};
    MainDialogs::SearchSourceChoice choice{true, false, "", "", ""};
    EXPECT_TRUE(main.chooseSearchSources(10, 20, choice));
    EXPECT_TRUE(choice.local);
    main.fileTypes();

    // The own message box needs a main window; the text goes to the box.
    EXPECT_EQ(main.messageBox("Reset previous value.", 0x131, {0, 0, 800, 600}), 2);
    QWidget window;
    stores.context.mainWindow = &window;
    EXPECT_EQ(main.messageBox("Reset previous value.", 0x131, {0, 0, 800, 600}), 1);
    EXPECT_EQ(shown, (std::vector<int>{164, 164, 220, 210, 168, 232}));
}

TEST(ClientDialogs, AnOutsideRequestEndsTheOpenDialog) {
    // The automatic re-search dialog runs modally over a main window; the request comes while
    // it is open: through OK with a login record, else through Cancel.
    dialogtest::Stores stores;
    QWidget window;
    stores.context.mainWindow = &window;
    dialogs::ClientDialogs dialogs(stores.context, "/usr/bin/kyclient");
    LoginInfo login(nullptr, nullptr);
    for (LoginInfo* record : {&login, static_cast<LoginInfo*>(nullptr)}) {
        SCOPED_TRACE(record != nullptr ? "logged in" : "no login record");
        stores.context.login = record;
        bool ended = false;
        QTimer::singleShot(0, [&] {
            auto* edit = qobject_cast<QLineEdit*>(QApplication::activeModalWidget()->findChild<QWidget*>(
                QString::number(dialogs::AutoReSearchDlg::kMinutes)));
            if (edit != nullptr)
                edit->setText(QStringLiteral("45"));
            ended = dialogs.endOpenDialog();
        });
        bool enabled = true;
        int minutes = 5;
        EXPECT_EQ(dialogs.autoReSearch(enabled, minutes), record != nullptr);
        EXPECT_TRUE(ended);
        EXPECT_EQ(minutes, record != nullptr ? 45 : 5) << "OK takes what the dialog holds";
    }
    EXPECT_FALSE(dialogs.endOpenDialog()) << "none open";
}

} // namespace client_dialogs_test
