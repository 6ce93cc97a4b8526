// Typing into the search bar's window and clicking Search runs the real document against the
// stand-in image server: its request log holds the WHERE texts of the image-server builder,
// with the settings, rights and authorisation file of the application.

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ClientTestSupport.h"
#include "appbase/LoginInfo.h"
#include "core/messages/Language.h"
#include "core/text/TextUtil.h"
#include "mainframe/KyClientDoc.h"
#include "mainframe/SearchBar.h"
#include "mainframe/SearchBarForm.h"
#include "records/study/StudyInfoList.h"
#include "server/ZubRequester.h"
#include "support/ZubServerProcess.h"

namespace {

/// The stand-in's log holds a study search whose WHERE text begins with the text.
bool searchedWith(const kytest::ZubServerProcess& server, const std::string& where, bool whole) {
    // The request log holds the WHERE text URL-encoded, so the wanted text is encoded the same way
    // before the comparison. With whole set, a backslash and the letter r must follow at once, so
    // a longer WHERE text that only starts with the wanted one does not match.
    const std::string wanted =
        "file=SelectStudy26.sql&where=" + util::urlEncode(where) + (whole ? "\\r" : "");
    for (const std::string& line : server.requestLog()) {
        if (line.find(wanted) != std::string::npos)
            return true;
    }
    return false;
}

// Builds the condition expected for one name word: the four name columns joined by OR inside one
// outer pair of parentheses. For the token X the first part is (PatientInfo.Patient_Name LIKE
// '%X%'), and in Thai the collation goes inside that inner pair. The token is inserted as it is,
// without doubling quotes. The run of spaces around COLLATE matters because the log is compared
// character by character.
std::string nameCondition(const std::string& token, bool thai) {
    const char* const collate = thai ? "   COLLATE  Thai_100_bin" : "";
    std::string text = "(";
    const char* const columns[] = {"Patient_Name", "Patient_Kana", "Patient_Alphabet",
                                   "Patient_Name_Unicode"};
    for (std::size_t i = 0; i < 4; ++i)
        text += std::string(i ? " OR " : "") + "(PatientInfo." + columns[i] + " LIKE '%" + token + "%'" +
                collate + ")";
    return text + ")";
}

} // namespace

