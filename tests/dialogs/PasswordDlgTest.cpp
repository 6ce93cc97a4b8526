// The password change dialog and the change-password command against the stand-in image
// server: entries compared after cutting trailing blanks, the server's encryption asked only
// for CRYPT "TOLVARN", failures that leave the record as it was, and no password in any log.

#include <gtest/gtest.h>

#include <QLineEdit>

#include "UserServerSupport.h"
#include "appbase/LoginInfo.h"
#include "dialogs/DialogWidget.h"
#include "dialogs/PasswordDlg.h"

namespace password_dlg_test {

using dialogs::PasswordDlg;
using dialogtest::ScriptedBoxes;
using dialogtest::wire;

class PasswordDlgTest : public ::testing::Test {
protected:
    PasswordDlgTest() { user.userId = "u1"; }

    /// Types both entries and presses OK.
    void enter(PasswordDlg& dlg, const std::string& first, const std::string& second) {
        // init() has to come before the typing. The assertions leave only this helper when they
        // fail, so the calling test goes on with its own checks.
        dlg.init();
        ASSERT_TRUE(dlg.controls.typeText(PasswordDlg::kNew, first));
        ASSERT_TRUE(dlg.controls.typeText(PasswordDlg::kRepeat, second));
        dlg.command(1);
    }

    dialogtest::ServerClient client;
    LoginInfo user{nullptr, nullptr};
};

TEST_F(PasswordDlgTest, EntriesAreComparedAfterCuttingTrailingBlanks) {
    struct Case {
        const char* first;
        const char* second;
        // The replies given to the question box, needed only where both entries are empty after
        // cutting.
        std::deque<int> answers;
        int message; ///< 0 none
        bool saved;
        const char* stored;
    };
    // Only blanks at the end are cut: "abc  " equals "abc" and is stored as "abc", while " abc"
    // differs from it. Two empty entries lead to a question; No leaves the record alone and Yes
    // stores an empty password.
    const Case cases[] = {
        {"abc", "abd", {}, 1302, false, ""},          {"abc", "abcd", {}, 1302, false, ""},
        {"abc  ", "abc", {}, 0, true, "abc"},         {" abc", "abc", {}, 1302, false, ""},
        {"", "", {platform::kIdNo}, 1303, false, ""}, {"  ", "", {platform::kIdYes}, 1303, true, ""},
    };
    for (const Case& c : cases) {
        // A new record for each case, so that neither the password nor the modified flag carries
        // over from the one before.
        LoginInfo record(nullptr, nullptr);
        record.password = "old";
        ScriptedBoxes boxes(c.answers);
        PasswordDlg dlg(client.context, &record);
        enter(dlg, c.first, c.second);
        SCOPED_TRACE(std::string("'") + c.first + "' / '" + c.second + "'");
        ASSERT_EQ(boxes.shown.size(), c.message != 0 ? 1u : 0u);
        if (c.message != 0) {
            EXPECT_EQ(boxes.shown[0].text, util::getMessage(c.message));
            EXPECT_EQ(boxes.shown[0].style & platform::kMbIconMask, 0u) << "no icon";
        }
        EXPECT_EQ(dlg.isEnded(), c.saved);
        EXPECT_EQ(record.modified, c.saved);
        // A refused or declined entry must leave the old password in place.
        EXPECT_EQ(record.password, c.saved ? c.stored : "old");
    }
    EXPECT_TRUE(client.bodies().empty()) << "CRYPT empty sends nothing";
}

// Twenty characters are the limit: the control accepts 20 and refuses 21.
TEST_F(PasswordDlgTest, MoreThanTwentyCharactersCannotBeTyped) {
    PasswordDlg dlg(client.context, &user);
    dlg.init();
    EXPECT_TRUE(dlg.controls.typeText(PasswordDlg::kNew, std::string(20, 'x')));
    EXPECT_FALSE(dlg.controls.typeText(PasswordDlg::kNew, std::string(21, 'x')));
}

TEST_F(PasswordDlgTest, TolvarnAsksTheServerForTheStoredForm) {
    client.common.setValue("OPTION", "CRYPT", "TOLVARN");
    ScriptedBoxes boxes;
    PasswordDlg dlg(client.context, &user);
    enter(dlg, "s@cret pw", "s@cret pw");
    ASSERT_TRUE(dlg.isEnded());
    EXPECT_EQ(dlg.result(), platform::kIdOk);
    // The record receives the server's answer, not the typed text.
    EXPECT_EQ(user.password.rfind("pbkdf2-sha256$", 0), 0u);
    // One request is enough for both entries because they are compared first. The blank travels as
    // "+", while "@" is sent as it is.
    EXPECT_EQ(client.bodies(),
              std::vector<std::string>{
                  wire("MfcISAPICommand=getEncryption&PASSWD=s@cret+pw&CONTEXT=PLAIN&TYPE=TOLVARN\r\n")});
    EXPECT_TRUE(dlg.controls.text(PasswordDlg::kNew).empty()) << "the entries are cleared after use";
    EXPECT_TRUE(dlg.controls.text(PasswordDlg::kRepeat).empty());
}

TEST_F(PasswordDlgTest, AnOtherTypeStoresTheTypedTextAndWarnsOncePerRun) {
    client.common.setValue("OPTION", "CRYPT", "tolvarn"); // not the exact word
    // Each round uses a new dialog, so the single warning counted below can't depend on something
    // a dialog object remembers.
    for (const char* typed : {"first-Pw9", "second-Pw9"}) {
        PasswordDlg dlg(client.context, &user);
        enter(dlg, typed, typed);
        EXPECT_EQ(user.password, typed);
    }
    EXPECT_TRUE(client.bodies().empty());
    const std::string log = client.logText();
    std::size_t warnings = 0;
    // Counts every occurrence by searching on from one character past the last hit.
    for (std::size_t at = log.find("passwords unencrypted"); at != std::string::npos;
         at = log.find("passwords unencrypted", at + 1))
        ++warnings;
    EXPECT_EQ(warnings, 1u);
    EXPECT_EQ(log.find("first-Pw9"), std::string::npos);
}

TEST_F(PasswordDlgTest, AServerThatCannotEncryptLeavesTheRecordAndTheDialogOpen) {
    client.common.setValue("OPTION", "CRYPT", "TOLVARN");
    user.password = "old";
    // With the server stopped, the request for the encrypted form fails, so OK can neither store
    // anything nor close the dialog.
    client.server.stop();
    ScriptedBoxes boxes;
    PasswordDlg dlg(client.context, &user);
    enter(dlg, "n3wPass", "n3wPass");
    EXPECT_FALSE(dlg.isEnded());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, PasswordDlg::kCannotSave);
    EXPECT_EQ(user.password, "old");
    EXPECT_FALSE(user.modified);
    EXPECT_EQ(dlg.controls.text(PasswordDlg::kNew), "n3wPass") << "the input stays for a retry";
    // Cancel clears the entries that the failed attempt had kept.
    dlg.command(2);
    EXPECT_EQ(dlg.result(), platform::kIdCancel);
    EXPECT_TRUE(dlg.controls.text(PasswordDlg::kNew).empty());
}

