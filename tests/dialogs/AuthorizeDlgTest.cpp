// The user management dialog against the stand-in image server: the list, its filter and sort
// keys, take-in files written by Python, take-out files read by Python's csv, and the order of
// OK's requests in the stand-in's request log, with the failure path that keeps only the
// failed work pending.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "UserServerSupport.h"
#include "appbase/LoginInfo.h"
#include "dialogs/AuthorizeDlg.h"
#include "dialogs/AuthorizeEditDlg.h"
#include "dialogs/AuthorizeNewDlg.h"
#include "dialogs/PasswordDlg.h"

namespace authorize_dlg_test {

using dialogs::AuthorizeDlg;
using dialogs::AuthorizeListCtrl;
using dialogtest::ScriptedBoxes;
using dialogtest::wire;

/// A request body cut before its uploaded data and line end.
std::string head(const std::string& body) {
    // The earliest stop found wins. For a stop that is not in the body, find returns npos, the
    // largest size_t, so min leaves end as it was. The last stop is the four characters backslash,
    // r, backslash, n as they stand in the log text, not a real line end.
    std::size_t end = body.size();
    for (const char* stop : {"&last=", "&data=", "\\r\\n"})
        end = std::min(end, body.find(stop));
    return body.substr(0, end);
}

// Each test gets its own server, settings and operator record. Tests change settings or rows
// first, then call open(), act through command() and select(), and compare the request log from an
// index they took just before OK.
class AuthorizeDlgTest : public ::testing::Test {
protected:
    AuthorizeDlgTest() {
        // The rights differ on purpose: only gone has print, so a filter can single it out, and
        // only u1 has an entry under [REPORT], so the other rows show no report group.
        client.serve("KyAuthorize.ini", "[Authorize]\r\nboss=admin\r\ngone=general,print\r\nu1=general\r\n"
                                        "stud=student\r\n[REPORT]\r\nu1=rad\r\n");
        // The list and the take-out tests expect the users in the order of these rows. The
        // passwords are distinct short words so that a test can search a written file for them.
        client.server.seed("INSERT INTO UserInfo (User_ID, Password, User_Name) VALUES "
                           "('boss', 'pw0', 'Boss'), ('gone', 'pw1', 'Gone'), ('u1', 'pw2', 'User One'),"
                           " ('stud', 'pw3', 'Student'), ('administrator', 'pw4', 'Built-in')");
        // Gives the group rad of the rights file its display text: the list shows u1 with
        // "Radiology", not "rad".
        client.common.setValue("REPORT_GROUP", "GROUP:rad", "Radiology");
        operatorRecord.userId = "boss";
        client.context.login = &operatorRecord;
        // Answers the file question without a window. It keeps the name the dialog offered and
        // returns chosenPath, which is read at the time of the call, so a test can change the path
        // between two commands. An empty path counts as no choice.
        client.context.chooseFile = [this](int, const std::string&, const std::string&,
                                           const std::string& initial, std::string& chosen) {
            offered = initial;
            chosen = chosenPath;
            return !chosenPath.empty();
        };
    }
    std::unique_ptr<AuthorizeDlg> open(bool userEdit = true) {
        auto dlg = std::make_unique<AuthorizeDlg>(client.context, userEdit);
        // Runs a child dialog to its end in one call: init fills the controls, childAction types
        // over them, and command 1 presses OK. Without a childAction the child is confirmed as it
        // came up. The same action serves every child, so a test whose command opens two must tell
        // them apart itself.
        dlg->runChild = [this](dialogs::Dialog& child) {
            child.init();
            if (childAction)
                childAction(child);
            child.command(1);
            return child.result();
        };
        dlg->init();
        return dlg;
    }
    /// The heads of the requests since the index of the request log.
    std::vector<std::string> sentSince(std::size_t before) const {
        std::vector<std::string> sent;
        for (const std::string& body : client.bodies(before))
            sent.push_back(head(body));
        return sent;
    }
    static std::vector<std::string> ids(AuthorizeDlg& dlg) {
        std::vector<std::string> shown;
        for (const auto& row : dlg.list().rows())
            shown.push_back(row.user->userId);
        return shown;
    }
    // Leaves exactly the rows with this ID selected. An ID that is not shown, for example because
    // the filter hides it, leaves nothing selected.
    static void select(AuthorizeDlg& dlg, const std::string& id) {
        dlg.list().clearSelection();
        for (std::size_t i = 0; i < dlg.list().rows().size(); ++i)
            if (dlg.list().rows()[i].user->userId == id)
                dlg.list().setSelected(static_cast<int>(i), true);
    }

