// The study list's two save commands against the save tool as the application starts it: a
// stand-in copied as "VeDuzozUdaz.exe" logs the argv it got (split by the Windows rules), the
// list file is read back as bytes, and the patient-link queries go to the stand-in image server,
// whose request log shows each parameter text.

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "appbase/LoginInfo.h"
#include "core/system/SystemHelpers.h"
#include "lists/StudyCommandTestHost.h"
#include "server/ZubRequester.h"
#include "shell/CommandIds.h"
#include "shell/KyClientApp.h"
#include "support/TestSupport.h"
#include "support/ZubServerProcess.h"

namespace dicom_save_command_test {

using Argv = std::vector<std::string>;

class DicomSaveCommandTest : public testing::Test {
protected:
    DicomSaveCommandTest() : m_home("KY_HOME", m_dir.path()), m_data("XDG_DATA_HOME", m_dir.path()) {
        kytest::writeFile(m_dir.path() + "/KyLocal.ini", "");
        std::filesystem::create_directories(server.dataFolder() + "profiles");
        kytest::writeFile(server.dataFolder() + "profiles/KyAuthorize.ini", "[DicomSave]\nu12=mode12\n");
        server.seed(
            "INSERT INTO PatientRefInfo VALUES ('PA', 'H1', 'GA'), ('PB', 'H1', 'GA'), ('PA', 'H2', 'GX');");
        EXPECT_TRUE(app.KyApp::InitInstance());
        auto requester = std::make_unique<ZubRequester>(nullptr);
        requester->setServerUrl(server.url(), "");
        app.setRequester(std::move(requester));
        app.getLoginInfo()->setRights(4, 0);
        app.getLoginInfo()->setUserID("u12");

        std::filesystem::copy_file(kytest::toolPath("ky-standin"), m_dir.path() + "/VeDuzozUdaz");
        kytest::writeFile(m_dir.path() + "/VeDuzozUdaz.standin.json",
                          R"({"log": ")" + toolLog() +
                              R"(", "windows": [{"class": "SaveTool"}], "exitAfterMs": 50})");

        f.commands.requester = app.getRequester();
        f.commands.folder = util::getModuleFolder();
        f.commands.saveTool = [this](const std::string& arguments, bool withoutSaveMode) {
            return app.callDicomSave(arguments, withoutSaveMode);
        };
    }

    std::string toolLog() const { return m_dir.path() + "/VeDuzozUdaz.log"; }
    std::string listFile() const { return util::getModuleFolder() + "examList.dat"; }

    StudyInfo* add(int source, const std::string& patient, const std::string& uid, const std::string& date) {
        StudyInfo* study = f.host.addStudy(source, {{StudyColumn::PatientId, patient},
                                                    {StudyColumn::StudyIuid, uid},
                                                    {StudyColumn::StudyDateReceived, date}});
        if (source == kSourceImageServer) {
            study->setRequester(app.getRequester());
        }
        return study;
    }

    /// Runs the command on every study of the list; the arguments the tool got (its own path
    /// left out), or nothing when it did not start.
    Argv save(int command) {
        std::filesystem::remove(toolLog());
        f.show();
        f.selectAll();
        f.view.onCommand(command);
        if (f.commands.saveCalls.empty()) {
            return {};
        }
        kytest::waitUntil([&] { return kytest::readFile(toolLog()).find("\"argv\"") != std::string::npos; });
        const std::string text = kytest::readFile(toolLog());
        const auto line = nlohmann::json::parse(text.substr(0, text.find('\n')));
        Argv argv = line.at("argv").get<Argv>();
        argv.erase(argv.begin());
        return argv;
    }

    std::vector<std::string> linkRequests() const { return kytest::requestBodiesWith(server, "PatientRef"); }

    kytest::TempDir m_dir;
    kytest::ProgramReaper m_reaper{m_dir};
    kytest::ScopedEnv m_home;
    kytest::ScopedEnv m_data;
    kytest::RuntimeDir m_runtime;
    kytest::ZubServerProcess server;
    KyClientApp app;
    kytest::CommandView f;
};

TEST_F(DicomSaveCommandTest, OneStudyIsNamedOnTheCommandLine) {
    add(kSourceImageServer, "PX", "1.2.840.5", "20240105");
    EXPECT_EQ(save(cmd::kDicomSave), (Argv{"/PPX", "/A1.2.840.5", "-L", "-S", "/M12"}));
    EXPECT_EQ(f.commands.saveCalls.back().arguments, "\"/PPX\" /A1.2.840.5 -L -S");
    EXPECT_EQ(save(cmd::kDownloadSave), (Argv{"/PPX", "/A1.2.840.5", "-L", "-S", "/Mdl"}));
    EXPECT_FALSE(std::filesystem::exists(listFile()));

    // Only the searched sources, and the history and DICOMweb servers for the DICOM save.
    f.commands.searchLocal = false;
    f.commands.historyNames = "Hist 1,Hist2";
    f.commands.qidoNames = "Web";
    EXPECT_EQ(save(cmd::kDicomSave), (Argv{"/PPX", "/A1.2.840.5", "-S", "-HHist 1,Hist2", "-QWeb", "/M12"}));
    EXPECT_EQ(save(cmd::kDownloadSave), (Argv{"/PPX", "/A1.2.840.5", "-S", "/Mdl"}));
}

