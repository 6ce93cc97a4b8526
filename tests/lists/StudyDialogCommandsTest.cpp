// The study commands that open a study dialog or the desktop: comments and reading requests of
// image-server studies, the patient link (the unlink's operation-log entry reaches the stand-in
// image server), and the study folders handed to a stand-in "xdg-open" found first in PATH.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "appbase/KyApp.h"
#include "appbase/LoginInfo.h"
#include "lists/StudyCommandTestHost.h"
#include "localdb/LocalDB.h"
#include "platform/ipc/WindowMessages.h"
#include "shell/CommandIds.h"
#include "support/TestSupport.h"
#include "support/ZubServerProcess.h"

namespace study_dialog_commands_test {

// Recorded in commands.sentMessages when a link or unlink dialog ends with OK.
constexpr unsigned kSearchAgain = platform::ipc::WM_USER + 44;

// The studies differ so that each refusal has a single cause: server1 and server2 share patient
// P1, other is a server study of P2, and local belongs to P1 but is not on the image server.
struct DialogCommands {
    DialogCommands() {
        server1 = f.host.addStudy(
            kSourceImageServer,
            {{StudyColumn::PatientId, "P1"}, {StudyColumn::ExamId, "E1"}, {StudyColumn::StudyIuid, "1.2.1"}});
        server2 = f.host.addStudy(
            kSourceImageServer,
            {{StudyColumn::PatientId, "P1"}, {StudyColumn::ExamId, "E2"}, {StudyColumn::StudyIuid, "1.2.2"}});
        other = f.host.addStudy(
            kSourceImageServer,
            {{StudyColumn::PatientId, "P2"}, {StudyColumn::ExamId, "E3"}, {StudyColumn::StudyIuid, "1.2.3"}});
        // The creation date picks the store folder: 20240305 becomes "2024.03/05/", followed by
        // the study UID.
        local = f.host.addStudy(kSourceLocalDatabase, {{StudyColumn::PatientId, "P1"},
                                                       {StudyColumn::StudyIuid, "1.2.840.4"},
                                                       {StudyColumn::CreateDate, "20240305"}});
        f.show();
    }
    // An empty vector runs the command with nothing selected.
    void run(const std::vector<StudyInfo*>& studies, int command) {
        f.selectStudies(studies);
        f.view.onCommand(command);
    }
    // Names in the order of opening, so a test can also see that no further dialog came up.
    std::vector<std::string> dialogsOpened() const {
        std::vector<std::string> names;
        for (const auto& call : f.dialogs.calls) {
            names.push_back(call.dialog);
        }
        return names;
    }

