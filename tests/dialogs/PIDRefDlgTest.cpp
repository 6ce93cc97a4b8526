// The patient link dialog and the removal of links against stand-in image servers (a primary
// and two further ones): the search condition, the merged candidates, the requests of a new
// link group (compared byte for byte with texts Python builds), its group ID and serial, the
// failures, the operation history and the remembered column widths.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "DialogTestSupport.h"
#include "StudyWriteSupport.h"
#include "controls/CListCtrlEx.h"
#include "core/files/LogWriter.h"
#include "core/text/TextUtil.h"
#include "dialogs/DialogWidget.h"
#include "dialogs/PIDRefDlg.h"
#include "dicom/SerialCounterFile.h"
#include "records/study/PatientInfo.h"
#include "records/study/StudyInfo.h"
#include "server/ZubRequester.h"
#include "support/TestSupport.h"
#include "support/ZubServerProcess.h"

namespace pid_ref_dlg_test {

using dialogs::PIDRefDlg;
using enum StudyColumn;

/// 2025-03-15 14:30:05 local time.
std::time_t testTime() {
    // The group ID tests expect this moment as text, so the struct starts zeroed and every field
    // that matters is set by hand.
    std::tm local{};
    local.tm_year = 2025 - 1900;
    // Months count from 0, so 2 is March, just as the year above counts from 1900.
    local.tm_mon = 2;
    local.tm_mday = 15;
    local.tm_hour = 14;
    local.tm_min = 30;
    local.tm_sec = 5;
    // A negative value lets mktime find out whether daylight saving applies on that date. A fixed
    // 0 would move the hour in zones where it does, and 143005 would no longer appear in the group
    // ID.
    local.tm_isdst = -1;
    return std::mktime(&local);
}

// The condition is built from the three flags and the study's values alone, so the dialog is never
// initialised here and no server is involved.
TEST(PIDRefDlg, TheConditionNamesTheCheckedFields) {
    dialogtest::Stores stores;
    dialogtest::ScriptedBoxes boxes;
    StudyInfo study(kSourceImageServer);
    study.setValue(Name, "O'Hara^Ken");
    // An empty name field adds no comparison. The two filled ones are each compared with three
    // columns, which gives the six OR terms of the first case; the quote in O'Hara is doubled for
    // SQL.
    study.setValue(Kana, "");
    study.setValue(Alphabet, "OHARA^KEN");
    study.setValue(BirthDateReceived, "19700102");
    study.setValue(Sex, "M");
    struct Case {
        bool name, birth, sex;
        const char* condition;
    };
    const Case cases[] = {
        {true, true, true,
         "(PatientInfo.Patient_Name='O''Hara^Ken' OR PatientInfo.Patient_Kana='O''Hara^Ken' OR "
         "PatientInfo.Patient_Alphabet='O''Hara^Ken' OR PatientInfo.Patient_Name='OHARA^KEN' OR "
         "PatientInfo.Patient_Kana='OHARA^KEN' OR PatientInfo.Patient_Alphabet='OHARA^KEN') AND "
         "PatientInfo.Patient_Birth_Date='19700102' AND PatientInfo.Patient_Sex='M'"},
        {false, true, false, "PatientInfo.Patient_Birth_Date='19700102'"},
        {false, false, false, ""},
    };
    // One dialog serves all the cases, so the condition has to follow the current flags and keep
    // nothing from the call before.
    PIDRefDlg dlg(stores.context, &study);
    for (const Case& c : cases) {
        dlg.matchName = c.name;
        dlg.matchBirthDate = c.birth;
        dlg.matchSex = c.sex;
        EXPECT_EQ(dlg.buildCondition(), c.condition);
    }
    // A study without values shows the difference between the fields: an empty sex is still
    // compared, as '', while empty names are dropped together with their brackets and the AND. It
    // also shows that the other two flags are off until init() runs.
    StudyInfo unknown(kSourceImageServer);
    PIDRefDlg sexOnly(stores.context, &unknown);
    sexOnly.matchSex = true;
    EXPECT_EQ(sexOnly.buildCondition(), "PatientInfo.Patient_Sex=''");
    sexOnly.matchName = true;
    EXPECT_EQ(sexOnly.buildCondition(), "PatientInfo.Patient_Sex=''") << "empty names add nothing";
}

// Fourteen digits of time, the terminal ID as given and the serial padded to at least three
// digits: 20250315143005 + T05 + 007. A serial of 1234 is written in full, not cut, and an empty
// terminal leaves no gap.
TEST(PIDRefDlg, TheGroupIdIsTheTimeTheTerminalAndTheSerial) {
    EXPECT_EQ(PIDRefDlg::makeGroupId(testTime(), "T05", 7), "20250315143005T05007");
    EXPECT_EQ(PIDRefDlg::makeGroupId(testTime(), "000", 999), "20250315143005000999");
    EXPECT_EQ(PIDRefDlg::makeGroupId(testTime(), "", 1234), "202503151430051234");
}

TEST(PIDRefDlg, TheGroupSerialRunsToNineHundredNinetyNineAndIsNeverHandedOutTwice) {
    kytest::TempDir dir;
    const std::string path = dir.file("KySerial.ini");
    EXPECT_EQ(SerialCounterFile(path).next("GROUP", PIDRefDlg::kMaxGroupSerial), 1) << "no file";
    // The file holds the last serial handed out, so after 999 the next one starts again at 1.
    // Other keys of the section must survive the rewrite.
    kytest::writeFile(path, "[SERIAL]\r\nSOP=41\r\nGROUP=999\r\n");
    EXPECT_EQ(SerialCounterFile(path).next("GROUP", PIDRefDlg::kMaxGroupSerial), 1);
    EXPECT_NE(kytest::readFile(path).find("SOP=41"), std::string::npos) << "the UID keys are kept";

    // Both children start from an empty file. Together they take 2 x 200 = 400 serials, well below
    // 999, so the counter can't wrap and a repeated number is a real collision.
    kytest::writeFile(path, "");
    std::vector<pid_t> children;
    for (int child = 0; child < 2; ++child) {
        // Separate processes are used because the counter file has to be guarded between programs,
        // which threads of one process would not prove.
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            std::string taken;
            for (int i = 0; i < 200; ++i)
                taken +=
                    std::to_string(SerialCounterFile(path).next("GROUP", PIDRefDlg::kMaxGroupSerial)) + "\n";
            // The child's memory is its own, so the serials go back to the parent through a file,
            // one for each child.
            kytest::writeFile(dir.file("taken" + std::to_string(child)), taken);
            // Ends the child here. Returning would run the rest of the test a second time, and a
            // plain exit would run the exit handlers and flush the buffers inherited from the
            // parent.
            _exit(0);
        }
        children.push_back(pid);
    }
    // Both children must have ended before their files are read. The status also shows a child
    // that crashed halfway.
    for (const pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::set<std::string> serials;
    for (int child = 0; child < 2; ++child) {
        std::vector<std::string> lines;
        util::split(lines, kytest::readFile(dir.file("taken" + std::to_string(child))), "\n");
        for (const std::string& line : lines) {
            // Every number is followed by a line break, so splitting can leave an empty last piece
            // that is no serial.
            if (!line.empty()) {
                // insert() reports false in second when the value is already in the set, that is,
                // when either child took the same serial before.
                EXPECT_TRUE(serials.insert(line).second) << "serial " << line << " twice";
            }
        }
    }
    // The total catches lost serials, which the check for duplicates would let pass.
    EXPECT_EQ(serials.size(), 400u);
}

// A study of patient P1 on the primary server; P2 (the same person) on the primary and the
// first further server, P3 on the second further server.
class PIDRefServers : public ::testing::Test {
protected:
    PIDRefServers() : log(LOG_DEBUG, logs.path().c_str(), "client", 30), study(kSourceImageServer) {
        const std::string patients = "INSERT INTO PatientInfo (Patient_ID, Patient_Name, Patient_Sex,"
                                     " Patient_Birth_Date) VALUES ";
        // P9 shares sex and birth date with the others and differs only in name, so it stays out
        // of a search by name.
        primary.seed(patients +
                     "('P1', 'Yamada^Taro', 'M', '19700102'), ('P2', 'Yamada^Taro', 'M', '19700102'),"
                     " ('P9', 'Other^Name', 'M', '19700102');");
        further1.seed(patients + "('P2', 'Yamada^Taro', 'M', '19700102');");
        further2.seed(patients + "('P3', 'Yamada^Taro', 'M', '19700102');");
        primaryRequester.setServerUrl(primary.url(), "");
        further1Requester.setUpSubServer("H1", further1.url(), "H1", "");
        further2Requester.setUpSubServer("H2", further2.url(), "H2", "");
        // The context keeps plain pointers to the fixture's requesters. The order primary,
        // further1, further2 is the order in which the tests expect the servers to be asked.
        stores.context.primaryServer = &primaryRequester;
        stores.context.furtherServers = {&further1Requester, &further2Requester};
        stores.context.log = &log;
        // The fixed clock makes the time part of a new group ID predictable.
        stores.context.clock = testTime;
        // Writes the history entry straight to the server it is given. Value 1 of the item ends up
        // as the entry's patient ID, P1 in the rows checked below.
        stores.context.putActionLog = [](const TreeItem* item, const std::string& exam,
                                         const std::string& action, const std::string& note,
                                         ZubRequester* server) {
            return server->putOperationLog("doctor", exam, action, item->getValue(1).str(), "", "", "", note);
        };
        stores.local.setValue("UID", "TERMINAL_ID", "T05");
        // With 6 as the last serial, the next new group gets 007.
        kytest::writeFile(serials.file("KySerial.ini"), "[SERIAL]\r\nGROUP=6\r\n");
        study.setValue(ExamId, "E1");
        study.setValue(PatientId, "P1");
        study.setValue(Name, "Yamada^Taro");
        study.setValue(Sex, "M");
        study.setValue(BirthDateReceived, "19700102");
    }