    dialogtest::ServerClient client;
    LoginInfo operatorRecord{nullptr, nullptr};
    // Input for the next child dialogs, run between their init and their OK; may stay empty.
    std::function<void(dialogs::Dialog&)> childAction;
    std::string chosenPath;
    // The initial name from the last file question.
    std::string offered;
};

TEST_F(AuthorizeDlgTest, ListsTheServerUsersWithoutTheBuiltInOne) {
    auto dlg = open();
    EXPECT_EQ(ids(*dlg), (std::vector<std::string>{"boss", "gone", "u1", "stud"}));
    const auto& rows = dlg->list().rows();
    // The columns are ID, name, class, report group and rights. The class and the rights are
    // display words made from "general" in the rights file, which holds only the class for u1.
    EXPECT_EQ(rows[2].texts, (std::vector<std::string>{"u1", "User One", "General", "Radiology",
                                                       "SearchPreset Menu Toolbar ListOutput"}))
        << "rights of a plain general user";
    EXPECT_EQ(rows[0].texts[3], "(none)");
    EXPECT_TRUE(dlg->type(AuthorizeDlg::kFilter, "Administrator"));
    EXPECT_EQ(ids(*dlg), std::vector<std::string>{"boss"}) << "the filter matches the class text";
    // The filter looks at the rights column too: gone is the one user with print in the rights
    // file.
    dlg->type(AuthorizeDlg::kFilter, "Print");
    EXPECT_EQ(ids(*dlg), std::vector<std::string>{"gone"});
    dlg->type(AuthorizeDlg::kFilter, "");
    EXPECT_EQ(ids(*dlg).size(), 4u);
}

TEST_F(AuthorizeDlgTest, SortKeysFollowTheHeaderClicks) {
    AuthorizeListCtrl list;
    struct Click {
        int column;
        bool left;
        bool shift;
        std::vector<std::pair<int, bool>> keys;
    };
    // All clicks go to the same list, so each row starts from the keys the row before left. A
    // plain left click makes its column the only key, and flips it if it already was the only one.
    // A right click or a left click with shift appends the column as the last key, ascending, or
    // flips it in place if it is a key already.
    const Click clicks[] = {
        {1, true, false, {{1, false}}},
        {1, true, false, {{1, true}}},
        {2, true, true, {{1, true}, {2, false}}},
        {2, false, false, {{1, true}, {2, true}}},
        {0, false, false, {{1, true}, {2, true}, {0, false}}},
        {3, true, true, {{1, true}, {2, true}, {0, false}, {3, false}}},
        {4, false, false, {{1, true}, {2, true}, {0, false}, {3, false}, {4, false}}},
        {2, true, false, {{2, false}}},
    };
    list.setReportColumn(true);
    for (const Click& click : clicks) {
        list.sortByColumn(click.column, click.left, click.shift);
        std::vector<std::pair<int, bool>> keys;
        for (const auto& key : list.sortKeys())
            keys.emplace_back(key.column, key.descending);
        EXPECT_EQ(keys, click.keys) << click.column;
    }
    // Five keys are the most: a right click on a key column flips it and sorts again.
    for (const int column : {0, 1, 3, 4})
        list.sortByColumn(column, false, false);
    // The last plain click left column 2 alone, and the four right clicks add 0, 1, 3 and 4 behind
    // it, so the keys are 2, 0, 1, 3, 4, all ascending.
    ASSERT_EQ(list.sortKeys().size(), 5u);
    LoginInfo b(nullptr, nullptr), a(nullptr, nullptr);
    // The records differ only in their IDs, so the first key, column 2, ties and column 0 decides.
    // By byte value "B" would come before "a"; the expected order therefore needs a comparison
    // that ignores case.
    b.userId = "B";
    a.userId = "a";
    list.appendItem(&b, {"B"});
    list.appendItem(&a, {"a"});
    list.sortByColumn(3, false, false);
    EXPECT_EQ(list.sortKeys().size(), 5u);
    EXPECT_EQ(list.rows().front().user, &a) << "ID ascending, case ignored";
    // The marks follow the position of the key, counted from 0: a descending key has the position
    // itself, an ascending one the position plus 5. Column 3 is at position 3 and descending, so
    // 3; column 0 is at position 1 and ascending, so 6. A column that is no key gives -1.
    EXPECT_EQ(list.sortMarkOf(2), 5) << "first key, ascending";
    EXPECT_EQ(list.sortMarkOf(0), 6) << "second key, ascending";
    EXPECT_EQ(list.sortMarkOf(3), 3) << "fourth key, descending";
    EXPECT_EQ(list.sortMarkOf(9), -1);
}

TEST_F(AuthorizeDlgTest, TakesInAFileWrittenByPython) {
    chosenPath = client.logs.file("users.csv");
    // The rows cover the input rules: a third field is ignored, a line without a tab is skipped, a
    // known ID gets the new name, and the built-in ID is refused in another letter case as well.
    // In cp932 the second byte of 表 is 0x5C, the backslash, so a reader that works byte by byte
    // would trip over it. The newline argument makes Python write each \n as \r\n.
    kytest::runPython(
        "import sys\n"
        "rows = ['user01\\tName01\\tthird', 'no tab here', 'u1\\t新しい名前', 'Administrator\\tX',"
        " '表\\t表示', 'gone\\tBack again']\n"
        "open(sys.stdin.read(), 'w', encoding='cp932', newline='\\r\\n').write('\\n'.join(rows) + '\\n')\n",
        chosenPath);
    // Must stand in the settings before the take-in, as new users such as user01 get their
    // password from it. The last check makes sure that the password does not reach the log.
    client.common.setValue("OPTION", "IMPORT_USER_PASSWORD", "Init-Pw5");
    auto dlg = open();
    dlg->type(AuthorizeDlg::kFilter, "");
    // boss is not in the file, so its absence from the expected selection shows that the take-in
    // replaces the old selection and does not add to it.
    select(*dlg, "boss");
    dlg->command(AuthorizeDlg::kTakeIn);
    std::vector<std::string> selected;
    for (const int row : dlg->list().selectedRows())
        selected.push_back(dlg->list().rows()[static_cast<std::size_t>(row)].user->userId);
    // Sorting makes the check independent of the row order. std::string compares bytes as unsigned
    // values, so the ID 表 comes after the ASCII ones.
    std::sort(selected.begin(), selected.end());
    EXPECT_EQ(selected, (std::vector<std::string>{"gone", "u1", "user01", "表"}));
    // Searches the dialog's users and not the rows, so that the filter has no say in the result. A
    // nullptr means the ID was not taken in.
    const auto find = [&dlg](const std::string& id) -> const LoginInfo* {
        for (const auto& user : dlg->users())
            if (user->userId == id)
                return user.get();
        return nullptr;
    };
    ASSERT_NE(find("user01"), nullptr);
    EXPECT_EQ(find("user01")->userName, "Name01");
    // A user that exists only in the file starts as a guest without any rights; the file carries
    // just ID and name.
    EXPECT_EQ(find("user01")->role, kRoleGuest);
    EXPECT_EQ(find("user01")->rights, 0u);
    EXPECT_EQ(find("user01")->password, "Init-Pw5");
    EXPECT_EQ(find("u1")->userName, "新しい名前");
    EXPECT_EQ(find("u1")->role, kRoleGeneral) << "an existing user changes only its name";
    EXPECT_EQ(find("表")->userName, "表示");
    EXPECT_EQ(find("Administrator"), nullptr);
    EXPECT_NE(client.logText().find("take-in skips the built-in user ID"), std::string::npos);
    EXPECT_EQ(client.logText().find("Init-Pw5"), std::string::npos);
}

TEST_F(AuthorizeDlgTest, TakesOutTheServerListForPythonsCsv) {
    chosenPath = client.logs.file("out.csv");
    // The comma and the quotes must arrive unchanged. The fields are divided by tabs, and the
    // reader below runs with QUOTE_NONE, so quotes or escapes added by the take-out would show up
    // in the name.
    client.server.seed("UPDATE UserInfo SET User_Name = '山田, \"太郎\"' WHERE User_ID = 'u1'");
    auto dlg = open();
    ScriptedBoxes boxes;
    const dialogtest::PlantedTemporary planted(chosenPath, client.logs.file("elsewhere"));
    dlg->command(AuthorizeDlg::kTakeOut);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, util::getMessage(433));
    // The list holds personal names, so the file may be read and written by its owner only. The
    // next two checks want a regular file at the chosen path and the contents of the outside file
    // untouched.
    EXPECT_EQ(kytest::fileMode(chosenPath), 0600u);
    EXPECT_FALSE(std::filesystem::is_symlink(chosenPath));
    EXPECT_EQ(planted.outside(), "outside");
    const std::string read =
        kytest::runPython("import csv, sys\n"
                          "with open(sys.stdin.read(), encoding='cp932', newline='') as f:\n"
                          "    for row in csv.reader(f, delimiter='\\t', quoting=csv.QUOTE_NONE):\n"
                          "        print('|'.join(row))\n",
                          chosenPath)
            .out;
    // The built-in administrator is in the file although the dialog does not list it: the take-out
    // writes the users of the server, not the rows on display.
    EXPECT_EQ(read, "boss|Boss\ngone|Gone\nu1|山田, \"太郎\"\nstud|Student\nadministrator|Built-in\n");
    const std::string bytes = kytest::readFile(chosenPath);
    EXPECT_NE(bytes.find("\r\n"), std::string::npos);
    for (const char* password : {"pw0", "pw2", "pw4"})
        EXPECT_EQ(bytes.find(password), std::string::npos);
    EXPECT_EQ(client.previous.getValue("PATH", "USERLISTEXPORTPATH", ""), chosenPath);
    EXPECT_NE(offered.find("EXPORT_USERLIST"), std::string::npos);

