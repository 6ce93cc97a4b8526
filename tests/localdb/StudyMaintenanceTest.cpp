// Deleting local studies on real databases: the backup of the DICOM files, the rows that go and
// the checks that keep outside UIDs from naming folders beyond the store.

#include "LocalInstallation.h"

#include "dicom/UIDCreator.h"
#include "localdb/StorePaths.h"
#include "records/study/ImageInfo.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StudyInfo.h"
#include "support/DcmDump.h"
#include "support/DicomFixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>

using kytest::Backend;
using kytest::LocalInstallation;

namespace {

// Deletes and copies studies in a real installation and then checks the tables, the study folder,
// the backup folder and the log. The first fixture plants one study with rows in four tables and a
// folder of mixed files, and its tests call deleteStudyFiles. The second builds three real DICOM
// files with matching image records and calls copySeries. Both put the files where the create date
// leads, so the date in the rows, the date passed to the calls and the folder path have to agree.
class StudyDeleteTest : public testing::TestWithParam<Backend> {
protected:
    StudyDeleteTest() : at(GetParam()) {
        addStudy("1.2.3");
        // This table also refers to the study, but a delete leaves its row alone: its count stays
        // 1 in the successful cases.
        at.exec("INSERT INTO VeltoJudge (Target_UID,Visit) VALUES ('1.2.3',1)");
        // The create date 20240305 becomes the levels 2024.03 and 05 above the study's own folder.
        folder = at.db->getStoreRoot() + "2024.03/05/1.2.3/";
        std::filesystem::create_directories(folder + "sub");
        // Only the two .dcm files directly in the folder belong in a backup. The thumbnail, the
        // annotation and the .dcm in sub are there to show what is left out.
        for (const char* name : {"1.2.3.1.dcm", "1.2.3.1.bmp", "1.2.3.1.at5", "1.2.3.2.dcm", "sub/x.dcm"}) {
            kytest::writeFile(folder + name, name);
        }
    }

    void addStudy(const std::string& uid) {
        at.exec("INSERT INTO LocalStudy (Study_Instance_UID,Create_Date) VALUES (?,'20240305')", {uid});
        at.exec("INSERT INTO LocalImage (Study_Instance_UID,SOP_Instance_UID) VALUES (?,?)",
                {uid, uid + ".1"});
        at.exec("INSERT INTO LocalAttach (Study_Instance_UID,Attach_Name) VALUES (?,'a.pdf')", {uid});
    }

    // The counts come in the order of the table list below, and the expected vectors rely on that
    // order.
    std::vector<std::string> rowCounts() const {
        std::vector<std::string> counts;
        for (const char* table : {"LocalStudy", "LocalImage", "LocalAttach", "VeltoJudge"}) {
            counts.push_back(at.shellRows(std::string("SELECT count(*) FROM ") + table).front());
        }
        return counts;
    }

    LocalInstallation at;
    std::string folder;
};

} // namespace

TEST_P(StudyDeleteTest, KeepsTheDicomFilesInTheNextFreeBackupFolder) {
    at.db->setKeepDeletedFiles(true);
    const std::string backup = at.db->getBackupRoot();
    // With 1.2.3 and 1.2.3_1 taken, the next free name is 1.2.3_2. The existing folders must not
    // be mixed with the new backup.
    std::filesystem::create_directories(backup + "1.2.3");
    std::filesystem::create_directories(backup + "1.2.3_1");
    ASSERT_TRUE(at.db->deleteStudyFiles("1.2.3", "20240305")) << at.logText();

    EXPECT_EQ(kytest::namesIn(backup + "1.2.3_2"), (std::vector<std::string>{"1.2.3.1.dcm", "1.2.3.2.dcm"}));
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_EQ(rowCounts(), (std::vector<std::string>{"0", "0", "0", "1"}));
}

TEST_P(StudyDeleteTest, MissingFolderStillDeletesTheRows) {
    // With no folder there is nothing to back up, which must not count as a failed backup, or the
    // rows could never be deleted.
    std::filesystem::remove_all(folder);
    at.db->setKeepDeletedFiles(true);
    EXPECT_TRUE(at.db->deleteStudyFiles("1.2.3", "20240305")) << at.logText();
    EXPECT_EQ(rowCounts(), (std::vector<std::string>{"0", "0", "0", "1"}));
}