    // Opens the dialog as a user would find it: init() checks all three boxes and runs the first
    // search. The dialog points to the fixture's study, so a later change to the study counts in
    // the next search. The serial file is redirected to the temporary directory before OK can use
    // it.
    std::unique_ptr<PIDRefDlg> open() {
        auto dlg = std::make_unique<PIDRefDlg>(stores.context, &study);
        dlg->serialFile = serials.file("KySerial.ini");
        dlg->init();
        return dlg;
    }

    // The patient IDs in row order, read from value 0 of the item behind each row.
    static std::vector<std::string> listed(const PIDRefDlg& dlg) {
        std::vector<std::string> ids;
        for (int row = 0; row < dlg.patientList().getItemCount(); ++row)
            ids.push_back(dlg.patientList().getItemData(row)->getValue(0).str());
        return ids;
    }

    static void selectAll(PIDRefDlg& dlg) { dlg.patientList().selectAll(); }

    // Stands before the log because members are built in the order of declaration and the log's
    // constructor needs this path. Destruction runs the other way, so the log goes before its
    // directory.
    kytest::TempDir logs;
    LogWriter log;
    kytest::TempDir serials;
    dialogtest::Stores stores;
    kytest::ZubServerProcess primary, further1, further2;
    ZubRequester primaryRequester{nullptr}, further1Requester{nullptr}, further2Requester{nullptr};
    StudyInfo study;
};

TEST_F(PIDRefServers, TheSearchMergesTheServersAndLeavesTheStudysPatientOut) {
    auto dlg = open();
    EXPECT_TRUE(dlg->matchName && dlg->matchBirthDate && dlg->matchSex);
    // P2 is found on two servers but listed once, P3 comes from the last server, and P1 is dropped
    // as the study's own patient.
    EXPECT_EQ(listed(*dlg), (std::vector<std::string>{"P2", "P3"}));
    EXPECT_TRUE(dlg->patientList().getSelectedRows().empty()) << "two hits: none chosen";
    const std::string expected =
        "file=SelectRefPatient.sql&where=" +
        util::urlEncode(
            "(PatientInfo.Patient_Name='Yamada^Taro' OR PatientInfo.Patient_Kana='Yamada^Taro' OR "
            "PatientInfo.Patient_Alphabet='Yamada^Taro') AND "
            "PatientInfo.Patient_Birth_Date='19700102' AND PatientInfo.Patient_Sex='M'");
    EXPECT_EQ(dialogtest::sentParameters(further2).back(), expected);

    // Without the name only P9 is added; one hit on the second search is chosen.
    study.setValue(Name, "Other^Name");
    // init() left all the boxes checked, so these two clicks clear them and only the name remains
    // as a condition.
    dlg->click(PIDRefDlg::kMatchBirthDate);
    dlg->click(PIDRefDlg::kMatchSex);
    dlg->click(PIDRefDlg::kSearch);
    EXPECT_EQ(listed(*dlg), (std::vector<std::string>{"P9"}));
    EXPECT_EQ(dlg->patientList().getSelectedRows(), (std::vector<int>{0}));

    // No box checked: message 1310 and the rows stay.
    dialogtest::ScriptedBoxes boxes;
    // Clears the last checked box, which leaves an empty condition.
    dlg->click(PIDRefDlg::kMatchName);
    dlg->click(PIDRefDlg::kSearch);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "Specify search condition.");
    EXPECT_EQ(listed(*dlg), (std::vector<std::string>{"P9"}));
}