    // The folder does not exist, so writing fails and the second box must show the failure message
    // instead of the success message 433. boxes still holds the first box, hence the count of 2.
    chosenPath = client.logs.file("missing/folder/out.csv");
    dlg->command(AuthorizeDlg::kTakeOut);
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[1].text, util::getMessage(2726));
}

TEST_F(AuthorizeDlgTest, OkSendsDeletionsThenChangedUsersThenTheRightsFile) {
    // With ROUND on, a deletion also sends delRoundUser.sql and the round right also sends
    // addRoundUser.sql. The failure test below leaves it off and sees userInfoDelete.sql alone.
    client.common.setValue("OPTION", "ROUND", "true");
    auto dlg = open();
    ScriptedBoxes boxes;
    select(*dlg, "gone");
    dlg->command(AuthorizeDlg::kDelete);
    select(*dlg, "u1");
    childAction = [](dialogs::Dialog& child) {
        child.controls.typeText(dialogs::AuthorizeEditDlg::kName, "User Uno");
        child.click(2210); // round
    };
    dlg->command(AuthorizeDlg::kEdit);
    // Taken after all edits, so that only the requests caused by OK are compared.
    const std::size_t before = client.server.requestLog().size();
    dlg->command(1);
    ASSERT_TRUE(dlg->isEnded());
    const std::vector<std::string> sent = sentSince(before);
    // For each user the round request comes before the one for UserInfo. boss and stud were not
    // touched and must not appear. The edit carries the unchanged password pw2 along, and the
    // blank in "User Uno" is sent as a plus sign.
    std::vector<std::string> expected = {
        "MfcISAPICommand=sqlminus&file=delRoundUser.sql&id=gone",
        "MfcISAPICommand=sqlminus&file=userInfoDelete.sql&id=gone",
        "MfcISAPICommand=sqlminus&file=addRoundUser.sql&id=u1",
        "MfcISAPICommand=sqlminus&file=userInfoEdit.sql&id=u1&name=User+Uno&pass=pw2",
    };
    // Each of the files def0.ini to def3.ini is read just before it is written back. The rights
    // file follows in the same way, after all users.
    for (int n = 0; n < 4; ++n) {
        expected.push_back("MfcISAPICommand=getProfile&TYPE=DicomSave&NAME=def" + std::to_string(n) + ".ini");
        expected.push_back("MfcISAPICommand=putProfile&TYPE=DicomSave&NAME=def" + std::to_string(n) + ".ini");
    }
    expected.push_back("MfcISAPICommand=getProfile&NAME=KyAuthorize.ini");
    expected.push_back("MfcISAPICommand=putProfile&NAME=KyAuthorize.ini");
    EXPECT_EQ(sent, expected);
    // configParser lists the file as Section.key=value. The entry of gone must have left the file,
    // and u1 must have the round right ticked in the child dialog.
    const std::string rights = dialogtest::configParser(client.served("KyAuthorize.ini"));
    EXPECT_EQ(rights.find("Authorize.gone="), std::string::npos);
    EXPECT_NE(rights.find("Authorize.u1=general,round"), std::string::npos) << rights;
}

