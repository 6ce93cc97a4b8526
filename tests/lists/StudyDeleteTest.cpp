// Deleting the selected studies: local studies registered from DCMTK-made files into SQLite and
// PostgreSQL through ODBC (the database shells show the rows that stay), image-server studies
// through the stand-in's "deleteStudy.sql" (its request log shows the parameter text).

#include <gtest/gtest.h>

#include <filesystem>

#include "dicom/SFDicomFile.h"
#include "lists/StudyCommandTestHost.h"
#include "localdb/LocalInstallation.h"
#include "localdb/RegisterFixtures.h"
#include "platform/ipc/WindowMessages.h"
#include "server/ZubRequester.h"
#include "shell/CommandIds.h"
#include "support/ZubServerProcess.h"

namespace study_delete_test {

using kytest::Backend;

// The command posts this to the main window after deletions ran; tests that stop it early expect
// mainMessages to stay empty.
constexpr unsigned kSearchAgain = platform::ipc::WM_USER + 44;
// An ampersand sent as it stands would end the exam parameter after "E 1", so a lost encoding
// shows up as the wrong exam.
constexpr const char* kServerExam = "E 1&2";

// Runs every test once per database backend. The list starts with two local studies and one server
// study; the server also holds E3, which is not in the list, so a deletion that reaches too far is
// noticed.
class StudyDeleteTest : public testing::TestWithParam<Backend> {
protected:
    StudyDeleteTest() : at(GetParam()) {
        // Deleted files then move to the backup root, where the first test looks for them.
        at.db->setKeepDeletedFiles(true);
        f.commands.local = at.db.get();
        f.host.log = std::make_unique<LogWriter>(LOG_DEBUG, logs.path().c_str(), "delete", 30);
        requester.setServerUrl(server.url(), "");
        // RefusedKey stays empty here, so the server accepts deletions unless a test adds a key to
        // it.
        server.seed(std::string("INSERT INTO BaseInfo VALUES ('") + kServerExam +
                    "', 'P9', ''), ('E3', 'P9', '');"
                    "INSERT INTO StudyInfo (Exam_ID, Study_Instance_UID) VALUES ('" +
                    kServerExam + "', '1.2.9.1'), ('E3', '1.2.9.3');");
        local1 = registerLocal("1.2.840.1");
        local2 = registerLocal("1.2.840.2");
        server1 = addServerStudy(kServerExam, "1.2.9.1");
    }

    /// Registers one CT slice of the study and puts the study's record into the list.
    StudyInfo* registerLocal(const std::string& studyUid) {
        regfix::CtSlice slice;
        slice.studyUid = studyUid;
        slice.seriesUid = studyUid + ".1";
        slice.sopUid = studyUid + ".1.1";
        EXPECT_TRUE(regfix::makeCt(sources, slice.sopUid, slice));
        auto file = regfix::open(sources.file(slice.sopUid));
        EXPECT_TRUE(file && at.db->registerDicom(file.get(), 2, "", sources.file(slice.sopUid), ""))
            << at.logText();
        // The record found is used long after this list goes out of scope, so the list must leave
        // its entries alive.
        StudyInfoList found(false);
        EXPECT_TRUE(at.db->searchStudyByUID(&found, studyUid));
        EXPECT_EQ(found.size(), 1u);
        // An empty search has already failed the test above; the placeholder only spares the
        // callers a front() on an empty list.
        f.host.studies.push_back(found.empty() ? new StudyInfo(kSourceLocalDatabase) : found.front());
        return f.host.studies.back();
    }

    StudyInfo* addServerStudy(const std::string& exam, const std::string& uid) {
        StudyInfo* study = f.host.addStudy(
            kSourceImageServer,
            {{StudyColumn::ExamId, exam}, {StudyColumn::StudyIuid, uid}, {StudyColumn::PatientId, "P9"}});
        // The deletion travels through this requester. A server study without one is skipped and
        // logged, as the last test shows.
        study->setRequester(&requester);
        return study;
    }

    // A count query gives exactly one row even when nothing matches, so front() is valid for a
    // deleted study too.
    int localRows(const std::string& uid) const {
        return std::stoi(
            at.shellRows("SELECT count(*) FROM LocalStudy WHERE Study_Instance_UID = '" + uid + "'").front());
    }
    // Reads the server's database file directly, past the requester under test: one exam ID per
    // line, sorted, as in "E 1&2\nE3\n".
    std::string serverExams() const {
        return kytest::run(
                   {"sqlite3", server.databasePath(), "SELECT Exam_ID FROM StudyInfo ORDER BY Exam_ID"})
            .out;
    }
    std::vector<std::string> deleteRequests() const {
        return kytest::requestBodiesWith(server, "deleteStudy.sql");
    }
    // The list is shown again before selecting, so studies added since the last call have a row
    // that can be selected.
    void deleteSelected(const std::vector<StudyInfo*>& studies) {
        f.show();
        f.selectStudies(studies);
        f.view.onCommand(cmd::kDelete);
    }