TEST_F(PIDRefServers, OKRegistersANewGroupOnEveryServer) {
    for (const bool everyServer : {false, true}) {
        SCOPED_TRACE(everyServer ? "SEARCH_PARAMETER_GROUPID" : "primary only");
        stores.common.setBool("HOSPITAL_RULE", "SEARCH_PARAMETER_GROUPID", everyServer);
        // Put back for each pass, so that both get serial 7 and the same expected group ID.
        kytest::writeFile(serials.file("KySerial.ini"), "[SERIAL]\r\nGROUP=6\r\n");
        // The servers keep the requests of the earlier pass, so the counts mark where the new ones
        // begin.
        const std::size_t before[] = {dialogtest::sentParameters(primary).size(),
                                      dialogtest::sentParameters(further1).size(),
                                      dialogtest::sentParameters(further2).size()};
        auto dlg = open();
        selectAll(*dlg);
        dlg->command(1);
        ASSERT_EQ(dlg->result(), 1);

        const std::string group = "20250315143005T05007";
        const std::string own =
            dialogtest::expectedParameters("SavePIDRef.sql", {{"pid", "P1"}, {"grp", group}});
        const std::string p2 =
            dialogtest::expectedParameters("SavePIDRef.sql", {{"pid", "P2"}, {"grp", group}});
        const std::string p3 =
            dialogtest::expectedParameters("SavePIDRef.sql", {{"pid", "P3"}, {"grp", group}});
        const kytest::ZubServerProcess* servers[] = {&primary, &further1, &further2};
        for (int i = 0; i < 3; ++i) {
            const auto sent = dialogtest::sentParameters(*servers[i]);
            std::vector<std::string> links;
            // The new requests also include the search and the history entry; only the link
            // requests are compared, in the order sent.
            for (std::size_t n = before[i]; n < sent.size(); ++n)
                if (sent[n].rfind("file=SavePIDRef.sql", 0) == 0)
                    links.push_back(sent[n]);
            // The primary always gets the study's own patient first. The further servers get P1
            // only when the setting is on; otherwise they receive just P2 and P3.
            const bool withOwn = i == 0 || everyServer;
            EXPECT_EQ(links,
                      withOwn ? (std::vector<std::string>{own, p2, p3}) : (std::vector<std::string>{p2, p3}))
                << i;
        }
        EXPECT_NE(kytest::readFile(serials.file("KySerial.ini")).find("GROUP=7"), std::string::npos);
        EXPECT_EQ(
            dialogtest::storedRows(primary, "SELECT Patient_ID, Group_ID FROM PatientRefInfo ORDER BY rowid")
                .back(),
            "P3|" + group);
        // The history of every server names the linked patients.
        for (const kytest::ZubServerProcess* server : servers)
            EXPECT_EQ(
                dialogtest::storedRows(*server, "SELECT Exam_ID, Action, Note, Patient_ID FROM OperationLog")
                    .back(),
                "E1|reference|Related patient ID/P2/P3|P1");
        // Run for its effect, not its result. Both passes use the same group ID, so a P3 row left
        // from the first would satisfy the check in the second.
        dialogtest::storedRows(primary, "DELETE FROM PatientRefInfo");
    }
}