TEST_F(AuthorizeDlgTest, WithoutUserEditOnlyTheRightsFileIsSaved) {
    auto dlg = open(false);
    EXPECT_FALSE(dlg->controls.isVisible(AuthorizeDlg::kDelete));
    select(*dlg, "gone");
    // The command must do nothing here even when it arrives without the button: all four users
    // stay, and OK sends no request about a user.
    dlg->command(AuthorizeDlg::kDelete);
    EXPECT_EQ(ids(*dlg).size(), 4u);
    const std::size_t before = client.server.requestLog().size();
    dlg->command(1);
    const std::vector<std::string> sent = sentSince(before);
    EXPECT_EQ(sent, (std::vector<std::string>{"MfcISAPICommand=getProfile&NAME=KyAuthorize.ini",
                                              "MfcISAPICommand=putProfile&NAME=KyAuthorize.ini"}));
}

TEST_F(AuthorizeDlgTest, AUserDeletedTwiceIsDeletedOnce) {
    chosenPath = client.logs.file("again.csv");
    // Brings gone back under a new name after its deletion, so that the same ID can be deleted a
    // second time before OK.
    kytest::writeFile(chosenPath, "gone\tGone again\r\n");
    auto dlg = open();
    ScriptedBoxes boxes;
    select(*dlg, "gone");
    dlg->command(AuthorizeDlg::kDelete);
    dlg->command(AuthorizeDlg::kTakeIn);
    dlg->command(AuthorizeDlg::kDelete); // the taken-in row is selected
    EXPECT_EQ(dlg->deletedIds(), std::vector<std::string>{"gone"});
    const std::size_t before = client.server.requestLog().size();
    dlg->command(1);
    std::size_t deletes = 0;
    for (const std::string& body : client.bodies(before))
        deletes += body.find("userInfoDelete.sql") != std::string::npos ? 1 : 0;
    EXPECT_EQ(deletes, 1u);
}

