// The new-user dialog: which IDs it takes (trailing blanks cut, letter case counts, ten refused
// characters, multibyte characters whole, the built-in administrator never), the empty-password
// question, and the password's stored form from the stand-in image server.

#include <gtest/gtest.h>

#include "UserServerSupport.h"
#include "appbase/LoginInfo.h"
#include "dialogs/AuthorizeNewDlg.h"
#include "dialogs/PasswordDlg.h"

namespace authorize_new_dlg_test {

using dialogs::AuthorizeNewDlg;
using dialogtest::ScriptedBoxes;

// Drives the new-user dialog without a window: each test types an ID and a password through
// enter(), presses OK as command 1, and checks the messages, whether the dialog closed and what
// reached the caller's LoginInfo. The fixture's client supplies the context, the settings, the log
// and the image server, while existing lists the IDs already in use. The record is filled only
// when the dialog accepts the input, so refused cases expect an empty user ID. The last test
// depends on its order: one password is converted while the server runs, and the next is tried
// after it has stopped.
class AuthorizeNewDlgTest : public ::testing::Test {
protected:
    /// Runs the dialog on a fresh record with the ID and password typed; the message ids shown
    /// (0 for a text of no table) and whether it closed.
    struct Outcome {
        std::vector<std::string> shown;
        bool ended;
    };
    Outcome enter(LoginInfo& record, const std::string& id, const std::string& password,
                  std::deque<int> answers = {}) {
        // Has to exist before command(1) runs, so that the messages OK raises land in boxes.shown
        // and a question finds its reply in answers.
        ScriptedBoxes boxes(std::move(answers));
        AuthorizeNewDlg dlg(client.context, &record, &existing);
        dlg.init();
        EXPECT_TRUE(dlg.controls.typeText(AuthorizeNewDlg::kUserId, id));
        EXPECT_TRUE(dlg.controls.typeText(AuthorizeNewDlg::kPassword, password));
        dlg.command(1);
        Outcome outcome{{}, dlg.isEnded()};
        for (const auto& box : boxes.shown)
            outcome.shown.push_back(box.text);
        // Trimming must not touch the field itself: "user01 " is refused as taken, yet the field
        // still has to read "user01 " with its blank.
        if (!dlg.isEnded()) {
            EXPECT_EQ(dlg.controls.text(AuthorizeNewDlg::kUserId), id) << "the input stays";
        }
        return outcome;
    }

    dialogtest::ServerClient client;
    // Compared with the trimmed ID and by letter case, so "user01 " collides with the first entry
    // while "User01" does not.
    std::vector<std::string> existing{"user01", "boss"};
};

TEST_F(AuthorizeNewDlgTest, WhichIdsAreTaken) {
    const std::string taken = util::getMessage(1084);
    const std::string noId = util::getMessage(1081);
    struct Case {
        std::string typed;
        std::string refusal; ///< "" taken
        std::string stored;
    };
    std::vector<Case> cases = {
        {"user02 ", "", "user02"},
        {"user01 ", taken, ""},
        {"User01", "", "User01"},
        {"表", "", "表"}, // its Shift_JIS trail byte is the backslash's code
        {"表示ソ", "", "表示ソ"},
        {"Administrator", taken, ""},
        {"ADMINISTRATOR", taken, ""},
        {"administrator", taken, ""},
        {"   ", noId, ""},
    };
    // Adds one case per refused character, placed between two plain letters so that trimming
    // cannot remove it. The expected text is message 1082, a line break and the whole refused list
    // in parentheses.
    for (const char c : std::string(AuthorizeNewDlg::kRefused))
        cases.push_back({std::string("a") + c + "b",
                         util::getMessage(1082) + "\r\n(" + AuthorizeNewDlg::kRefused + ")", ""});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        LoginInfo record(nullptr, nullptr);
        const Outcome outcome = enter(record, c.typed, "pw");
        if (c.refusal.empty()) {
            EXPECT_TRUE(outcome.ended);
            EXPECT_TRUE(outcome.shown.empty());
            EXPECT_EQ(record.userId, c.stored);
            // The CRYPT option is not set in this test, so the password is kept as typed and no
            // conversion is expected.
            EXPECT_EQ(record.password, "pw");
            EXPECT_TRUE(record.modified);
        } else {
            EXPECT_FALSE(outcome.ended);
            EXPECT_EQ(outcome.shown, std::vector<std::string>{c.refusal});
            EXPECT_TRUE(record.userId.empty());
            EXPECT_FALSE(record.modified);
        }
    }
}

TEST_F(AuthorizeNewDlgTest, AnEmptyPasswordIsAskedFor) {
    LoginInfo kept(nullptr, nullptr);
    // Two blanks count as an empty password, so the question of message 1083 appears; No leaves
    // the dialog open, while Yes below accepts the empty password.
    Outcome outcome = enter(kept, "nurse", "  ", {platform::kIdNo});
    EXPECT_FALSE(outcome.ended);
    EXPECT_EQ(outcome.shown, std::vector<std::string>{util::getMessage(1083)});
    LoginInfo made(nullptr, nullptr);
    outcome = enter(made, "nurse", "", {platform::kIdYes});
    EXPECT_TRUE(outcome.ended);
    EXPECT_EQ(made.userId, "nurse");
    EXPECT_EQ(made.password, "");
}

TEST_F(AuthorizeNewDlgTest, ThePasswordTakesItsStoredForm) {
    client.common.setValue("OPTION", "CRYPT", "TOLVARN");
    LoginInfo record(nullptr, nullptr);
    ASSERT_TRUE(enter(record, "nurse", "Fresh-Pw7  ").ended);
    // rfind with position 0 can only match at the start, so this checks the prefix of the stored
    // form.
    EXPECT_EQ(record.password.rfind("pbkdf2-sha256$", 0), 0u);
    EXPECT_EQ(client.bodies(),
              std::vector<std::string>{dialogtest::wire(
                  "MfcISAPICommand=getEncryption&PASSWD=Fresh-Pw7&CONTEXT=PLAIN&TYPE=TOLVARN\r\n")});
    // Must follow the successful request above, because from here on the conversion fails and the
    // dialog has to stay open with the record untouched.
    client.server.stop();
    LoginInfo failed(nullptr, nullptr);
    const Outcome outcome = enter(failed, "nurse2", "Other-Pw8");
    EXPECT_FALSE(outcome.ended);
    EXPECT_EQ(outcome.shown, std::vector<std::string>{dialogs::PasswordDlg::kCannotSave});
    EXPECT_TRUE(failed.userId.empty());
    const std::string log = client.logText();
    EXPECT_NE(log.find("getEncryption error["), std::string::npos);
    // The log is read after both attempts, so neither the converted password nor the one whose
    // request failed may appear in it.
    for (const char* typed : {"Fresh-Pw7", "Other-Pw8"})
        EXPECT_EQ(log.find(typed), std::string::npos) << typed;
}

} // namespace authorize_new_dlg_test