// With a group already set, only the chosen patient P2 is registered, under G1. The study's own
// patient is not sent again and the counter stays at 6.
TEST_F(PIDRefServers, AStudyInAGroupKeepsItsGroup) {
    study.setValue(GroupId, "G1");
    auto dlg = open();
    dlg->patientList().selectRow(0);
    dlg->command(1);
    ASSERT_EQ(dlg->result(), 1);
    EXPECT_EQ(dialogtest::storedRows(primary, "SELECT Patient_ID, Group_ID FROM PatientRefInfo"),
              (std::vector<std::string>{"P2|G1"}));
    EXPECT_NE(kytest::readFile(serials.file("KySerial.ini")).find("GROUP=6"), std::string::npos)
        << "no serial taken";
}

TEST_F(PIDRefServers, FailuresKeepTheDialogOpenAndSayWhatHappened) {
    // One recorder spans all three attempts, so the messages are checked at the end in the order
    // they appeared.
    dialogtest::ScriptedBoxes boxes;
    {
        auto dlg = open();
        // Two hits mean that no row is preselected, so OK finds nothing to link.
        dlg->command(1);
        EXPECT_FALSE(dlg->isEnded());
    }
    // Makes the primary refuse P1, the first link sent, so nothing has been stored when the
    // attempt stops.
    primary.seed("INSERT INTO RefusedKey VALUES ('P1');");
    {
        auto dlg = open();
        selectAll(*dlg);
        dlg->command(1);
        EXPECT_FALSE(dlg->isEnded());
    }
    // The serial is taken before the first request, so a refused attempt still uses up 7 and the
    // next one gets 8.
    EXPECT_NE(kytest::readFile(serials.file("KySerial.ini")).find("GROUP=7"), std::string::npos)
        << "the serial is consumed";
    primary.seed("DELETE FROM RefusedKey; ");
    // Now the refusal comes late: P1 is stored, P2 reaches the primary and the first further
    // server, and the last server refuses it.
    further2.seed("INSERT INTO RefusedKey VALUES ('P2');");
    {
        auto dlg = open();
        selectAll(*dlg);
        dlg->command(1);
        EXPECT_FALSE(dlg->isEnded());
    }
    // P2 is on the primary but P3 is not, so the links go out patient by patient across the
    // servers, not server by server. What was stored before the refusal remains, hence the
    // different message about inconsistency.
    EXPECT_EQ(dialogtest::storedRows(primary, "SELECT Patient_ID FROM PatientRefInfo ORDER BY rowid"),
              (std::vector<std::string>{"P1", "P2"}))
        << "the patients after the failing one are not sent";
    ASSERT_EQ(boxes.shown.size(), 3u);
    EXPECT_EQ(boxes.shown[0].text, "Select patients to associate.");
    EXPECT_EQ(boxes.shown[1].text, "Failed to register.\r\nrefused: P1");
    EXPECT_EQ(boxes.shown[2].text.rfind("Failed to save. (refused: P2)\nDue to the risk of inconsistency", 0),
              0u)
        << boxes.shown[2].text;
    const std::string logged = kytest::readFile(log.currentFile());
    EXPECT_NE(logged.find("Failed to save."), std::string::npos) << logged;
    EXPECT_NE(logged.find("refused: P2"), std::string::npos) << logged;
}