TEST_F(AuthorizeDlgTest, AFailedSaveKeepsOnlyTheFailedWorkAndTheDialogOpen) {
    // Refuses the deletion of gone only. The update of u1 still goes through, which gives a save
    // that succeeds in part.
    client.server.seed("CREATE TRIGGER refuse BEFORE DELETE ON UserInfo WHEN old.User_ID = 'gone'"
                       " BEGIN SELECT RAISE(ABORT, 'user is locked'); END;");
    auto dlg = open();
    ScriptedBoxes boxes;
    select(*dlg, "gone");
    dlg->command(AuthorizeDlg::kDelete);
    select(*dlg, "u1");
    childAction = [](dialogs::Dialog& child) {
        child.controls.typeText(dialogs::AuthorizeEditDlg::kName, "Renamed");
    };
    dlg->command(AuthorizeDlg::kEdit);
    dlg->command(1);
    EXPECT_FALSE(dlg->isEnded());
    ASSERT_EQ(boxes.shown.size(), 2u); // the deletion question, then the failure
    // The message text is followed by a line with the ID that could not be deleted.
    EXPECT_EQ(boxes.shown[1].text, util::getMessage(1151) + "\r\ngone");
    EXPECT_EQ(dlg->deletedIds(), std::vector<std::string>{"gone"});
    for (const auto& user : dlg->users())
        EXPECT_FALSE(user->modified) << user->userId << " was saved";

    // The second OK has just the deletion and the rights file left to do. u1 lost its modified
    // mark in the first round, so neither userInfoEdit.sql nor the def files are sent again.
    client.server.seed("DROP TRIGGER refuse");
    const std::size_t before = client.server.requestLog().size();
    dlg->command(1);
    EXPECT_TRUE(dlg->isEnded());
    const std::vector<std::string> sent = sentSince(before);
    EXPECT_EQ(sent, (std::vector<std::string>{"MfcISAPICommand=sqlminus&file=userInfoDelete.sql&id=gone",
                                              "MfcISAPICommand=getProfile&NAME=KyAuthorize.ini",
                                              "MfcISAPICommand=putProfile&NAME=KyAuthorize.ini"}));
}