TEST_F(DicomSaveCommandTest, OneStudyOfALinkedPatientNamesItsGroupAndHospital) {
    f.host.common.setString("HOSPITAL_RULE", "SEARCH_REFPATIENT", "true");
    add(kSourceImageServer, "PA", "1.2.840.5", "20240105");
    EXPECT_EQ(save(cmd::kDicomSave), (Argv{"/PPA", "/A1.2.840.5", "-L", "-S", "/GGA", "/M12"}));

    f.host.common.setString("HOSPITAL_RULE", "SEARCH_REFPATIENT_WITH_HOSPITAL_CODE", "true");
    f.host.common.setString("HOSPITAL_RULE", "SEARCH_HOSPITAL_ID", "H2");
    EXPECT_EQ(save(cmd::kDicomSave), (Argv{"/PPA", "/A1.2.840.5", "-L", "-S", "/HH2", "/GGX", "/M12"}));
    const auto requests = linkRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(
        requests[1].find("file=SelectRefPatientIDWithPatientIDList.sql&where=%28PatientRefInfo.Patient_ID"
                         "+%3D+%27PA%27%29+AND+%28PatientRefInfo.Hospital_Code+%3D+%27H2%27%29"),
        std::string::npos)
        << requests[1];
}

TEST_F(DicomSaveCommandTest, SeveralStudiesGoThroughTheListFile) {
    StudyInfo* local1 = add(kSourceLocalDatabase, "P1", "1.2.840.1", "20240101");
    add(kSourceImageServer, "P1", "1.2.840.2", "20240301");
    add(kSourceLocalDatabase, "P1", "1.2.840.3", "20240201");
    EXPECT_EQ(save(cmd::kDicomSave), (Argv{"/L.\\examList.dat", "/PP1", "-L", "-S", "/M12"}));
    // Sorted: the newest study first.
    EXPECT_EQ(kytest::readFile(listFile()), "S:1.2.840.2\r\nL:1.2.840.3\r\nL:1.2.840.1\r\n");
    EXPECT_EQ(std::filesystem::status(listFile()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // A second patient who is not linked: no patient item.
    local1->setValue(StudyColumn::PatientId, "P2");
    EXPECT_EQ(save(cmd::kDicomSave), (Argv{"/L.\\examList.dat", "-L", "-S", "/M12"}));
    EXPECT_EQ(save(cmd::kDownloadSave), (Argv{"/L.\\examList.dat", "-L", "-S", "/Mdl"}));
}

TEST_F(DicomSaveCommandTest, LinkedPatientsCountAsOne) {
    f.host.common.setString("HOSPITAL_RULE", "SEARCH_REFPATIENT", "true");
    add(kSourceImageServer, "PA", "1.2.840.1", "20240101");
    add(kSourceImageServer, "PB", "1.2.840.2", "20240102");
    EXPECT_EQ(save(cmd::kDicomSave), (Argv{"/L.\\examList.dat", "/PPA", "/GGA", "-L", "-S", "/M12"}));
    const auto requests = linkRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].find("file=SelectPatientRefInfo.sql&where=Patient_ID+%3D+%27PA%27"),
              std::string::npos)
        << requests[0];

    // With the hospital code the links of another hospital do not count.
    f.host.common.setString("HOSPITAL_RULE", "SEARCH_REFPATIENT_WITH_HOSPITAL_CODE", "true");
    f.host.common.setString("HOSPITAL_RULE", "SEARCH_HOSPITAL_ID", "H2");
    EXPECT_EQ(save(cmd::kDicomSave), (Argv{"/L.\\examList.dat", "-L", "-S", "/M12"}));
    EXPECT_NE(linkRequests().back().find("+AND+Hospital_Code+%3D+%27H2%27"), std::string::npos);
}

TEST_F(DicomSaveCommandTest, DicomWebStudiesOnlyForTheDicomSave) {
    add(kSourceDicomWeb, "P1", "1.2.840.1", "20240101");
    add(kSourceLocalDatabase, "P1", "1.2.840.2", "20240102");
    EXPECT_EQ(save(cmd::kDicomSave), (Argv{"/L.\\examList.dat", "/PP1", "-L", "-S", "/M12"}));
    EXPECT_EQ(kytest::readFile(listFile()), "L:1.2.840.2\r\nQ:1.2.840.1\r\n");
    EXPECT_EQ(save(cmd::kDownloadSave), (Argv{"/L.\\examList.dat", "-L", "-S", "/Mdl"}));
    EXPECT_EQ(kytest::readFile(listFile()), "L:1.2.840.2\r\n");
}