    // Owns the list the study pointers below come from, so they are valid only as long as f.
    kytest::CommandView f;
    StudyInfo* server1 = nullptr;
    StudyInfo* server2 = nullptr;
    StudyInfo* other = nullptr;
    StudyInfo* local = nullptr;
};

TEST(StudyDialogCommands, CommentsAndRequestsAreForImageServerStudiesOnly) {
    DialogCommands d;
    for (int command : {cmd::kEditComment, cmd::kReadingRequest}) {
        // One local study among the selection is enough to refuse the command for all of it.
        d.run({d.server1, d.local}, command);
        EXPECT_EQ(d.f.boxes.back(), "Request other than PACS study is invalid");
    }
    EXPECT_TRUE(d.f.dialogs.calls.empty());

    // Emptied first, so that any text found afterwards can only come from showing the list again.
    d.f.host.status.clear();
    d.run({d.server1, d.other}, cmd::kEditComment);
    ASSERT_EQ(d.f.dialogs.calls.size(), 1u);
    EXPECT_EQ(d.f.dialogs.calls[0].studies, (std::vector<StudyInfo*>{d.server1, d.other}));
    EXPECT_FALSE(d.f.host.status.empty()) << "the list is shown again after OK";

    // The request dialog opens with an empty list when nothing is selected; a cancel keeps the list.
    d.f.dialogs.answer = false;
    d.f.host.status.clear();
    d.run({}, cmd::kReadingRequest);
    ASSERT_EQ(d.f.dialogs.calls.size(), 2u);
    EXPECT_EQ(d.f.dialogs.calls[1].dialog, "request");
    EXPECT_TRUE(d.f.dialogs.calls[1].studies.empty());
    EXPECT_TRUE(d.f.host.status.empty());
}

TEST(StudyDialogCommands, LinkingOpensTheDialogForTheFirstStudyAndSearchesAgain) {
    DialogCommands d;
    // Both studies pass the checks, but the dialog is given only the first one selected.
    d.run({d.server1, d.server2}, cmd::kPatientLink);
    EXPECT_EQ(d.dialogsOpened(), (std::vector<std::string>{"link"}));
    EXPECT_EQ(d.f.dialogs.calls[0].studies, (std::vector<StudyInfo*>{d.server1}));
    EXPECT_EQ(d.f.commands.sentMessages, (std::vector<unsigned>{kSearchAgain}));

    d.f.dialogs.answer = false;
    // The dialog does open, which raises the call count to two; the cancelled answer just keeps
    // the search from being sent.
    d.run({d.server2}, cmd::kPatientLink);
    EXPECT_EQ(d.f.commands.sentMessages.size(), 1u);

    // Both are server studies, so only the differing patients P1 and P2 can cause the refusal.
    d.run({d.server1, d.other}, cmd::kPatientLink);
    EXPECT_EQ(d.f.boxes.back(), "The studies of multiple patient are selected.");
    // The patient is the same here, which leaves the local source as the reason.
    d.run({d.server1, d.local}, cmd::kPatientLink);
    EXPECT_EQ(d.f.boxes.back(), "Cannot associate items other than PACS study");
    d.run({}, cmd::kPatientLink);
    // Still the two calls from above: neither refusal opened a dialog, and an empty selection
    // opens none either, unlike the reading request.
    EXPECT_EQ(d.f.dialogs.calls.size(), 2u);
    EXPECT_TRUE(d.f.commands.actionLogs.empty());
}

TEST(StudyDialogCommands, UnlinkingLogsTheActionOnTheServerAndRemovesTheLinks) {
    kytest::TempDir home;
    // Set before KyApp exists, so that the application starts from the KyLocal.ini written to this
    // folder, and still in force when it is destroyed.
    kytest::ScopedEnv homeEnv("KY_HOME", home.path());
    kytest::ScopedEnv dataEnv("XDG_DATA_HOME", home.path());
    kytest::RuntimeDir runtime;
    kytest::ZubServerProcess server;
    // Switches the action log on in the options the server hands out, so it has to be in place
    // before setUpServer.
    kytest::writeFile(server.dataFolder() + "options.ini", "ACTIONLOG=true\n");
    kytest::writeFile(home.file("KyLocal.ini"), "[LOG]\nEXIST=true\n[SERVER]\nOPTION=" + server.url() + "\n");
    KyApp app(0, 0);
    ASSERT_TRUE(app.InitInstance());
    ASSERT_TRUE(app.setUpServer(false, false));
    // This becomes the UserName of the log entry checked below.
    app.getLoginInfo()->setUserID("tech");

    DialogCommands d;
    // Sends the entry through the real application to the server instead of just recording it. The
    // lambda refers to app, which is declared before d and so outlives it.
    d.f.commands.actionLog = [&app](const TreeItem* study, const std::string& exam, const std::string& action,
                                    const std::string& note, ZubRequester* requester) {
        return app.putActionLog(study, exam, action, note, requester);
    };
    // The group ID marks the study as linked, and the same command now opens the unlink dialog,
    // even though server2 has no group.
    d.server1->setValue(StudyColumn::GroupId, "G1");
    d.run({d.server1, d.server2}, cmd::kPatientLink);
    EXPECT_EQ(d.dialogsOpened(), (std::vector<std::string>{"unlink"}));
    EXPECT_EQ(d.f.dialogs.calls[0].patientId, "P1");
    EXPECT_EQ(d.f.commands.sentMessages, (std::vector<unsigned>{kSearchAgain}));
    const kytest::RunResult rows =
        kytest::run({"sqlite3", "-separator", "|", server.databasePath(),
                     "SELECT UserName, Exam_ID, Action, Note, Patient_ID FROM OperationLog"});
    // Two studies were selected but a single row is written, carrying the exam of the first, E1.
    EXPECT_EQ(rows.out, "tech|E1|reference|Unlock|P1\n");

    // A removal that fails searches nothing.
    d.f.dialogs.answer = false;
    // The study still has its group ID, so this is the unlink dialog again; the count stays at the
    // one message sent before.
    d.run({d.server1}, cmd::kPatientLink);
    EXPECT_EQ(d.f.commands.sentMessages.size(), 1u);
}

TEST(StudyDialogCommands, StudyFoldersReachTheDesktopAsOneArgument) {
    kytest::TempDir dir;
    const std::string log = dir.file("opened.log");
    std::filesystem::create_directories(dir.file("bin"));
    // The script logs its argument count and first argument. The store path contains a blank, so a
    // path split by a shell would give "2|" or more instead of "1|".
    kytest::writeFile(dir.file("bin/xdg-open"),
                      "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" + log + "'\n");
    // Without the execute permission the search through PATH would pass over the script.
    std::filesystem::permissions(dir.file("bin/xdg-open"), std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    // The script's folder comes first and so hides an installed xdg-open. PATH may be unset, and a
    // std::string must not be built from a null pointer.
    kytest::ScopedEnv pathEnv("PATH", dir.file("bin") + ":" + (path != nullptr ? path : ""));

    DialogCommands d;
    d.run({d.local}, cmd::kOpenFolder);
    EXPECT_TRUE(d.f.boxes.empty()) << "no local database: nothing at all";

    // Built without its two arguments, since opening a folder needs only the store root set next.
    LocalDB db(nullptr, nullptr);
    db.setStoreRoot(dir.file("my store/"));
    d.f.commands.local = &db;
    const std::string folder = dir.file("my store/2024.03/05/1.2.840.4/");
    std::filesystem::create_directories(folder);
    d.run({d.local}, cmd::kOpenFolder);
    // The opener runs as a process of its own and may write after onCommand has returned, so the
    // log is polled before it is compared.
    kytest::waitUntil([&] { return !kytest::readFile(log).empty(); });
    EXPECT_EQ(kytest::readFile(log), "1|" + folder + "\n");
    EXPECT_TRUE(d.f.boxes.empty());

    // A study without its folder, or with a UID that names none, gets our message instead.
    d.local->setValue(StudyColumn::StudyIuid, "../1.2.840.4");
    // The first UID would climb out of the day folder; the second is well formed, but no folder
    // was created for it. Each study gets its own message.
    d.run({d.local, d.server1}, cmd::kOpenFolder);
    // Makes the comparison independent of the order of the messages; "../" sorts before "1."
    // because the dot precedes the digits.
    std::sort(d.f.boxes.begin(), d.f.boxes.end());
    EXPECT_EQ(d.f.boxes,
              (std::vector<std::string>{"The study's folder does not exist in the local store.\n../1.2.840.4",
                                        "The study's folder does not exist in the local store.\n1.2.1"}));
    EXPECT_EQ(kytest::readFile(log), "1|" + folder + "\n");

    // A desktop without xdg-open: the user is told, not left with nothing.
    d.f.boxes.clear();
    // With the valid UID back, the folder exists again, and only the absent opener can cause the
    // message.
    d.local->setValue(StudyColumn::StudyIuid, "1.2.840.4");
    std::filesystem::create_directories(dir.file("empty"));
    // Replaces the whole PATH with an empty folder, so neither the script nor an installed
    // xdg-open can be found.
    kytest::ScopedEnv noOpener("PATH", dir.file("empty"));
    d.run({d.local}, cmd::kOpenFolder);
    EXPECT_EQ(d.f.boxes,
              (std::vector<std::string>{"The study's folder could not be opened with xdg-open.\n" + folder}));
}

} // namespace study_dialog_commands_test