TEST_F(AuthorizeDlgTest, CancelAsksAfterAnyUnsavedChange) {
    struct Case {
        const char* what;
        std::function<void(AuthorizeDlg&)> change;
        bool asks;
        // The answers are used up in order. For the deletion, OK confirms the deletion itself, No
        // keeps the dialog open at the first Cancel, and Yes closes it at the second. The password
        // case has no question of its own and needs only the last two.
        std::deque<int> answers;
    };
    const Case cases[] = {
        {"nothing", [](AuthorizeDlg&) {}, false, {}},
        {"a deletion",
         [](AuthorizeDlg& d) {
             select(d, "stud");
             d.command(AuthorizeDlg::kDelete);
         },
         true,
         {platform::kIdOk, platform::kIdNo, platform::kIdYes}},
        {"a password",
         [this](AuthorizeDlg& d) {
             select(d, "stud");
             childAction = [](dialogs::Dialog& child) {
                 child.controls.typeText(dialogs::PasswordDlg::kNew, "Changed-Pw6");
                 child.controls.typeText(dialogs::PasswordDlg::kRepeat, "Changed-Pw6");
             };
             d.command(AuthorizeDlg::kPassword);
         },
         true,
         {platform::kIdNo, platform::kIdYes}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto dlg = open();
        ScriptedBoxes boxes(c.answers);
        c.change(*dlg);
        // The change may have shown a box already, as the deletion does, so the question of Cancel
        // is counted from here.
        const std::size_t shownBefore = boxes.shown.size();
        dlg->command(2);
        EXPECT_EQ(dlg->isEnded(), !c.asks);
        if (c.asks) {
            ASSERT_EQ(boxes.shown.size(), shownBefore + 1);
            EXPECT_EQ(boxes.shown.back().text, util::getMessage(1075));
            dlg->command(2);
            EXPECT_TRUE(dlg->isEnded());
        }
    }
    EXPECT_EQ(client.logText().find("Changed-Pw6"), std::string::npos);
}

TEST_F(AuthorizeDlgTest, ANewUserIsAddedSelectedAndSavedOnOk) {
    auto dlg = open();
    int step = 0;
    // One command opens two children in turn: the first asks for ID and password, the second is
    // the edit dialog with the name. The counter tells them apart, and step has to live as long as
    // the action that refers to it.
    childAction = [&step](dialogs::Dialog& child) {
        if (step++ == 0) {
            child.controls.typeText(dialogs::AuthorizeNewDlg::kUserId, "nurse");
            child.controls.typeText(dialogs::AuthorizeNewDlg::kPassword, "Nurse-Pw7");
        } else {
            child.controls.typeText(dialogs::AuthorizeEditDlg::kName, "Night Nurse");
        }
    };
    dlg->command(AuthorizeDlg::kNewUser);
    const auto selected = dlg->list().selectedRows();
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(dlg->list().rows()[static_cast<std::size_t>(selected[0])].user->userId, "nurse");
    dlg->command(1);
    ASSERT_TRUE(dlg->isEnded());
    bool saved = false;
    // Looks through all requests since the start, because only the presence of this one matters,
    // not its place. The comparison is exact up to the cut made by head, so ID, name and password
    // must all be right.
    for (const std::string& body : client.bodies())
        saved = saved || head(body) ==
                             "MfcISAPICommand=sqlminus&file=userInfoEdit.sql&id=nurse&name=Night+Nurse"
                             "&pass=Nurse-Pw7";
    EXPECT_TRUE(saved);
    EXPECT_EQ(client.logText().find("Nurse-Pw7"), std::string::npos);
}

} // namespace authorize_dlg_test