TEST_P(StudyDeleteTest, FailedBackupDeletesNothing) {
    at.db->setKeepDeletedFiles(true);
    // A plain file at this path makes it impossible to create the study's backup folder below it.
    kytest::writeFile(at.store.file("backup"), "a file where the backup folder belongs");
    EXPECT_FALSE(at.db->deleteStudyFiles("1.2.3", "20240305"));
    EXPECT_NE(at.logText().find("CopyFile ERROR."), std::string::npos);
    // The rows and the files are all still there: a backup that fails has to stop the delete
    // before anything is lost.
    EXPECT_EQ(rowCounts(), (std::vector<std::string>{"1", "1", "1", "1"}));
    EXPECT_TRUE(std::filesystem::exists(folder + "1.2.3.1.dcm"));
}

TEST_P(StudyDeleteTest, RefusesUidsAndFoldersOutsideTheStore) {
    kytest::TempDir outside;
    std::filesystem::create_directories(outside.file("1.2.4"));
    kytest::writeFile(outside.file("1.2.4/keep.dcm"), "k");
    // The date 20240401 leads through 2024.04, so the well-formed UID 1.2.4 still resolves to a
    // place outside the store.
    std::filesystem::create_symlink(outside.path(), at.db->getStoreRoot() + "2024.04");
    addStudy("1.2.4");
    // The first three are refused for the UID itself: climbing upwards, empty, and a component
    // with a leading zero. The last is refused for where its folder resolves to.
    for (const auto& [uid, date] : std::vector<std::pair<std::string, std::string>>{
             {"../../x", "20240305"}, {"", "20240305"}, {"1.2.04", "20240305"}, {"1.2.4", "20240401"}}) {
        EXPECT_FALSE(at.db->deleteStudyFiles(uid, date)) << uid;
    }
    EXPECT_TRUE(std::filesystem::exists(outside.file("1.2.4/keep.dcm")));
    // Two studies now, each with its three rows, and the one VeltoJudge row.
    EXPECT_EQ(rowCounts(), (std::vector<std::string>{"2", "2", "2", "1"}));
    EXPECT_NE(at.logText().find("path outside its folder."), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Backends, StudyDeleteTest, testing::ValuesIn(kytest::bothBackends()),
                         kytest::backendParamName);

namespace {

// A study of three images in the store, one without a thumbnail, and its series record with a
// further frame record of the first image.
class CopySeriesTest : public testing::TestWithParam<Backend> {
protected:
    // The members are built before this body runs, so KY_HOME already points to the temporary
    // folder when the UID creator is initialised. Only the study gets a row here; LocalImage stays
    // empty until a copy is made.
    CopySeriesTest() : at(GetParam()), study(kSourceLocalDatabase), series(&study, false) {
        theUIDCreator().init("20000", "000", UIDCreator::kProductCode);
        study.setValue(StudyColumn::StudyIuid, "1.2.3");
        study.setValue(StudyColumn::CreateDate, "20240305");
        at.exec("INSERT INTO LocalStudy (Study_Instance_UID,Create_Date) VALUES ('1.2.3','20240305')");
        folder = at.db->getStoreRoot() + "2024.03/05/1.2.3/";
        std::filesystem::create_directories(folder);
        for (int n = 1; n <= 3; ++n) {
            const std::string sop = "1.2.3.1." + std::to_string(n);
            // Series number 1, the protocol "old" and the UIDs are the values that a copy has to
            // replace, except for the study UID, which stays.
            const std::string dump =
                "(0002,0003) UI [" + sop +
                "]\n(0002,0010) UI =LittleEndianExplicit\n(0008,0016) UI =CTImageStorage\n"
                "(0008,0018) UI [" +
                sop +
                "]\n(0018,1030) LO [old]\n(0020,000d) UI [1.2.3]\n(0020,000e) UI [1.2.3.1]\n"
                "(0020,0011) IS [1]\n(0020,0013) IS [" +
                std::to_string(n) + "]\n";
            // The files are built in a folder of their own and then copied, so the study folder
            // holds nothing but what the tests count.
            EXPECT_TRUE(dicomfix::makeFromDump(dumps, dump, sop + ".dcm"));
            std::filesystem::copy_file(dumps.file(sop + ".dcm"), folder + sop + ".dcm");
            if (n != 2) {
                kytest::writeFile(folder + sop + ".bmp", "thumb " + sop);
            }
            addRecord(sop, "");
        }
        kytest::writeFile(folder + "1.2.3.1.1.at5", "[ANT]");
        addRecord("1.2.3.1.1", "1"); // the second frame of the first image
    }

    // An empty frame leaves the frame number unset, as for the first record of each image.
    void addRecord(const std::string& sop, const std::string& frame) {
        auto* image = new ImageInfo(&study, false, 0);
        image->setAttribute(ImageAttribute::SopInstanceUid, sop);
        image->setAttribute(ImageAttribute::SeriesInstanceUid, "1.2.3.1");
        image->setAttribute(ImageAttribute::SeriesNumber, "1");
        if (!frame.empty()) {
            image->setAttribute(ImageAttribute::FrameNumber, frame);
        }
        series.addImage(image);
    }

    LocalInstallation at;
    kytest::TempDir home;
    kytest::ScopedEnv homeEnv{"KY_HOME", home.path()};
    kytest::TempDir dumps;
    StudyInfo study;
    SeriesInfo series;
    std::string folder;
};

} // namespace

TEST_P(CopySeriesTest, CopiesEachImageOnceUnderNewUids) {
    ASSERT_TRUE(at.db->copySeries(&study, &series, "5", "new protocol")) << at.logText();

    const auto rows = at.shellRows("SELECT SOP_Instance_UID,Series_Instance_UID,Series_Number,Protocol_Name,"
                                   "Study_Instance_UID FROM LocalImage ORDER BY SOP_Instance_UID");
    // The series has four records but only three different SOP Instance UIDs. The extra frame
    // record must not produce a second copy, and the source images have no rows here, so these
    // three all belong to the copies.
    ASSERT_EQ(rows.size(), 3u);
    std::vector<std::string> first;
    util::split(first, rows[0], "|");
    // The new series UID is made during the copy and cannot be known beforehand. It is taken from
    // the first row, and the other rows must then share it.
    const std::string seriesUid = first[1];
    EXPECT_TRUE(storepaths::isValidUid(seriesUid)) << seriesUid;
    EXPECT_NE(seriesUid, "1.2.3.1");
    size_t dcm = 0;
    size_t bmp = 0;
    for (const auto& name : kytest::namesIn(folder)) {
        dcm += name.ends_with(".dcm");
        bmp += name.ends_with(".bmp");
    }
    // Three originals and three copies. Of the thumbnails there are two originals and two copies,
    // as the second image has none, which does not make the copy fail.
    EXPECT_EQ(dcm, 6u);
    EXPECT_EQ(bmp, 4u);
    for (const auto& row : rows) {
        std::vector<std::string> fields;
        util::split(fields, row, "|");
        ASSERT_EQ(fields.size(), 5u);
        const std::string& sop = fields[0];
        EXPECT_EQ(fields[1] + "|" + fields[2] + "|" + fields[3] + "|" + fields[4],
                  seriesUid + "|5|new protocol|1.2.3");
        // The copy carries the new identity inside, as DCMTK reads it.
        const auto dump = dcmdump::parse(dcmdump::run(folder + sop + ".dcm", {}));
        std::map<std::string, std::string> values;
        for (const auto& line : dump) {
            char tag[16];
            std::snprintf(tag, sizeof tag, "%04x,%04x", line.group, line.element);
            values[tag] = line.value;
        }
        EXPECT_EQ(values["0008,0018"], "[" + sop + "]");
        EXPECT_EQ(values["0020,000e"], "[" + seriesUid + "]");
        EXPECT_EQ(values["0020,0011"], "[5 ]"); // IS padded to an even length
        EXPECT_EQ(values["0018,1030"], "[new protocol]");
        // The SOP Instance UID also stands in the file meta header, and it has to match the one in
        // the data set.
        const auto meta = kytest::run({"dcmdump", folder + sop + ".dcm"});
        EXPECT_NE(meta.out.find("(0002,0003) UI [" + sop + "]"), std::string::npos) << meta.out;
    }
    // The annotation file of the first image went along once.
    size_t at5 = 0;
    for (const auto& name : kytest::namesIn(folder)) {
        at5 += name.ends_with(".at5");
    }
    // The original and one copy, although two records name the first image.
    EXPECT_EQ(at5, 2u);
}

TEST_P(CopySeriesTest, MissingFileAnswersFalse) {
    std::filesystem::remove(folder + "1.2.3.1.2.dcm");
    EXPECT_FALSE(at.db->copySeries(&study, &series, "5", "p"));
    EXPECT_NE(at.logText().find("CopyFile ERROR."), std::string::npos);
    // The first image was copied before the missing second file stopped the run, and its row
    // stays: a failed copySeries is not taken back, and the third image is not tried.
    EXPECT_EQ(at.shellRows("SELECT count(*) FROM LocalImage"), (std::vector<std::string>{"1"}));
}

INSTANTIATE_TEST_SUITE_P(Backends, CopySeriesTest, testing::ValuesIn(kytest::bothBackends()),
                         kytest::backendParamName);