    // Members are destroyed from the bottom up: f holds pointers to at.db and requester, so both
    // must stay declared above it.
    kytest::LocalInstallation at;
    kytest::TempDir sources;
    kytest::TempDir logs;
    kytest::ZubServerProcess server;
    ZubRequester requester{nullptr};
    kytest::CommandView f;
    StudyInfo* local1 = nullptr;
    StudyInfo* local2 = nullptr;
    StudyInfo* server1 = nullptr;
};

TEST_P(StudyDeleteTest, LocalAndServerStudiesGoWhereTheyAreStored) {
    f.answers = {platform::kIdYes};
    deleteSelected({local1, server1});
    EXPECT_EQ(f.boxes, (std::vector<std::string>{"2 studies selected.\nDelete?"}));
    EXPECT_EQ(f.commands.progressDialogs, 1);

    EXPECT_EQ(localRows("1.2.840.1"), 0);
    EXPECT_EQ(localRows("1.2.840.2"), 1);
    EXPECT_EQ(at.shellRows("SELECT count(*) FROM LocalImage WHERE Study_Instance_UID = '1.2.840.1'").front(),
              "0");
    // The backup keeps a folder per study UID with the file under its instance UID.
    EXPECT_EQ(kytest::namesIn(at.db->getBackupRoot() + "1.2.840.1"),
              (std::vector<std::string>{"1.2.840.1.1.1.dcm"}));
    // The exam ID's blank and ampersand travel encoded and reach the template whole.
    EXPECT_EQ(deleteRequests(),
              (std::vector<std::string>{"MfcISAPICommand=sqlminus&file=deleteStudy.sql&exam=E+1%262\\r\\n"}));
    EXPECT_EQ(serverExams(), "E3\n");
    // Two studies left two different stores, yet the list is searched again once, not per study.
    EXPECT_EQ(f.host.mainMessages, (std::vector<unsigned>{kSearchAgain}));
}

TEST_P(StudyDeleteTest, TheQuestionCountsAndNoKeepsEverything) {
    // Unanswered, the box gives its default button: deleting cannot be undone, so it is No.
    deleteSelected({local2});
    EXPECT_EQ(f.boxes, (std::vector<std::string>{"1 study selected.\nDelete?"}));
    EXPECT_EQ(localRows("1.2.840.2"), 1);
    EXPECT_EQ(f.commands.progressDialogs, 0);
    EXPECT_TRUE(f.host.mainMessages.empty());

    // A study of a DICOM peer stops the command before the question.
    StudyInfo* peer = f.host.addStudy(kSourceDicomPeer, {{StudyColumn::StudyIuid, "1.2.7"}});
    // The peer study alone blocks the whole selection: local2 could be deleted but has to stay.
    deleteSelected({local2, peer});
    EXPECT_EQ(f.boxes.back(), "Cannot delete the study saved in the DICOM server");
    // One box more than before, so the refusal replaced the question instead of preceding it.
    EXPECT_EQ(f.boxes.size(), 2u);
    EXPECT_EQ(localRows("1.2.840.2"), 1);

    // Without the right the menu hides the command; reaching the view it does nothing either.
    f.host.hidden.insert(cmd::kDelete);
    // With Yes prepared, a question asked by mistake would delete the row, so the checks below
    // cannot pass by the default No.
    f.answers = {platform::kIdYes};
    deleteSelected({local2});
    EXPECT_EQ(f.boxes.size(), 2u);
    EXPECT_EQ(localRows("1.2.840.2"), 1);
}

TEST_P(StudyDeleteTest, RefusedDeletionsAreNamedAfterTheOthersRan) {
    server.seed(std::string("INSERT INTO RefusedKey VALUES ('") + kServerExam + "')");
    // Added directly instead of through addServerStudy, so it has no requester.
    StudyInfo* orphan = f.host.addStudy(kSourceImageServer,
                                        {{StudyColumn::ExamId, "E3"}, {StudyColumn::StudyIuid, "1.2.9.3"}});
    f.answers = {platform::kIdYes};
    // Both failing studies come before local2; its row disappears only if the loop goes on after a
    // failure.
    deleteSelected({server1, orphan, local2});

    EXPECT_EQ(localRows("1.2.840.2"), 0);
    EXPECT_EQ(serverExams(), "E 1&2\nE3\n");
    ASSERT_EQ(f.boxes.size(), 2u);
    // The box names the study the server refused by patient ID and study UID; the one without a
    // server appears in the log alone.
    EXPECT_EQ(f.boxes[1], "These studies could not be deleted:\nP9  1.2.9.1") << f.boxes[1];
    const std::string log = kytest::readFile(f.host.log->currentFile());
    EXPECT_NE(log.find("Study 1.2.9.3 has no image server"), std::string::npos) << log;
    EXPECT_NE(log.find("refused: E 1&2"), std::string::npos) << log;
    EXPECT_EQ(f.host.mainMessages, (std::vector<unsigned>{kSearchAgain}));
}

INSTANTIATE_TEST_SUITE_P(Backends, StudyDeleteTest, testing::ValuesIn(kytest::bothBackends()),
                         kytest::backendParamName);

} // namespace study_delete_test