TEST_F(DicomSaveCommandTest, ACommandRefusedForWantOfARightStartsNothingFromTheList) {
    // The list's keys and double click reach the view without the main window.
    add(kSourceImageServer, "PX", "1.2.840.5", "20240105");
    f.host.refused = {cmd::kDicomSave, cmd::kDownloadSave};
    for (int command : {cmd::kDicomSave, cmd::kDownloadSave}) {
        EXPECT_EQ(save(command), Argv{}) << command;
    }
    EXPECT_TRUE(f.commands.saveCalls.empty());
    EXPECT_TRUE(f.boxes.empty());
}

TEST_F(DicomSaveCommandTest, RefusalsStartNothing) {
    add(kSourceLocalDatabase, "P1", "1.2.840.1", "20240101");
    StudyInfo* peer = add(kSourceDicomPeer, "P1", "1.2.840.2", "20240102");
    for (int command : {cmd::kDicomSave, cmd::kDownloadSave}) {
        EXPECT_EQ(save(command), Argv{});
        EXPECT_EQ(f.boxes.back(), "Results of DICOM search cannot be saved");
    }
    f.host.studies.erase(f.host.studies.begin() + 1);
    delete peer;

    // A folder where the list file belongs.
    add(kSourceLocalDatabase, "P1", "1.2.840.3", "20240103");
    std::filesystem::create_directories(listFile());
    EXPECT_EQ(save(cmd::kDicomSave), Argv{});
    EXPECT_EQ(f.boxes.back(), "Failed to create a list file.\nSave cannot be executed.");
    EXPECT_TRUE(f.commands.saveCalls.empty());
}

TEST_F(DicomSaveCommandTest, ValuesThatWouldBreakTheQuotingAreRefused) {
    f.host.log = std::make_unique<LogWriter>(LOG_DEBUG, m_dir.path().c_str(), "save", 30);
    StudyInfo* study = add(kSourceImageServer, "12\" /Mdl \"", "1.2.840.5", "20240105");
    const struct {
        const char* patientId;
        const char* historyNames;
        const char* field;
    } cases[] = {
        {"12\" /Mdl \"", "", "patient ID"},
        {"P\\", "", "patient ID"},
        {"P\t1", "", "patient ID"},
        {"P1", "Hist\\", "history server names"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.patientId);
        study->setValue(StudyColumn::PatientId, c.patientId);
        f.commands.historyNames = c.historyNames;
        EXPECT_EQ(save(cmd::kDicomSave), Argv{});
        EXPECT_TRUE(f.commands.saveCalls.empty());
        EXPECT_NE(f.boxes.back().find(c.field), std::string::npos) << f.boxes.back();
        const std::string log = kytest::readFile(f.host.log->currentFile());
        EXPECT_NE(log.find("ERROR"), std::string::npos);
        EXPECT_NE(log.find(c.field), std::string::npos);
    }
    // A backslash inside a value is an ordinary character.
    study->setValue(StudyColumn::PatientId, "P\\1");
    f.commands.historyNames.clear();
    EXPECT_EQ(save(cmd::kDicomSave), (Argv{"/PP\\1", "/A1.2.840.5", "-L", "-S", "/M12"}));
}

TEST_F(DicomSaveCommandTest, APatientIdWithABlankStaysOneArgument) {
    add(kSourceLocalDatabase, "12 /M15", "1.2.840.1", "20240101");
    add(kSourceImageServer, "12 /M15", "1.2.840.2", "20240102");
    EXPECT_EQ(save(cmd::kDicomSave), (Argv{"/L.\\examList.dat", "/P12 /M15", "-L", "-S", "/M12"}));
}

TEST_F(DicomSaveCommandTest, StudyUidsAreCheckedBeforeTheLineAndTheFile) {
    f.host.log = std::make_unique<LogWriter>(LOG_DEBUG, m_dir.path().c_str(), "save", 30);
    StudyInfo* first = add(kSourceImageServer, "P1", "1.2.840.1", "20240101");
    const char* const uids[] = {"1.2.3 /Mdl", "1.2\"3 x", "1.2.3\r\nS:9.9", "", "1.2.3a"};
    for (const char* uid : uids) {
        SCOPED_TRACE(uid);
        first->setValue(StudyColumn::StudyIuid, uid);
        EXPECT_EQ(save(cmd::kDicomSave), Argv{}) << "one study";
        EXPECT_NE(f.boxes.back().find("study UID"), std::string::npos) << f.boxes.back();
    }
    // Several studies: the list file is not written either.
    add(kSourceLocalDatabase, "P1", "1.2.840.2", "20240102");
    kytest::writeFile(listFile(), "before");
    for (const char* uid : uids) {
        SCOPED_TRACE(uid);
        first->setValue(StudyColumn::StudyIuid, uid);
        EXPECT_EQ(save(cmd::kDicomSave), Argv{}) << "several studies";
        EXPECT_EQ(kytest::readFile(listFile()), "before");
    }
    EXPECT_TRUE(f.commands.saveCalls.empty());
    EXPECT_NE(kytest::readFile(f.host.log->currentFile()).find("study UID"), std::string::npos);
}

} // namespace dicom_save_command_test