// Each case gets its own server, so a request logged for an earlier case cannot satisfy a later
// one. The values are typed into the real controls and Search is clicked, which covers the way
// from the window to the request.
TEST(BarSearchRun, TypedConditionsReachTheImageServer) {
    const struct {
        const char* description;
        const char* settings;
        // Typed text. The two spaces in "A  B" must still give just two IDs, with no condition for
        // the gap between them.
        const char* ids;
        const char* names;
        // The complete expected text. With PID_LENGTH=8 the ID 123 is filled up to 00000123; with
        // the prefix H1 the prefix counts towards the eight characters, giving H1000123. With the
        // valid prefixes H1/H2, the ID H2 is compared exactly, while X9 matches none of them and
        // becomes LIKE '%X9'.
        std::string where;
        bool thai = false;
        const char* user = nullptr; ///< logged in with this ID
    } cases[] = {
        {"padding to PID_LENGTH", "[HOSPITAL_RULE]\nPID_LENGTH=8\n", "123", "",
         " AND PatientInfo.Patient_ID = '00000123'"},
        {"the hospital prefix", "[HOSPITAL_RULE]\nHOSPITAL_ID=H1\nPID_LENGTH=8\n", "123", "",
         " AND PatientInfo.Patient_ID = 'H1000123'"},
        {"the bar's own prefix", "[FILTER]\nHID=true\nHID_TARGET=Q\n[HOSPITAL_RULE]\nHOSPITAL_ID=H1\n", "",
         "X", " AND PatientInfo.Patient_ID LIKE 'Q%' AND " + nameCondition("X", false)},
        {"valid prefixes", "[HOSPITAL_RULE]\nVALID_HOSPITAL=H1/H2\n", "X9 H2", "",
         " AND (PatientInfo.Patient_ID LIKE '%X9' OR PatientInfo.Patient_ID = 'H2')"},
        {"two IDs", "", "A  B", "", " AND (PatientInfo.Patient_ID = 'A' OR PatientInfo.Patient_ID = 'B')"},
        {"two name words", "", "", "YAMADA TARO",
         " AND (" + nameCondition("YAMADA", false) + " AND " + nameCondition("TARO", false) + ")"},
        {"Thai collation", "", "", "X", " AND " + nameCondition("X", true), true},
        {"staff IDs", "[OPTION]\nSTAFFSTUDY=true\nSTAFFID=S1//S'2\n", "P", "",
         " AND PatientInfo.Patient_ID = 'P' AND PatientInfo.Patient_ID NOT IN('S1','S''2')"},
        {"the column filter grants the user's values", "", "P", "",
         " AND PatientInfo.Patient_ID = 'P' AND (StudyInfo.Institution_name IN ('H''A','') OR "
         "StudyInfo.Institution_name IS NULL)",
         false, "u1"},
    };
    for (const auto& c : cases) {
        kytest::ZubServerProcess server;
        std::filesystem::create_directories(server.dataFolder() + "profiles");
        // The file is there in every case, but only a logged-in user is expected to get a
        // condition from it. u1 is listed under H'A and not under HB, so the expected list has
        // 'H''A', with its quote doubled, and no HB.
        kytest::writeFile(server.dataFolder() + "profiles/KyAuthorize.ini",
                          "[FILTER]\nCOLUMN=StudyInfo.Institution_name\nDATA:H'A=u1,u2\nDATA:HB=u2\n");
        kytest::ClientApp client(c.settings);
        client.setMainServer(server.url());
        if (c.user != nullptr) {
            client.app().getLoginInfo()->setUserID(c.user);
            client.app().getLoginInfo()->setRights(1, 0);
        }
        KyClientDoc document(&client.app());
        document.setServerQuery(true, "");
        kytest::BarWindow shown(client, &document);
        ASSERT_TRUE(shown.created) << c.description;
        SearchBar& bar = shown.bar;
        QTest::keyClicks(bar.form()->control(SearchBar::kPatientId), c.ids);
        QTest::keyClicks(bar.form()->control(SearchBar::kPatientName), QString::fromUtf8(c.names));
        // Thai is on only during the click and is reset before the next assertion. A failing
        // ASSERT leaves the test at once and would otherwise leave the language switched for the
        // tests after it.
        if (c.thai)
            util::setLanguage("th");
        qobject_cast<QPushButton*>(bar.form()->control(SearchBar::kSearch))->click();
        util::setLanguage("en");
        // Exactly one successful search is expected. It is checked straight after the click, so
        // the search has to finish within the click.
        ASSERT_EQ(shown.searched, std::vector<bool>{true}) << c.description;
        EXPECT_TRUE(searchedWith(server, c.where, true)) << c.description << ": " << c.where;
    }
}

TEST(BarSearchRun, SecondTextWithoutPatientIdsForTheLinkedPatients) {
    kytest::ZubServerProcess server;
    // P1 and P2 share the group G1 and have one study each, so study 1.2 can only be found through
    // the link between the patients.
    server.seed(
        "INSERT INTO PatientInfo (Patient_ID, Patient_Name) VALUES ('P1', 'N'), ('P2', 'N');"
        "INSERT INTO BaseInfo VALUES ('E1', 'P1', ''), ('E2', 'P2', '');"
        "INSERT INTO StudyInfo (Exam_ID, Study_Instance_UID, Study_Date) VALUES ('E1', '1.1', '20240105'),"
        " ('E2', '1.2', '20240106');"
        "INSERT INTO PatientRefInfo VALUES ('P1', 'A', 'G1'), ('P2', 'B', 'G1');");
    kytest::ClientApp client("[HOSPITAL_RULE]\nSEARCH_REFPATIENT=true\n");
    client.setMainServer(server.url());
    KyClientDoc document(&client.app());
    document.setServerQuery(true, "");
    kytest::BarWindow shown(client, &document);
    SearchBar& bar = shown.bar;
    QTest::keyClicks(bar.form()->control(SearchBar::kPatientId), "P1");
    // The date field is a combo box, so the keys go to its line edit.
    QTest::keyClicks(qobject_cast<QComboBox*>(bar.form()->control(SearchBar::kDateFrom))->lineEdit(),
                     "2024/01/01");
    ASSERT_TRUE(bar.search());
    const std::string dates = " AND (StudyInfo.Study_Date >= '20240101')";
    EXPECT_TRUE(searchedWith(server, dates + " AND PatientInfo.Patient_ID = 'P1'", true));
    // There is no space before this AND, unlike in the first text; the comparison is exact, so the
    // expected text must keep that form.
    EXPECT_TRUE(searchedWith(server, dates + "AND PatientInfo.Patient_ID IN ('P1', 'P2')", true))
        << "the linked patients are searched with the text that lacks the patient-ID clause";
    EXPECT_EQ(kytest::sortedUids(document.getStudies()), (std::vector<std::string>{"1.1", "1.2"}));
}
