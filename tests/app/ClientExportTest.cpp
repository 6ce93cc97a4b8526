// The main window's export in the running client, with the judgement feature off (a folder
// choice, every study) and on (the export choices: the selected studies or all, with images or
// only the judgement results), and the import that takes them back. The files are read back with
// Python's XML and INI readers.

#include <gtest/gtest.h>

#include <QApplication>
#include <QItemSelectionModel>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ClientTestSupport.h"
#include "LocalInstallation.h"
#include "app/ClientMainFrame.h"
#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "dialogs/Dialog.h"
#include "dialogs/DialogControls.h"
#include "dialogs/ExportDBDlg.h"
#include "lists/StudyListCtrl.h"
#include "lists/StudyView.h"
#include "platform/base/MessageBox.h"
#include "records/study/StudyInfo.h"

namespace client_export_test {

using dialogs::ExportDBDlg;

constexpr const char* kJudged = "1.2.392.41";
constexpr const char* kOther = "1.2.392.42";
constexpr const char* kCreateDate = "20240301";

/// Two local studies with their store folders, the first judged with its judgement file; the
/// client's local settings switch the feature and name the judgement folder.
struct Export {
    explicit Export(bool feature)
        : client("[VELTO]\nUSE=" + std::string(feature ? "true" : "false") + "\nROOT=" + judgeRoot.path() +
                 "\n"),
          local(kytest::Backend::SQLite) {}