TEST_F(PIDRefServers, RemovingLinksAsksEveryServerUntilOneRefuses) {
    // The quote is doubled only in the SQL text; the stored ID is O'Neil, and that form is passed
    // to the removal and expected in the request.
    for (kytest::ZubServerProcess* server : {&primary, &further1, &further2})
        server->seed("INSERT INTO PatientRefInfo VALUES ('O''Neil', '', 'G1'), ('P2', '', 'G1');");
    EXPECT_TRUE(dialogs::deletePIDRef(stores.context, "O'Neil"));
    const std::string expected = dialogtest::expectedParameters("DeletePIDRef.sql", {{"pid", "O'Neil"}});
    for (const kytest::ZubServerProcess* server : {&primary, &further1, &further2}) {
        EXPECT_EQ(dialogtest::sentParameters(*server).back(), expected);
        EXPECT_EQ(dialogtest::storedRows(*server, "SELECT Patient_ID FROM PatientRefInfo"),
                  (std::vector<std::string>{"P2"}));
    }

    dialogtest::ScriptedBoxes boxes;
    // The refusal sits on the middle server, so the primary has already been asked while further2
    // must still hold its row.
    further1.seed("INSERT INTO RefusedKey VALUES ('P2');");
    EXPECT_FALSE(dialogs::deletePIDRef(stores.context, "P2"));
    EXPECT_EQ(dialogtest::storedRows(further2, "SELECT Patient_ID FROM PatientRefInfo"),
              (std::vector<std::string>{"P2"}))
        << "the servers after the refusing one are not asked";
    // Without a primary server the removal fails with a message of its own.
    stores.context.primaryServer = nullptr;
    EXPECT_FALSE(dialogs::deletePIDRef(stores.context, "P2"));
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].text, "Failed to cancel.\r\nrefused: P2");
    EXPECT_EQ(boxes.shown[1].text, "not connected to the web server");
}