TEST_F(PasswordDlgTest, TheOwnPasswordIsSavedAtOnceOrPutBack) {
    client.server.seed("INSERT INTO UserInfo VALUES ('u1', 'old', 'User One', '', '')");
    user.password = "old";
    user.userName = "User One";
    // changeOwnPassword works on the login record of the context, so this must be the user the
    // test inspects.
    client.context.login = &user;
    // Builds the function that takes the place of showing the dialog: it fills both entries with
    // the same text, presses OK and returns the result. It calls init() itself, as no widget does
    // so here.
    const auto typeAndOk = [](const char* typed) {
        return [typed](dialogs::Dialog& dlg) {
            dlg.init();
            dlg.controls.typeText(PasswordDlg::kNew, typed);
            dlg.controls.typeText(PasswordDlg::kRepeat, typed);
            dlg.command(1);
            return dlg.result();
        };
    };
    ScriptedBoxes boxes;
    ASSERT_TRUE(dialogs::changeOwnPassword(client.context, typeAndOk("Saved-Pw1")));
    // CRYPT is not set, so the typed text is what gets saved. ID and name come from the login
    // record and are sent along with it.
    EXPECT_EQ(client.bodies().back(),
              wire("MfcISAPICommand=sqlminus&file=userInfoEdit.sql&id=u1&name=User+One&pass=Saved-Pw1\r\n"));
    EXPECT_TRUE(boxes.shown.empty());

    client.server.stop();
    // Cleared so that the check after the failure shows what the second call leaves behind.
    user.modified = false;
    EXPECT_FALSE(dialogs::changeOwnPassword(client.context, typeAndOk("Lost-Pw2")));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, PasswordDlg::kCannotSave);
    // The dialog itself succeeds, as it needs no server without CRYPT. Only the save that follows
    // fails, and then the record has to go back from Lost-Pw2 to the password saved before.
    EXPECT_EQ(user.password, "Saved-Pw1") << "the record keeps what the server holds";
    EXPECT_FALSE(user.modified);

    const std::string log = client.logText();
    EXPECT_NE(log.find("failed to update user information"), std::string::npos);
    // Without this the search for the typed passwords would prove little, since a log lacking the
    // request lines could not contain them.
    EXPECT_NE(log.find("userInfoEdit.sql"), std::string::npos) << "DEBUG lines are written";
    for (const char* typed : {"Saved-Pw1", "Lost-Pw2"})
        EXPECT_EQ(log.find(typed), std::string::npos) << typed;
}

TEST_F(PasswordDlgTest, TheWidgetMasksBothEntries) {
    PasswordDlg dlg(client.context, &user);
    dialogs::DialogWidget widget(dlg, nullptr);
    // Creates the controls without showing the window, which is enough to inspect them.
    widget.initialise();
    for (const int id : {PasswordDlg::kNew, PasswordDlg::kRepeat}) {
        // The cast gives null when the control is missing or not a line edit, so the assertion
        // must come before the echo mode is read.
        auto* edit = qobject_cast<QLineEdit*>(widget.control(id));
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
    }
}

} // namespace password_dlg_test
