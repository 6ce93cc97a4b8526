/*
 * Checks how the scenes saved for a study are loaded from the server's profile store and how the
 * study is marked afterwards. A test writes an index.ini below the data folder of its server
 * process, calls loadStudyScenes with a requester and reads the status column and the scene list.
 * The folder is found from the patient ID and study UID after both are made into safe names, so
 * the conversion of names is tested here too. Server and requester are fixture members, so each
 * test starts with its own store and log.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/messages/Messages.h"
#include "core/streams/ZubStream.h"
#include "core/text/TextUtil.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyScene.h"
#include "server/ZubRequester.h"
#include "support/TestSupport.h"
#include "support/ZubServerProcess.h"

namespace {

using kytest::ZubServerProcess;

class StudySceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        util::loadMessageTable("en");
        requester.setServerUrl(server.url(), "");
    }
    /// Writes the scene file of patient/study folders under the stand-in's profile store.
    void writeScenes(const std::string& patient, const std::string& study, const std::string& text) {
        const std::string folder = server.dataFolder() + "profiles/Patient/" + patient + "/" + study;
        std::filesystem::create_directories(folder);
        kytest::writeFile(folder + "/index.ini", text);
    }
    static std::unique_ptr<StudyInfo> study(int kind, const std::string& patientId, const std::string& uid) {
        auto s = std::make_unique<StudyInfo>(kind);
        s->setValue(StudyColumn::PatientId, patientId);
        s->setValue(StudyColumn::StudyIuid, uid);
        return s;
    }

    ZubServerProcess server;
    ZubRequester requester{nullptr};
};

TEST_F(StudySceneTest, MarksStudiesWithScenesAndPublishedScenes) {
    // The first scene has no PUBLISH entry and the second is published, so the status is "**" and
    // the first published index is 1: sections count from 1, the list from 0.
    writeScenes(
        "12_34", "1.2.3",
        "[LIST]\r\nCOUNT=2\r\n[SCENE:1]\r\nID=s1\r\nNAME=First\r\nLASTTIME=20240101\r\nCOMMENT=a<br>b\r\n"
        "[SCENE:2]\r\nID=s2\r\nPUBLISH=true\r\n");
    // PUBLISH=yes does not count as published, so this study gets a single star.
    writeScenes("P2", "1.2.4", "[LIST]\r\nCOUNT=1\r\n[SCENE:1]\r\nID=only\r\nPUBLISH=yes\r\n");
    writeScenes("P3", "1.2.5", "[LIST]\r\nCOUNT=0\r\n");
    writeScenes("P4", "1.2.6", "[LIST]\r\nCOUNT=999999999\r\n[SCENE:1]\r\nID=x\r\n");

    // The slash becomes an underscore and the trailing blank is dropped, which leads from "12/34 "
    // to the folder 12_34.
    auto published = study(kSourceImageServer, "12/34 ", "1.2.3");
    ASSERT_TRUE(published->loadStudyScenes(&requester));
    EXPECT_EQ(published->getValue(StudyColumn::SceneStatus), "**");
    const StudySceneList& scenes = *published->getStudyScenes();
    ASSERT_EQ(scenes.size(), 2u);
    EXPECT_EQ(scenes.getPatientFolder(), "12_34");
    EXPECT_EQ(scenes[0]->name, "First");
    EXPECT_EQ(scenes[0]->comment, "a\r\nb");
    EXPECT_EQ(scenes.getFirstPublishedIndex(), 1);
    // clone() returns a plain pointer that the caller has to delete, hence the unique_ptr.
    std::unique_ptr<StudySceneList> copy(scenes.clone());
    EXPECT_EQ(copy->size(), 2u);
    EXPECT_EQ((*copy)[1]->id, "s2");

    auto plain = study(kSourceImageServer, "P2", "1.2.4");
    ASSERT_TRUE(plain->loadStudyScenes(&requester));
    EXPECT_EQ(plain->getValue(StudyColumn::SceneStatus), "*");

    // A list with COUNT=0 is a successful load that leaves the mark empty, unlike a missing file,
    // which makes the load return false.
    auto empty = study(kSourceImageServer, "P3", "1.2.5");
    ASSERT_TRUE(empty->loadStudyScenes(&requester));
    EXPECT_EQ(empty->getValue(StudyColumn::SceneStatus), "");

    // A COUNT past every limit reads at most the cap; missing sections give empty scenes.
    auto huge = study(kSourceImageServer, "P4", "1.2.6");
    ASSERT_TRUE(huge->loadStudyScenes(&requester));
    EXPECT_EQ(huge->getStudyScenes()->size(), static_cast<std::size_t>(StudySceneList::kMaxScenes));
    EXPECT_EQ((*huge->getStudyScenes())[1]->id, "");
}

// Only a study of the image server kind asks the server. A peer study succeeds with an empty list
// even without a requester, and a local one returns false; the unchanged log length proves that
// neither sent anything.
TEST_F(StudySceneTest, SourceKindsAndFailures) {
    auto missing = study(kSourceImageServer, "P9", "9.9");
    EXPECT_FALSE(missing->loadStudyScenes(&requester)); // the server answers nothing
    EXPECT_EQ(missing->getValue(StudyColumn::SceneStatus), "");

    const std::size_t before = server.requestLog().size();
    auto peer = study(kSourceDicomPeer, "P1", "1.2.3");
    EXPECT_TRUE(peer->loadStudyScenes(nullptr));
    EXPECT_TRUE(peer->getStudyScenes()->empty());
    auto local = study(kSourceLocalDatabase, "P1", "1.2.3");
    EXPECT_FALSE(local->loadStudyScenes(&requester));
    EXPECT_EQ(server.requestLog().size(), before);

    // For this kind a missing requester is an exception, not a false result, so callers must be
    // ready to catch it.
    auto server1 = study(kSourceImageServer, "P1", "1.2.3");
    try {
        server1->loadStudyScenes(nullptr);
        ADD_FAILURE();
    } catch (const ZubReadException& e) {
        EXPECT_STREQ(e.what(), "not connected server");
    }

    // Folder names that would climb out of the store are made safe before they are sent.
    auto climbing = study(kSourceImageServer, "..\\..", "x/y");
    EXPECT_FALSE(climbing->loadStudyScenes(&requester));
    const auto log = server.requestLog();
    // %5C is an encoded backslash, here the separator between the folders. The backslash within
    // "..\.." and the slash within "x/y" have become underscores, so each value stays a single
    // folder name.
    EXPECT_NE(log.back().find("TYPE=Patient%5C.._..%5Cx_y"), std::string::npos) << log.back();
}

// Each reserved or control character is replaced by one substitute. Trailing blanks are removed,
// while blanks inside the name and non-ASCII characters stay. A name of blanks alone becomes
// empty, so a caller can still get an empty folder name.
TEST(SafeFileName, ReplacesReservedAndControlCharacters) {
    EXPECT_EQ(util::toSafeFileName("12/34  ", '_'), "12_34");
    EXPECT_EQ(util::toSafeFileName("a\\b:c,d;e*f?g\"h<i>j|k\x01l", '_'), "a_b_c_d_e_f_g_h_i_j_k_l");
    EXPECT_EQ(util::toSafeFileName("山田 太郎", '_'), "山田 太郎");
    EXPECT_EQ(util::toSafeFileName("   ", '_'), "");
}

} // namespace