TEST_F(PIDRefServers, TheWidgetShowsTheListAndTheColumnWidthsAreRemembered) {
    // Widths are stored under the column's name, not its position; NAME is column 1 in the list.
    stores.previous.setValue("PatientRef", "colWidth:NAME", "150");
    {
        PIDRefDlg dlg(stores.context, &study);
        dlg.serialFile = serials.file("KySerial.ini");
        dialogs::DialogWidget widget(dlg, nullptr);
        widget.show();
        // The widget must show the dialog's own list control, since the dialog reads its rows and
        // selection from it.
        EXPECT_EQ(widget.findChild<CListCtrlEx*>(), &dlg.patientList());
        EXPECT_EQ(dlg.patientList().getItemCount(), 2);
        EXPECT_EQ(dlg.patientList().columnWidth(1), 150);
        dlg.patientList().setColumnWidth(0, 95);
        // Closing by cancel stores the widths too: 95 as set here, and 150 unchanged.
        widget.reject();
    }
    const std::string path = logs.file("previous.ini");
    ASSERT_TRUE(stores.previous.save(path.c_str()));
    // Python reads the file as an independent check. Only "=" may separate key and value, because
    // the keys contain a colon, and optionxform keeps their upper and lower case.
    const kytest::RunResult read = kytest::runPython(
        "import configparser\n"
        "c = configparser.ConfigParser(delimiters=('=',), interpolation=None)\n"
        "c.optionxform = str\n"
        "c.read('" +
        path +
        "', encoding='cp932')\n"
        "print(c['PatientRef']['colWidth:PATIENT_ID'], c['PatientRef']['colWidth:NAME'])\n");
    EXPECT_EQ(read.out, "95 150\n") << read.err;
}

} // namespace pid_ref_dlg_test
