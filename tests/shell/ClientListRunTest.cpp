// The running client's study list as other programs reach it: kyclient offscreen with a local
// SQLite database through ODBC and ky-standin as its viewer. A search by UID fills the list and
// hands the study over, and the viewer's steps answer from the rows the search left.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "localdb/TestDatabase.h"
#include "platform/ipc/Messaging.h"
#include "platform/ipc/WindowMessages.h"
#include "support/PeerSkip.h"
#include "support/TestSupport.h"

namespace client_list_run_test {

using platform::ipc::WM_USER;

constexpr const char* kClientClass = "L_KYCLIENT_LWND";
constexpr const char* kViewerClass = "L_KYIMAGE_LWND";
constexpr std::uint32_t kNextStudy = WM_USER + 10;
constexpr std::uint32_t kPrevStudy = WM_USER + 11;
constexpr std::uint64_t kSearchUid = 1029;

/// The 1029 record: the study UID in the first of its fixed slots, nothing for the viewer.
std::string studyRecord(const std::string& studyUid) {
    std::string record(324, '\0');
    std::memcpy(record.data(), studyUid.data(), studyUid.size());
    return record + '\0';
}

std::int64_t send(std::uint32_t message) {
    return platform::ipc::sendMessage(platform::ipc::findWindow(kClientClass), message, 0, 0).result;
}

TEST(ClientListRun, SearchByUidFillsTheListAndTheViewerStepsThroughIt) {
    if (!kytest::haveProgram("sqlite3"))
        KY_SKIP_WITHOUT_PEER("the sqlite3 shell is needed");
    kytest::TempDir dir;
    kytest::ProgramReaper reaper{dir};
    kytest::ScopedEnv home("KY_HOME", dir.path());
    kytest::ScopedEnv data("XDG_DATA_HOME", dir.path());
    kytest::ScopedEnv qt("QT_QPA_PLATFORM", "offscreen");
    kytest::RuntimeDir runtime;
    kytest::TestDatabase database(kytest::Backend::SQLite);
    database.applySchema();
    database.runScriptFile(kytest::TestDatabase::sourceFile("tests/localdb/fixtures/localdb-seed.sql"));

    // The connection probe the local database runs first, installed as the run command does.
    std::filesystem::create_directories(dir.path() + "/sql");
    std::filesystem::copy_file(kytest::TestDatabase::sourceFile("data/sql/ConnectCheck.sql"),
                               dir.path() + "/sql/ConnectCheck.sql");
    const std::string viewerLog = dir.path() + "/viewer.log";
    std::filesystem::copy_file(kytest::toolPath("ky-standin"), dir.path() + "/KyImageLight.exe");
    kytest::writeFile(
        dir.path() + "/KyImageLight.exe.standin.json",
        R"({"log": ")" + viewerLog + R"(", "class": ")" + kViewerClass +
            R"(", "mutexes": ["L_KYIMAGE_LMT"], "laterMutexes": [{"name": "L_KYIMAGE_Ready_LMT", "afterMs": 50}],
                              "replies": [{"message": 1032, "reply": 100, "exit": true}, {"dwData": 1038, "reply": 100}]})");
    kytest::writeFile(dir.path() + "/KyLocal.ini",
                      "[DEBUG]\nMESSAGEBOX_LOG=" + dir.path() + "/boxes.txt\nSCREENSHOT_DIR=" + dir.path() +
                          "/shots\n[LOCALDB]\nCONNECT_STRING=" + database.connectString() + "\n");
    kytest::ChildProcess client({std::string(KY_BINARY_DIR) + "/src/app/kyclient"},
                                dir.path() + "/client.out");
    ASSERT_TRUE(kytest::waitUntil([] { return platform::ipc::findWindow(kClientClass) != 0; },
                                  std::chrono::seconds(30)));
    ASSERT_TRUE(kytest::waitUntil(
        [&] { return kytest::readFile(viewerLog).find("\"ready\"") != std::string::npos; }));

    EXPECT_EQ(send(kNextStudy), 200) << "an empty list has no selected study";
    const std::string record = studyRecord("1.2.392.2");
    const auto found = platform::ipc::sendCopyData(platform::ipc::findWindow(kClientClass), kSearchUid,
                                                   record.data(), static_cast<std::uint32_t>(record.size()));
    EXPECT_EQ(found.result, 100) << kytest::readFile(dir.path() + "/boxes.txt");
    const std::string log = kytest::readFile(viewerLog);
    const auto shown = log.find("\"dwData\":1038");
    ASSERT_NE(shown, std::string::npos) << log;
    EXPECT_NE(log.find("1.2.392.2", shown), std::string::npos) << log;

    // The list holds the one study found, selected: it is the first and the last row.
    EXPECT_EQ(send(kNextStudy), 202);
    EXPECT_EQ(send(kPrevStudy), 201);

    std::int64_t reply = 0;
    kytest::waitUntil([&] { return (reply = send(WM_USER + 8)) == 100; }, std::chrono::seconds(30));
    EXPECT_EQ(reply, 100);
    EXPECT_EQ(client.wait(std::chrono::seconds(30)), 0) << kytest::readFile(dir.path() + "/client.out");
    EXPECT_TRUE(std::filesystem::exists(dir.path() + "/shots/close.png"));
}

} // namespace client_list_run_test