    void start(const std::string& folderAnswer) {
        for (const char* uid : {kJudged, kOther}) {
            local.exec("INSERT INTO LocalStudy (Study_Instance_UID, Patient_ID, Study_Date, Create_Date) "
                       "VALUES (?, ?, '20240301', ?)",
                       {uid, std::string("P") + uid, kCreateDate});
            std::string folder;
            local.db->getStudyFolder(folder, uid, kCreateDate, "");
            std::filesystem::create_directories(folder);
            kytest::writeFile(folder + "/a.dcm", uid);
        }
        local.exec("INSERT INTO VeltoJudge (Target_UID, Visit, Cycle, Marker, Recist_Judge, Who_Judge) "
                   "VALUES (?, 'V1', '2', 'M', 'PR', 'SD')",
                   {kJudged});
        kytest::writeFile(judgeRoot.file(std::string(kJudged) + ".ini"), "[MEASURE]\nCOUNT=1\n");
        client.app().setLocalDb(std::move(local.db));
        DebugSettings debug;
        debug.folderAnswer = folderAnswer;
        frame = std::make_unique<ClientMainFrame>(client.app(), debug);
        frame->onInitDocument();
        frame->setInitialized(true);
        frame->document().setLocalCondition("Study_Date >= '20240101'");
        frame->document().doSearch();
    }
    void select(const std::string& uid) {
        StudyListCtrl& list = *frame->panes().studyView()->listCtrl();
        list.selectionModel()->clearSelection();
        for (int row = 0; row < list.getItemCount(); ++row)
            if (static_cast<StudyInfo*>(list.getItemData(row))->getValue(StudyColumn::StudyIuid) == uid)
                list.selectionModel()->select(list.model()->index(row, 0),
                                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QApplication::processEvents();
    }
    /// The study UIDs index.xml lists, as Python's XML reader finds them.
    std::string indexedStudies() {
        const auto read = kytest::runPython(
            "import xml.etree.ElementTree as E\n"
            "t=open('" +
            out.file("index.xml") +
            "','rb').read().decode('shift_jis')\n"
            "d=E.fromstring(t[t.index('?>')+2:])\n"
            "print(' '.join(sorted(s.findtext('Study_Instance_UID') for s in d.iter('LocalStudy'))))\n");
        return read.exitCode == 0 ? read.out : read.err;
    }
    /// [TARGET] and [JUDGE] of an exported judgement file, and the key the root's file held.
    std::string exportedJudgement(const std::string& uid) {
        const auto read =
            kytest::runPython("import configparser\n"
                              "c=configparser.RawConfigParser(strict=False)\nc.optionxform=str\n"
                              "c.read('" +
                              out.file("judge/" + uid + ".ini") +
                              "')\n"
                              "print(c['TARGET']['STUDY_IUID'], c['JUDGE']['RECIST'], "
                              "c['MEASURE']['COUNT'])\n");
        return read.exitCode == 0 ? read.out : read.err;
    }

    kytest::TempDir judgeRoot;
    kytest::TempDir out;
    kytest::ClientApp client;
    kytest::LocalInstallation local;
    std::unique_ptr<ClientMainFrame> frame;
};

TEST(ClientExport, WithoutTheJudgementFeatureEveryStudyGoesToTheChosenFolder) {
    Export e(false);
    e.start(e.out.path());
    EXPECT_TRUE(e.client.app().isHiddenCommand(32950, nullptr));
    std::vector<int> opened;
    e.frame->dialogs().run = [&](dialogs::Dialog& dialog) {
        return opened.push_back(dialog.dialogTemplate().id), 2;
    };
    e.frame->onCommand(32936);
    EXPECT_TRUE(opened.empty()) << "no export choices";
    EXPECT_EQ(e.client.messageBoxes, std::vector<std::string>{util::getMessage(1291)});
    EXPECT_EQ(e.indexedStudies(), std::string(kJudged) + " " + kOther + "\n");
    EXPECT_FALSE(std::filesystem::exists(e.out.file("judge")));
}

TEST(ClientExport, WithTheJudgementFeatureTheChoicesSayWhatGoesOut) {
    Export e(true);
    e.start("");
    EXPECT_FALSE(e.client.app().isHiddenCommand(32950, nullptr));
    EXPECT_TRUE(e.frame->dialogContext().judgement);

    // The user types the folder and picks the target and the content.
    int target = ExportDBDlg::kSelected;
    int content = ExportDBDlg::kImagesAndResults;
    std::vector<std::string> offeredFolders;
    e.frame->dialogs().run = [&](dialogs::Dialog& dialog) {
        EXPECT_EQ(dialog.dialogTemplate().id, ExportDBDlg::kTemplate);
        dialog.init();
        offeredFolders.push_back(dialog.controls.text(ExportDBDlg::kFolder));
        dialog.controls.setText(ExportDBDlg::kFolder, e.out.path());
        dialog.click(target);
        dialog.click(content);
        dialog.command(1);
        return dialog.result();
    };

    // The selected study with its images and its judgement.
    e.select(kJudged);
    e.frame->onCommand(32936);
    EXPECT_EQ(e.client.messageBoxes.back(), util::getMessage(1291));
    EXPECT_EQ(e.indexedStudies(), std::string(kJudged) + "\n");
    EXPECT_TRUE(std::filesystem::exists(e.out.file(std::string("dicom/") + kJudged + "/a.dcm")));
    EXPECT_FALSE(std::filesystem::exists(e.out.file(std::string("dicom/") + kOther)));
    EXPECT_EQ(e.exportedJudgement(kJudged), std::string(kJudged) + " PR 1\n");

    // Nothing selected: message 1286 and nothing written.
    std::filesystem::remove_all(e.out.path() + "/judge");
    e.select("");
    e.frame->onCommand(32936);
    EXPECT_EQ(e.client.messageBoxes.back(), util::getMessage(1286));
    EXPECT_FALSE(std::filesystem::exists(e.out.file("judge")));

    // All studies, the judgement results alone: no index is written; the folder is offered next.
    std::filesystem::remove(e.out.file("index.xml"));
    target = ExportDBDlg::kAll;
    content = ExportDBDlg::kResultsOnly;
    e.frame->onCommand(32936);
    EXPECT_EQ(e.client.messageBoxes.back(), util::getMessage(1291));
    EXPECT_FALSE(std::filesystem::exists(e.out.file("index.xml")));
    EXPECT_EQ(e.exportedJudgement(kJudged), std::string(kJudged) + " PR 1\n");
    ASSERT_EQ(offeredFolders.size(), 3u);
    const std::string chosen = e.out.path().back() == '/' ? e.out.path() : e.out.path() + "/";
    EXPECT_EQ(offeredFolders[1], chosen);
    EXPECT_EQ(e.frame->getLastOpenFolder(), chosen);
}

TEST(ClientExport, WithTheJudgementFeatureTheImportTakesTheResultsBack) {
    Export e(true);
    e.start(e.out.path());
    int content = ExportDBDlg::kImagesAndResults;
    e.frame->dialogs().run = [&](dialogs::Dialog& dialog) {
        dialog.init();
        dialog.controls.setText(ExportDBDlg::kFolder, e.out.path());
        dialog.click(ExportDBDlg::kAll);
        dialog.click(content);
        dialog.command(1);
        return dialog.result();
    };
    // A visit the import can name the judgement's CSV file by.
    e.local.database.shellQuery("UPDATE VeltoJudge SET Visit = 3");
    e.frame->onCommand(32936);
    ASSERT_EQ(e.client.messageBoxes.back(), util::getMessage(1291));
    const std::string rootFile = e.judgeRoot.file(std::string(kJudged) + ".ini");
    const auto judgement = [&] {
        return e.local.database.shellQuery("SELECT Target_UID, Visit, Recist_Judge FROM VeltoJudge");
    };
    const auto forget = [&] {
        e.local.database.shellQuery("DELETE FROM VeltoJudge");
        std::filesystem::remove(rootFile);
    };

    // Yes: the images and then the results come back.
    forget();
    e.client.answer = platform::kIdYes;
    e.frame->onCommand(32935);
    EXPECT_EQ(e.client.messageBoxes.back(), util::getMessage(msg::kImportImagesToo));
    EXPECT_NE(judgement().find(kJudged), std::string::npos) << judgement();
    EXPECT_NE(judgement().find("|3|PR"), std::string::npos) << judgement();
    EXPECT_TRUE(std::filesystem::exists(rootFile));

    // No, from an export of the results alone: no index is asked for, the results come back.
    forget();
    std::filesystem::remove(e.out.file("index.xml"));
    std::filesystem::remove_all(e.out.file("dicom"));
    content = ExportDBDlg::kResultsOnly;
    e.frame->onCommand(32936);
    e.client.answer = platform::kIdNo;
    const std::size_t shown = e.client.messageBoxes.size();
    e.frame->onCommand(32935);
    ASSERT_EQ(e.client.messageBoxes.size(), shown + 1) << e.client.messageBoxes.back();
    EXPECT_NE(judgement().find(kJudged), std::string::npos) << judgement();
    EXPECT_TRUE(std::filesystem::exists(rootFile));
}

} // namespace client_export_test
