// The reading request dialog against the stand-in image server: how the selected studies'
// requests open, what each study sends (parameter texts compared byte for byte with texts
// Python builds), what the server and the records keep, and a study whose server refuses it.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QComboBox>
#include <QRadioButton>

#include "DialogTestSupport.h"
#include "StudyWriteSupport.h"
#include "dialogs/DialogWidget.h"
#include "dialogs/RequestDlg.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"
#include "server/ZubRequester.h"
#include "support/ZubServerProcess.h"

namespace request_dlg_test {

using dialogs::RequestDlg;
using enum StudyColumn;

// Runs the dialog over studies held in memory that share one requester pointed at a server process
// of the test's own. The fixture seeds the exams, setStudies builds the selection, and each test
// opens the dialog, clicks or types, and ends with command(1) for OK or command(2) for Cancel. The
// outcome is then looked up in the texts the server received, in its RequestInfo rows and in the
// studies' own columns. The same three texts describe a study's request before the dialog and the
// request expected afterwards.
struct Request {
    const char* priority;
    const char* destination;
    const char* comment;
};

class RequestDlgTest : public ::testing::Test {
protected:
    // Exams E1 to E3 are enough for the largest selection in these tests. A study numbered beyond
    // them would need its own seeded rows.
    RequestDlgTest() {
        server.seed("INSERT INTO PatientInfo (Patient_ID) VALUES ('P1');"
                    "INSERT INTO BaseInfo VALUES ('E1', 'P1', ''), ('E2', 'P1', ''), ('E3', 'P1', '');"
                    "INSERT INTO StudyInfo (Exam_ID) VALUES ('E1'), ('E2'), ('E3');");
        requester.setServerUrl(server.url(), "");
        // "<BR>" separates the remembered choices. The doubled one leaves an empty entry, which
        // the dialog drops: its list is an empty first line, "Dr A" and "Dr B".
        stores.user.setValue("READREQUEST", "PHYSICIANS", "Dr A<BR><BR>Dr B");
        stores.user.setValue("READREQUEST", "DESCRIPTION", "soon");
    }

    // Replaces the selection with one study per request, numbered from E1 in order. The selection
    // is cleared before the owners, so that it never points to studies already destroyed.
    void setStudies(const std::vector<Request>& requests) {
        selection.clear();
        owned.clear();
        for (std::size_t i = 0; i < requests.size(); ++i) {
            auto study = std::make_unique<StudyInfo>(kSourceImageServer);
            study->setRequester(&requester);
            study->setValue(ExamId, "E" + std::to_string(i + 1));
            study->setValue(RequestStatusCode, requests[i].priority);
            study->setValue(RequestPhysician, requests[i].destination);
            study->setValue(RequestDescription, requests[i].comment);
            // The status text follows from the code, so this has to come after the code is set;
            // "2", for example, becomes "quasi emergency".
            study->setRequestStatusText();
            // The pointer stays good when the owner moves into the vector, and also when the
            // vector grows, because only the unique_ptr moves and not the study.
            selection.push_back(study.get());
            owned.push_back(std::move(study));
        }
    }

    // Builds the text the server should have received for one study. The comment goes under "ds"
    // and the destination under "ph", which is not the order of the fields in Request.
    std::string expected(const std::string& examId, const Request& request) {
        return dialogtest::expectedParameters(
            "SaveRequest.sql",
            {{"id", examId}, {"st", request.priority}, {"ds", request.comment}, {"ph", request.destination}});
    }

    dialogtest::Stores stores;
    kytest::ZubServerProcess server;
    ZubRequester requester{nullptr};
    // Owns the studies that the selection points to. It is declared before the selection, so it is
    // destroyed after it.
    std::vector<std::unique_ptr<StudyInfo>> owned;
    StudyInfoList selection{false};
};

TEST_F(RequestDlgTest, OpensFromTheStudiesAndSendsEachStudysWholeRequest) {
    struct Case {
        const char* name;
        std::vector<Request> studies;
        // Runs from 0 for none to 3 for urgent, and is -1 when the studies differ, in which case
        // no radio is checked.
        int openPriority;
        const char* openDestination;
        const char* openComment;
        int click;                      ///< radio clicked, 0 none
        const char* typedDestination;   ///< null leaves the text
        const char* typedComment;       ///< null leaves the text
        std::vector<Request> sent;      ///< st, ph and ds of each request, in study order
        std::vector<const char*> shown; ///< column 123 of each study afterwards
    };
    // A field on which the studies differ opens empty, and if left alone each study sends its own
    // value: D1 and D2 open as "" and are sent as D1 and D2. A typed text or a clicked radio goes
    // to every study. Choosing none sends "0" with both texts empty. When all three fields differ
    // and nothing is touched, there is nothing to save and no request goes out.
    const Case cases[] = {
        {"one study",
         {{"2", "D", "C"}},
         2,
         "D",
         "C",
         0,
         nullptr,
         nullptr,
         {{"2", "D", "C"}},
         {"quasi emergency"}},
        {"mixed priorities kept",
         {{"1", "D", "C"}, {"3", "D", "C"}},
         -1,
         "D",
         "C",
         0,
         nullptr,
         "new",
         {{"1", "D", "new"}, {"3", "D", "new"}},
         {"normal", "emergency"}},
        {"mixed destination left empty",
         {{"1", "D1", "C"}, {"1", "D2", "C"}},
         1,
         "",
         "C",
         0,
         nullptr,
         nullptr,
         {{"1", "D1", "C"}, {"1", "D2", "C"}},
         {"normal", "normal"}},
        {"mixed destination typed",
         {{"1", "D1", "C"}, {"1", "D2", "C"}},
         1,
         "",
         "C",
         RequestDlg::kUrgent,
         "O'Neil 先生",
         nullptr,
         {{"3", "O'Neil 先生", "C"}, {"3", "O'Neil 先生", "C"}},
         {"emergency", "emergency"}},
        {"none empties the request",
         {{"2", "D", "C"}},
         2,
         "D",
         "C",
         RequestDlg::kNone,
         nullptr,
         nullptr,
         {{"0", "", ""}},
         {""}},
        {"empty priority sends 0",
         {{"", "D", "C"}, {"1", "D", "C"}},
         -1,
         "D",
         "C",
         0,
         nullptr,
         nullptr,
         {{"0", "D", "C"}, {"1", "D", "C"}},
         {"", "normal"}},
        {"everything mixed sends nothing",
         {{"1", "D1", "C1"}, {"2", "D2", "C2"}},
         -1,
         "",
         "",
         0,
         nullptr,
         nullptr,
         {},
         {"normal", "quasi emergency"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setStudies(c.studies);
        // One server serves the whole table and its record of requests keeps growing, so each case
        // looks only at what came after this count.
        const std::size_t before = dialogtest::sentParameters(server).size();
        RequestDlg dlg(stores.context, selection);
        dlg.init();
        EXPECT_EQ(dlg.priority, c.openPriority);
        // The second number is the radio's priority. With -1 it matches none of the four, so all
        // must be unchecked.
        for (const auto& [id, index] :
             {std::pair{RequestDlg::kNone, 0}, std::pair{RequestDlg::kNormal, 1},
              std::pair{RequestDlg::kSemiUrgent, 2}, std::pair{RequestDlg::kUrgent, 3}})
            EXPECT_EQ(dlg.controls.isChecked(id), index == c.openPriority) << id;
        EXPECT_EQ(dlg.controls.text(RequestDlg::kDestination), c.openDestination);
        EXPECT_EQ(dlg.controls.text(RequestDlg::kComment), c.openComment);
        EXPECT_EQ(dlg.controls.isEnabled(RequestDlg::kDestination), c.openPriority != 0);
        EXPECT_EQ(dlg.controls.items(RequestDlg::kDestination),
                  (std::vector<std::string>{"", "Dr A", "Dr B"}));
        EXPECT_EQ(dlg.controls.items(RequestDlg::kComment), (std::vector<std::string>{"", "soon"}));

        if (c.click != 0)
            dlg.click(c.click);
        if (c.typedDestination)
            dlg.controls.setText(RequestDlg::kDestination, c.typedDestination);
        if (c.typedComment)
            dlg.controls.setText(RequestDlg::kComment, c.typedComment);
        dlg.command(1);

        EXPECT_TRUE(dlg.isEnded());
        EXPECT_EQ(dlg.result(), 1);
        const auto sent = dialogtest::sentParameters(server);
        // The loop below indexes by this count, so a wrong number has to stop the test here.
        ASSERT_EQ(sent.size(), before + c.sent.size());
        // Requests are matched to exams by position: the first one sent belongs to E1, the second
        // to E2.
        for (std::size_t i = 0; i < c.sent.size(); ++i) {
            const std::string examId = "E" + std::to_string(i + 1);
            EXPECT_EQ(sent[before + i], expected(examId, c.sent[i]));
            const auto rows = dialogtest::storedRows(
                server,
                "SELECT Status, Physician, Description FROM RequestInfo WHERE Exam_ID='" + examId + "'");
            // E1 is saved again by case after case, so a single row shows that a save replaces the
            // earlier request and does not add another.
            ASSERT_EQ(rows.size(), 1u);
            EXPECT_EQ(rows[0], std::string(c.sent[i].priority) + "|" + c.sent[i].destination + "|" +
                                   c.sent[i].comment);
        }
        // This covers the case that sends nothing too, where the studies must still show their old
        // texts.
        for (std::size_t i = 0; i < c.shown.size(); ++i)
            EXPECT_EQ(owned[i]->getValue(RequestStatus), c.shown[i]) << i;
    }
}

TEST_F(RequestDlgTest, TheNoneButtonDisablesTheChoices) {
    setStudies({{"1", "D", "C"}});
    RequestDlg dlg(stores.context, selection);
    dlg.init();
    dlg.click(RequestDlg::kNone);
    EXPECT_FALSE(dlg.controls.isEnabled(RequestDlg::kDestination));
    EXPECT_FALSE(dlg.controls.isEnabled(RequestDlg::kComment));
    // Choosing a priority after none gives the choices back, so the disabling is not final.
    dlg.click(RequestDlg::kSemiUrgent);
    EXPECT_TRUE(dlg.controls.isEnabled(RequestDlg::kDestination));
    EXPECT_EQ(dlg.priority, 2);
    dlg.command(2);
    EXPECT_EQ(dlg.result(), 2);
    EXPECT_TRUE(dialogtest::sentParameters(server).empty());
    // The dialog's own priority had already moved to 2, but the study is written only by OK and
    // keeps code 1.
    EXPECT_EQ(owned[0]->getValue(RequestStatusCode), "1");
}

TEST_F(RequestDlgTest, ARefusedStudyKeepsItsOldRequest) {
    // The server refuses to save any exam listed in this table, so the second of the three studies
    // fails.
    server.seed("INSERT INTO RefusedKey VALUES ('E2');");
    setStudies({{"1", "D", "C"}, {"1", "D", "C"}, {"1", "D", "C"}});
    dialogtest::ScriptedBoxes boxes;
    RequestDlg dlg(stores.context, selection);
    dlg.init();
    dlg.click(RequestDlg::kUrgent);
    dlg.controls.setText(RequestDlg::kDestination, "Dr B");
    dlg.command(1);

    EXPECT_FALSE(dlg.isEnded());
    ASSERT_EQ(boxes.shown.size(), 1u);
    // rfind from position 0 gives 0 only if the text begins with this line. What follows it is
    // left open.
    EXPECT_EQ(boxes.shown[0].text.rfind("Failed to save the request.\n", 0), 0u) << boxes.shown[0].text;
    EXPECT_EQ(boxes.shown[0].style, platform::kMbOk | platform::kMbIconWarning);
    // Sending stops at the first refusal: E1 is accepted, E2 is refused and E3 is never sent.
    EXPECT_EQ(dialogtest::sentParameters(server).size(), 2u);
    // The study saved before the refusal is not taken back, either on the server or in its record.
    EXPECT_EQ(dialogtest::storedRows(server, "SELECT Exam_ID, Status, Physician FROM RequestInfo"),
              (std::vector<std::string>{"E1|3|Dr B"}));
    EXPECT_EQ(owned[0]->getValue(RequestStatus), "emergency");
    // Both the refused study and the one never reached keep their code, destination and status
    // text.
    for (std::size_t i : {1u, 2u}) {
        EXPECT_EQ(owned[i]->getValue(RequestStatusCode), "1") << i;
        EXPECT_EQ(owned[i]->getValue(RequestPhysician), "D") << i;
        EXPECT_EQ(owned[i]->getValue(RequestStatus), "normal") << i;
    }
}

TEST_F(RequestDlgTest, TheWidgetShowsThePriorityAndTheChoices) {
    setStudies({{"2", "Dr A", ""}});
    RequestDlg dlg(stores.context, selection);
    // The test does not call init() itself; the values below are read after the widget has been
    // built and shown.
    dialogs::DialogWidget widget(dlg, nullptr);
    widget.show();
    auto* semiUrgent = qobject_cast<QRadioButton*>(widget.control(RequestDlg::kSemiUrgent));
    ASSERT_NE(semiUrgent, nullptr);
    EXPECT_TRUE(semiUrgent->isChecked());
    auto* destination = qobject_cast<QComboBox*>(widget.control(RequestDlg::kDestination));
    ASSERT_NE(destination, nullptr);
    EXPECT_EQ(destination->currentText(), "Dr A");
    EXPECT_EQ(destination->count(), 3);
    // The click goes through the Qt button, so this shows both that the dialog hears it and that
    // the disabling comes back to the Qt combo box.
    qobject_cast<QRadioButton*>(widget.control(RequestDlg::kNone))->click();
    EXPECT_FALSE(destination->isEnabled());
}

} // namespace request_dlg_test
