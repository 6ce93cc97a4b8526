// Registration of DICOM objects into the local store and tables, on SQLite and PostgreSQL:
// files checked with cmp-like byte comparison and DCMTK, rows with sqlite3 and psql, previews
// against pdftoppm and ffmpeg.

#include "RegisterFixtures.h"
#include "TestDatabase.h"

#include "core/files/LogWriter.h"
#include "core/messages/Messages.h"
#include "core/text/TextUtil.h"
#include "dicom/SFDicomFile.h"
#include "localdb/DBManager.h"
#include "localdb/LocalDB.h"
#include "records/study/ImageInfo.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"

#include <gtest/gtest.h>

#include <regex>

#include <sys/stat.h>

#include <filesystem>

using kytest::Backend;
namespace fs = std::filesystem;

namespace {

// 15 January 2024 at the given local time.
std::time_t localTime(int day, int hour, int minute) {
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 give January 2024. The day is the
    // caller's: localTime(16, 0, 1) is one minute past midnight on the 16th.
    std::tm t{};
    t.tm_year = 124;
    t.tm_mon = 0;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    // -1 lets mktime decide about daylight saving. The zero from the initializer would mean
    // standard time, and in a zone that has summer time in January 23:59 on the 15th would come
    // out as 00:59 on the 16th, in another day folder.
    t.tm_isdst = -1;
    return std::mktime(&t);
}

// The search resumes one character after the last hit, so overlapping hits count too: "aa" is
// found twice in "aaa".
int countOf(const std::string& text, const std::string& part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// Lists regular files as sorted paths relative to root. Directories are left out, so a test that
// cares about an empty folder left behind must ask fs::exists for it. A root that does not exist
// gives an empty list, which lets "nothing written" be checked before the store was ever created.
std::vector<std::string> filesUnder(const std::string& root) {
    std::vector<std::string> files;
    if (!fs::exists(root)) {
        return files;
    }
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            // Cutting by length needs a root with its trailing slash: for a root ending in
            // "store/" the rest is "2024.01/15/1.2.3/1.2.3.1.1.dcm"; without the slash it would
            // begin with one.
            files.push_back(entry.path().string().substr(root.size()));
        }
    }
    // The iterator gives entries in no specified order, and the tests compare whole vectors.
    std::sort(files.begin(), files.end());
    return files;
}

// Permission bits without the file type. The struct starts zeroed, so a path that cannot be
// examined yields 0, which matches neither 0600 nor 0700.
unsigned modeOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 0777;
}

// Width and height of a .bmp, read with Python's struct.
std::pair<int, int> bmpSize(const std::string& path) {
    // The BMP header holds width and height as little endian 32-bit integers at offsets 18 and 22.
    // A negative height marks rows stored from the top, hence abs. The path is spliced into a
    // Python literal, so it must not contain a quote.
    const auto r =
        kytest::runPython("import struct,sys\nb=open(sys.argv[1] if len(sys.argv)>1 else '" + path +
                          "','rb').read()\nw,h=struct.unpack('<ii',b[18:26])\nprint(w,abs(h))");
    // These stay 0 when the script prints nothing, so a missing or short bitmap fails the size
    // comparison as 0 × 0.
    int w = 0;
    int h = 0;
    std::sscanf(r.out.c_str(), "%d %d", &w, &h);
    return {w, h};
}

// Gives each test its own database, store, log and program folder, with a LocalDB on top whose
// clock is fixed. Tests make a source object, register it, and then look at the result from
// outside: the files under root, the rows through query and the messages through logText.
class RegisterDicomTest : public testing::TestWithParam<Backend> {
protected:
    // The schema must exist before the manager opens its connection. KY_HOME points at
    // programFolder, which is where a test puts KyCommon.ini when it needs settings.
    RegisterDicomTest() : database(GetParam()), home("KY_HOME", programFolder.path()) {
        util::loadMessageTable("en");
        database.applySchema();
        log = std::make_unique<LogWriter>(LOG_DEBUG, logFolder.path().c_str(), "localdb", 30);
        auto manager = std::make_unique<DBManager>(nullptr, log.get(), "DB", database.connectString());
        manager->open();
        db = std::make_unique<LocalDB>(std::move(manager), log.get());
        // The store folder itself is not made here. Registration has to create it, and a test can
        // put a plain file in its place to make that fail.
        root = store.path() + "store/";
        db->setStoreRoot(root);
        // Size 0 turns previews off, so the file lists hold just the stored objects and extracted
        // documents; the preview tests set 128.
        db->setThumbnailSize(0);
        // With the clock held at 15 January 2024 new studies land in 2024.01/15, which the
        // expected paths spell out.
        db->setClock([] { return localTime(15, 10, 0); });
    }

    /// The log with its continuation lines joined back by "\n" (the file has CR LF and an indent).
    std::string logText() const {
        // Joining the lines lets a test search for a message and the path on its next line as one
        // string, for example "MakeDir ERROR.\n" followed by the folder.
        return std::regex_replace(kytest::readFile(log->currentFile()), std::regex("\r\n +"), "\n");
    }
    // Rows are read by the database's command line client and not through db, so the tests see
    // what was really committed. Columns are separated by "|" and each row ends with a line feed.
    std::string query(const std::string& sql) const { return database.shellQuery(sql); }

    /// Makes the slice and registers it from its file.
    bool registerCt(const regfix::CtSlice& slice, int mode = 2, const std::string& ae = "") {
        // The source is named after the SOP Instance UID, so registering the same UID again
        // overwrites the earlier source file but leaves the stored copy alone.
        const std::string name = slice.sopUid + ".src";
        // EXPECT is used because ASSERT returns without a value and does not compile in a function
        // that returns bool.
        EXPECT_TRUE(regfix::makeCt(sources, name, slice));
        auto file = regfix::open(sources.file(name));
        EXPECT_TRUE(file);
        // A file that could not be opened gives false instead of a null dereference. The default
        // mode 2 copies the source and leaves it in place.
        return file && db->registerDicom(file.get(), mode, ae, sources.file(name), "");
    }

    // The series UID keeps its default, so slices of one study fall into one series.
    static regfix::CtSlice slice(const std::string& study, const std::string& sop) {
        regfix::CtSlice s;
        s.studyUid = study;
        s.sopUid = sop;
        return s;
    }

    // Members are built in this order and destroyed in reverse. home needs the path of
    // programFolder, and log needs logFolder; db goes first because it was handed a raw pointer to
    // log.
    kytest::TestDatabase database;
    kytest::TempDir programFolder;
    kytest::ScopedEnv home;
    kytest::TempDir logFolder;
    kytest::TempDir store;
    kytest::TempDir sources;
    // Ends with a slash; the path concatenations and filesUnder rely on it.
    std::string root;
    std::unique_ptr<LogWriter> log;
    std::unique_ptr<LocalDB> db;
};

TEST_P(RegisterDicomTest, ThreeFilesOfANewStudyShareOneFolderAndOneStudyRow) {
    // The first file at 23:59, the next ones after midnight: the study keeps its first day.
    db->setClock([] { return localTime(15, 23, 59); });
    ASSERT_TRUE(registerCt(slice("1.2.3", "1.2.3.1.1"))) << logText();
    db->setClock([] { return localTime(16, 0, 1); });
    ASSERT_TRUE(registerCt(slice("1.2.3", "1.2.3.1.2"))) << logText();
    ASSERT_TRUE(registerCt(slice("1.2.3", "1.2.3.1.3"))) << logText();

    const std::string folder = "2024.01/15/1.2.3/";
    EXPECT_EQ(filesUnder(root), (std::vector<std::string>{folder + "1.2.3.1.1.dcm", folder + "1.2.3.1.2.dcm",
                                                          folder + "1.2.3.1.3.dcm"}));
    for (const char* sop : {"1.2.3.1.1", "1.2.3.1.2", "1.2.3.1.3"}) {
        const std::string stored = root + folder + sop + ".dcm";
        // Mode 2 must copy the source byte for byte, not write the parsed data set again.
        EXPECT_EQ(kytest::readFile(stored), kytest::readFile(sources.file(std::string(sop) + ".src")));
        // Patient data is readable by its owner alone: 0600 for files and 0700 for the folder.
        EXPECT_EQ(modeOf(stored), 0600u);
    }
    EXPECT_EQ(modeOf(root + folder), 0700u);
    // Create_Date is still the 15th although two files came on the 16th, and Image_Count follows
    // the number of image rows.
    EXPECT_EQ(query("SELECT Study_Instance_UID,Patient_ID,Accession_Number,Create_Date,Image_Count FROM "
                    "LocalStudy"),
              "1.2.3|PID1|A123|20240115|3\n");
    // The spacing value 0.5\0.25 must be split into its row and column parts in that order.
    EXPECT_EQ(
        query("SELECT SOP_Instance_UID,Study_Description,Pixel_Spacing_Row,Pixel_Spacing_Col,Window_Level,"
              "Window_Width FROM LocalImage ORDER BY SOP_Instance_UID"),
        "1.2.3.1.1|Head_plain|0.5|0.25|2048|4096\n"
        "1.2.3.1.2|Head_plain|0.5|0.25|2048|4096\n"
        "1.2.3.1.3|Head_plain|0.5|0.25|2048|4096\n");
    const std::string text = logText();
    // The statement counts show the path taken: the first file inserts the study row, and the
    // second and third find it and just refresh Entry_Date, hence 1, 3 and 2.
    EXPECT_EQ(countOf(text, "INSERT INTO LocalStudy("), 1);
    EXPECT_EQ(countOf(text, "INSERT INTO LocalImage("), 3);
    EXPECT_EQ(countOf(text, "UPDATE LocalStudy SET Entry_Date=CURRENT_TIMESTAMP WHERE"), 2);

    // The local search finds what was registered, each image at its file.
    StudyInfoList list(true);
    ASSERT_TRUE(db->searchStudyByUID(&list, "1.2.3"));
    ASSERT_EQ(list.size(), 1u);
    // The study search fills the list with studies alone; this second call adds the series and
    // images below the study found.
    ASSERT_TRUE(db->searchSeriesImage(list[0], false, "", ""));
    ASSERT_EQ(list[0]->getChildCount(), 1u);
    const auto& images = static_cast<SeriesInfo*>(list[0]->getChild(0))->getImageList();
    ASSERT_EQ(images.size(), 3u);
    for (const ImageInfo* image : images) {
        EXPECT_TRUE(fs::exists(image->getDicomPath())) << image->getDicomPath();
    }

    // Again: the same rows, the files replaced, true.
    db->setClock([] { return localTime(20, 12, 0); });
    // With its stored file gone, the object can reach the count of three again only if
    // registration writes the file anew.
    fs::remove(root + folder + "1.2.3.1.2.dcm");
    ASSERT_TRUE(registerCt(slice("1.2.3", "1.2.3.1.2"))) << logText();
    // The repeat above ran with what earlier calls left in memory and the next one runs after a
    // reset. Both must find the existing study, or the clock, now on the 20th, would open a second
    // day folder.
    db->resetRegistrationCache();
    ASSERT_TRUE(registerCt(slice("1.2.3", "1.2.3.1.1"))) << logText();
    EXPECT_EQ(filesUnder(root).size(), 3u);
    EXPECT_EQ(query("SELECT count(*) FROM LocalImage"), "3\n");
    EXPECT_EQ(query("SELECT Image_Count,Create_Date FROM LocalStudy"), "3|20240115\n");
}

TEST_P(RegisterDicomTest, AnInstanceStoredUnderAnotherStudyIsRefusedWithoutATrace) {
    ASSERT_TRUE(registerCt(slice("1.2.3", "1.2.3.1.1"))) << logText();
    const auto files = filesUnder(root);
    // The same SOP Instance UID under study 1.2.9 contradicts the row stored for 1.2.3, so the
    // call must fail before it makes a folder or a row.
    EXPECT_FALSE(registerCt(slice("1.2.9", "1.2.3.1.1")));
    EXPECT_NE(logText().find("SOP Instance UID 1.2.3.1.1 is already registered under the study 1.2.3"),
              std::string::npos)
        << logText();
    EXPECT_EQ(filesUnder(root), files);
    // filesUnder does not show empty folders, so the refused study's folder is checked by itself.
    EXPECT_FALSE(fs::exists(root + "2024.01/15/1.2.9"));
    EXPECT_EQ(query("SELECT Study_Instance_UID FROM LocalStudy"), "1.2.3\n");
    EXPECT_EQ(query("SELECT Study_Instance_UID,SOP_Instance_UID FROM LocalImage"), "1.2.3|1.2.3.1.1\n");
    // Under its own study it is registered again as before.
    EXPECT_TRUE(registerCt(slice("1.2.3", "1.2.3.1.1"))) << logText();
}

TEST_P(RegisterDicomTest, DateFoldersOffAndAeTitles) {
    // Without date folders the path starts at the study UID and Create_Date stays empty, which
    // prints as nothing after the last separator.
    db->setDateFolders(false);
    ASSERT_TRUE(registerCt(slice("1.2.4", "1.2.4.1"), 2, "MODALITY_AE_TOO_LONG"));
    EXPECT_EQ(filesUnder(root), std::vector<std::string>{"1.2.4/1.2.4.1.dcm"});
    // The title is cut to 16 characters: the 20 of MODALITY_AE_TOO_LONG become MODALITY_AE_TOO_.
    EXPECT_EQ(query("SELECT AE_Title,Create_Date FROM LocalStudy"), "MODALITY_AE_TOO_|\n");
    // An import without a title keeps the stored one; a title replaces it.
    ASSERT_TRUE(registerCt(slice("1.2.4", "1.2.4.2"), 2, ""));
    EXPECT_EQ(query("SELECT AE_Title FROM LocalStudy"), "MODALITY_AE_TOO_\n");
    // The apostrophe checks that the title is quoted properly in the SQL text.
    ASSERT_TRUE(registerCt(slice("1.2.4", "1.2.4.3"), 2, "O'AE_1"));
    EXPECT_EQ(query("SELECT AE_Title FROM LocalStudy"), "O'AE_1\n");
}

TEST_P(RegisterDicomTest, ModesPlaceTheObjectAndTheirSources) {
    // Mode 0 writes the data set in memory, with the changes made to it.
    regfix::CtSlice s = slice("1.2.5", "1.2.5.1");
    ASSERT_TRUE(regfix::makeCt(sources, "m0", s));
    auto file = regfix::open(sources.file("m0"));
    // This changes the object in memory alone; the source file still says Head_plain. Finding
    // Changed in the stored file therefore proves that mode 0 did not copy the source.
    file->setString(0x0008, 0x1030, "LO", "Changed");
    ASSERT_TRUE(db->registerDicom(file.get(), 0, "", sources.file("m0"), "")) << logText();
    const std::string stored = root + "2024.01/15/1.2.5/1.2.5.1.dcm";
    EXPECT_NE(kytest::run({"dcmdump", "+P", "0008,1030", stored}).out.find("[Changed]"), std::string::npos);
    EXPECT_TRUE(fs::exists(sources.file("m0")));

    // Mode 3 with a source fails without a line; with none it writes the data set.
    const std::string before = logText();
    s.sopUid = "1.2.5.2";
    ASSERT_TRUE(regfix::makeCt(sources, "m3", s));
    file = regfix::open(sources.file("m3"));
    EXPECT_FALSE(db->registerDicom(file.get(), 3, "", sources.file("m3"), ""));
    // The refusal is silent, so the number of ERROR lines must be the same as before the call.
    EXPECT_EQ(countOf(logText(), "ERROR"), countOf(before, "ERROR"));
    EXPECT_FALSE(fs::exists(root + "2024.01/15/1.2.5/1.2.5.2.dcm"));
    // The same object is accepted once no source path is given, so the refusal depended on the
    // path and not on the data set.
    EXPECT_TRUE(db->registerDicom(file.get(), 3, "", "", ""));
    EXPECT_TRUE(fs::exists(root + "2024.01/15/1.2.5/1.2.5.2.dcm"));

    // Mode 1 deletes its source after the image row, also when that row fails...
    s.sopUid = "1.2.5.3";
    ASSERT_TRUE(regfix::makeCt(sources, "m1", s));
    file = regfix::open(sources.file("m1"));
    // Without this table the image row fails, while the study row and the file copy before it can
    // still succeed.
    query("DROP TABLE LocalImage");
    EXPECT_FALSE(db->registerDicom(file.get(), 1, "", sources.file("m1"), ""));
    EXPECT_FALSE(fs::exists(sources.file("m1")));
    // The source is already gone at this point, so the stored file is the one remaining copy and
    // must survive the failed row.
    EXPECT_TRUE(fs::exists(root + "2024.01/15/1.2.5/1.2.5.3.dcm"));

    // ...but never when the copy failed.
    s.sopUid = "1.2.5.4";
    ASSERT_TRUE(regfix::makeCt(sources, "m1b", s));
    file = regfix::open(sources.file("m1b"));
    // A directory with the target's name makes the copy fail. LocalImage is still missing, so the
    // false result alone would prove little; the surviving source and the CopyFile line tell the
    // two failures apart.
    fs::create_directory(root + "2024.01/15/1.2.5/1.2.5.4.dcm");
    EXPECT_FALSE(db->registerDicom(file.get(), 1, "", sources.file("m1b"), ""));
    EXPECT_TRUE(fs::exists(sources.file("m1b")));
    EXPECT_NE(logText().find("CopyFile ERROR.\n" + sources.file("m1b") + " >> "), std::string::npos);
}

TEST_P(RegisterDicomTest, HostileOrIncompleteKeysWriteNothing) {
    // One attribute to overwrite in an otherwise valid object, with the text expected in the log.
    struct Case {
        const char* what;
        std::uint16_t group;
        std::uint16_t element;
        const char* value;
        const char* logged; // null: the UID check's line
    };
    // Study and SOP UIDs become folder and file names, so path separators, ".." and empty
    // components must be refused, as must a UID over the limit of 64 characters. A patient ID of
    // blanks counts as empty.
    const Case cases[] = {
        {"blank patient ID", 0x0010, 0x0020, "    ", "The patient ID is empty"},
        {"empty study UID", 0x0020, 0x000D, "", "Study Instance UID is empty"},
        {"empty SOP UID", 0x0008, 0x0018, "", "SOP Instance UID is empty"},
        {"empty class UID", 0x0008, 0x0016, "", "SOP Class UID is empty"},
        {"study UID ..", 0x0020, 0x000D, "..", "Invalid UID (0020,000D)"},
        {"study UID 1..2", 0x0020, 0x000D, "1..2", "Invalid UID (0020,000D)"},
        {"study UID 1.2/3", 0x0020, 0x000D, "1.2/3", "Invalid UID (0020,000D)"},
        {"study UID of 65 digits", 0x0020, 0x000D,
         "12345678901234567890123456789012345678901234567890123456789012345", "Invalid UID (0020,000D)"},
        {"SOP UID ..\\", 0x0008, 0x0018, "1.2..\\", "Invalid UID (0008,0018)"},
    };
    ASSERT_TRUE(regfix::makeCt(sources, "base", slice("1.2.6", "1.2.6.1")));
    for (const auto& c : cases) {
        // The base file is parsed again for each case, so one override cannot carry over into the
        // next.
        auto file = regfix::open(sources.file("base"));
        // Of the attributes used here the patient ID is LO, and the rest are UIDs.
        file->setString(c.group, c.element, c.group == 0x0010 ? "LO" : "UI", c.value);
        EXPECT_FALSE(db->registerDicom(file.get(), 2, "", sources.file("base"), "")) << c.what;
        EXPECT_NE(logText().find(c.logged), std::string::npos) << c.what;
    }
    // Checked after the whole loop: none of the refused objects may leave a file or a study row.
    EXPECT_TRUE(filesUnder(root).empty());
    EXPECT_EQ(query("SELECT count(*) FROM LocalStudy"), "0\n");

    // Trailing blanks are not part of a UID; leading zeros in a component are tolerated.
    auto file = regfix::open(sources.file("base"));
    // The two blanks are dropped before the UID is checked and used, so folder and row both say
    // 1.02.6.
    file->setString(0x0020, 0x000D, "UI", "1.02.6  ");
    ASSERT_TRUE(db->registerDicom(file.get(), 2, "", sources.file("base"), "")) << logText();
    EXPECT_EQ(filesUnder(root), std::vector<std::string>{"2024.01/15/1.02.6/1.2.6.1.dcm"});
    EXPECT_EQ(query("SELECT Study_Instance_UID FROM LocalStudy"), "1.02.6\n");
}

TEST_P(RegisterDicomTest, StoredStudyKeepsItsFolderAndGetsReserveAndModalityUpkeep) {
    // A study registered elsewhere on another day, with Reserve1 already set.
    query("INSERT INTO LocalStudy(Study_Instance_UID,Patient_ID,Modality,Reserve1,Create_Date) VALUES "
          "('1.2.7','PID1','CT','kept','20230304')");
    // The folder follows from the row's Create_Date: 20230304 gives 2023.03/04. The new file must
    // go there and not to the day on the clock.
    fs::create_directories(root + "2023.03/04/1.2.7");
    // Four settings, four outcomes: RESERVE1 is valid but its column is already filled; RESERVE2
    // has a blank and a 0x prefix and still yields A123; RESERVE3 lacks the element number;
    // RESERVE4 names an attribute the slice does not have.
    kytest::writeFile(programFolder.file("KyCommon.ini"),
                      "[LOCALDB]\nRESERVE1=0008,0050\nRESERVE2= 0x0008,0050\n"
                      "RESERVE3=0008\nRESERVE4=0010,1000\n");
    // Earlier entries win: an arriving MR replaces the stored CT, and a later CT does not replace
    // MR.
    db->setModalityPreference({"MR", "CT"});
    regfix::CtSlice s = slice("1.2.7", "1.2.7.1");
    s.modality = "MR";
    ASSERT_TRUE(registerCt(s)) << logText();
    EXPECT_EQ(filesUnder(root), std::vector<std::string>{"2023.03/04/1.2.7/1.2.7.1.dcm"});
    EXPECT_EQ(query("SELECT Modality,Reserve1,Reserve2,Reserve3,Reserve4,Create_Date FROM LocalStudy"),
              "MR|kept|A123|||20230304\n");
    // Stored MR and a new CT: MR stays, and with every reserve filled no statement runs.
    s.sopUid = "1.2.7.2";
    s.modality = "CT";
    // Taken as a baseline because the first file has already logged its own updates. Reserves 3
    // and 4 still have no value to write, so they cause no statement either.
    const int updates = countOf(logText(), "UPDATE LocalStudy SET");
    ASSERT_TRUE(registerCt(s)) << logText();
    EXPECT_EQ(query("SELECT Modality FROM LocalStudy"), "MR\n");
    // Only the Entry_Date statement of the stored study: no reserve or modality statement.
    EXPECT_EQ(countOf(logText(), "UPDATE LocalStudy SET"), updates + 1);
}

TEST_P(RegisterDicomTest, SwapOfNameAndIdReachesRowsAndTheWrittenFile) {
    // Exchanges the two values on their way in, so the row gets DOE^JOHN as the ID and PID1 as the
    // name.
    db->setSwapPatientNameAndId(true);
    ASSERT_TRUE(registerCt(slice("1.2.8", "1.2.8.1"), 2)) << logText();
    regfix::CtSlice s = slice("1.2.8", "1.2.8.2");
    ASSERT_TRUE(regfix::makeCt(sources, "m0", s));
    auto file = regfix::open(sources.file("m0"));
    // Mode 0 needs no source path, since it writes the data set it is given.
    ASSERT_TRUE(db->registerDicom(file.get(), 0, "", "", "")) << logText();
    EXPECT_EQ(query("SELECT Patient_ID,Patient_Alphabet FROM LocalStudy"), "DOE^JOHN|PID1\n");
    const std::string folder = root + "2024.01/15/1.2.8/";
    // Mode 2 copies the source as it was; mode 0 writes the exchanged values.
    EXPECT_NE(kytest::run({"dcmdump", "+P", "0010,0020", folder + "1.2.8.1.dcm"}).out.find("[PID1]"),
              std::string::npos);
    EXPECT_NE(kytest::run({"dcmdump", "+P", "0010,0020", folder + "1.2.8.2.dcm"}).out.find("[DOE^JOHN]"),
              std::string::npos);
}

TEST_P(RegisterDicomTest, MissingStudyRowIsMadeAgainAndMirrorGetsACopy) {
    kytest::TempDir mirror;
    db->setMirrorFolder(mirror.path());
    ASSERT_TRUE(registerCt(slice("1.2.9", "1.2.9.1"))) << logText();
    // The study is deleted between two files of it: the memory must not hide that.
    query("DELETE FROM LocalImage");
    // Both tables are emptied behind the back of db, which has just registered this study and may
    // still remember it.
    query("DELETE FROM LocalStudy");
    fs::remove_all(root + "2024.01");
    ASSERT_TRUE(registerCt(slice("1.2.9", "1.2.9.2"))) << logText();
    // The count is 1 because the first image's row is gone; a study row remade from memory would
    // carry the old state.
    EXPECT_EQ(query("SELECT Study_Instance_UID,Create_Date,Image_Count FROM LocalStudy"),
              "1.2.9|20240115|1\n");
    EXPECT_TRUE(fs::exists(root + "2024.01/15/1.2.9/1.2.9.2.dcm"));
    // The mirror is flat and names its copies after the SOP Instance UID. It keeps the first file,
    // since the deletion above touched the store alone.
    EXPECT_EQ(filesUnder(mirror.path()), (std::vector<std::string>{"1.2.9.1.dcm", "1.2.9.2.dcm"}));

    // A mirror name must be a bare file name.
    ASSERT_TRUE(regfix::makeCt(sources, "m", slice("1.2.9", "1.2.9.3")));
    auto file = regfix::open(sources.file("m"));
    // A rejected mirror name costs the mirror copy but not the registration: the call returns true
    // and the log has the copy error.
    EXPECT_TRUE(db->registerDicom(file.get(), 2, "", sources.file("m"), "../escaped.dcm"));
    EXPECT_FALSE(fs::exists(mirror.path() + "../escaped.dcm"));
    EXPECT_NE(logText().find("CopyFile ERROR."), std::string::npos);
}

TEST_P(RegisterDicomTest, UnwritableStoreAndDownDatabaseWriteNothing) {
    // A plain file named store stands where the root folder has to be, so no folder can be made
    // below it.
    kytest::writeFile(store.path() + "store", "a file where the store should be");
    EXPECT_FALSE(registerCt(slice("1.3.1", "1.3.1.1")));
    EXPECT_NE(logText().find("MakeDir ERROR.\n" + root + "2024.01/15/1.3.1/"), std::string::npos);
    EXPECT_EQ(query("SELECT count(*) FROM LocalStudy"), "0\n");

    // Removed so that the database is the sole cause of the second failure.
    fs::remove(store.path() + "store");
    ASSERT_TRUE(regfix::makeCt(sources, "down", slice("1.3.2", "1.3.2.1")));
    auto file = regfix::open(sources.file("down"));
    database.takeDown();
    EXPECT_FALSE(db->registerDicom(file.get(), 2, "", sources.file("down"), ""));
    // Even the root is absent, so the database has to answer before the first folder is made.
    EXPECT_FALSE(fs::exists(root));
}

TEST_P(RegisterDicomTest, DocumentsAndVideosGetTheirFilesAndPreviews) {
    // Without previews: the document alone.
    kytest::writeFile(sources.file("doc.pdf"), mediafix::makePdfBytes(200, 100));
    ASSERT_TRUE(regfix::makePdfObject(sources, "doc.pdf", "doc.dcm", "1.4.1", "1.4.1.1"));
    auto pdf = regfix::open(sources.file("doc.dcm"));
    ASSERT_TRUE(db->registerDicom(pdf.get(), 2, "", sources.file("doc.dcm"), "")) << logText();
    const std::string folder = root + "2024.01/15/1.4.1/";
    EXPECT_EQ(filesUnder(folder), (std::vector<std::string>{"1.4.1.1.dcm", "1.4.1.1.pdf"}));
    std::string extracted = kytest::readFile(folder + "1.4.1.1.pdf");
    const std::string document = kytest::readFile(sources.file("doc.pdf"));
    if (extracted.size() == document.size() + 1) {
        extracted.pop_back(); // the pad byte of an odd-length value
    }
    EXPECT_EQ(extracted, document);
    EXPECT_EQ(kytest::run({"pdfinfo", folder + "1.4.1.1.pdf"}).exitCode, 0);

    // With previews of 128: the document's page 128 × 64, as pdftoppm scales it.
    db->setThumbnailSize(128);
    // The same object is registered a second time, now with previews on, which adds the bitmap
    // beside the files already there.
    ASSERT_TRUE(db->registerDicom(pdf.get(), 2, "", sources.file("doc.dcm"), ""));
    // The page of 200 × 100 is scaled by 128/200, so the longer side fills the square: 128 × 64.
    EXPECT_EQ(bmpSize(folder + "1.4.1.1.bmp"), (std::pair<int, int>{128, 64})) << logText();
    for (const char* file : {"1.4.1.1.dcm", "1.4.1.1.pdf", "1.4.1.1.bmp"}) {
        EXPECT_EQ(modeOf(folder + file), 0600u) << file;
    }

    // A video split over two fragments: the whole stream, and its first frame as preview.
    ASSERT_TRUE(mediafix::makeMpegStream(sources.file("v.mpg"), 64, 48, 5));
    ASSERT_TRUE(regfix::makeMpegObject(sources, "v.mpg", "v.dcm", "1.4.2", "1.4.2.1", 2));
    auto video = regfix::open(sources.file("v.dcm"));
    ASSERT_TRUE(video);
    ASSERT_TRUE(db->registerDicom(video.get(), 2, "", sources.file("v.dcm"), "")) << logText();
    const std::string stream = root + "2024.01/15/1.4.2/1.4.2.1.mpg";
    std::string written = kytest::readFile(stream);
    const std::string source = kytest::readFile(sources.file("v.mpg"));
    // The stored value may end in a pad byte, so the written stream can be longer than the source
    // and just its leading part is compared.
    ASSERT_GE(written.size(), source.size());
    EXPECT_EQ(written.substr(0, source.size()), source);
    // ffprobe decodes the stream to count its frames. Getting all 5 shows that nothing was lost or
    // inserted where the two fragments meet.
    const auto probe =
        kytest::run({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                     "stream=codec_name,nb_read_frames", "-of", "default=nw=1", stream});
    EXPECT_NE(probe.out.find("codec_name=mpeg2video\n"), std::string::npos) << probe.out;
    EXPECT_NE(probe.out.find("nb_read_frames=5\n"), std::string::npos) << probe.out;
    // Small frames are enlarged as well: 64 × 48 doubles to 128 × 96.
    EXPECT_EQ(bmpSize(root + "2024.01/15/1.4.2/1.4.2.1.bmp"), (std::pair<int, int>{128, 96}));
    // Registering the document twice left one row for it.
    EXPECT_EQ(query("SELECT SOP_Instance_UID FROM LocalImage ORDER BY SOP_Instance_UID"),
              "1.4.1.1\n1.4.2.1\n");
}

TEST_P(RegisterDicomTest, ImagePreviewsFitTheSquareAsDcm2pnmScalesThem) {
    db->setThumbnailSize(128);
    regfix::CtSlice wide = slice("1.5.1", "1.5.1.1");
    wide.width = 512;
    wide.height = 256;
    wide.spacing = "0.5\\0.5"; // square pixels: DCMTK scales by the pixels' aspect too
    ASSERT_TRUE(registerCt(wide)) << logText();
    const std::string folder = root + "2024.01/15/1.5.1/";
    const std::string bitmap = folder + "1.5.1.1.bmp";
    ASSERT_EQ(bmpSize(bitmap), (std::pair<int, int>{128, 64})) << logText();
    // The same window, scaled by DCMTK to the same size: grey levels within a small tolerance.
    const auto reference = kytest::run({"dcm2pnm", "+Wm", "+Ww", "2048", "4096", "+Sxv", "128", "+op",
                                        folder + "1.5.1.1.dcm", store.file("ref.pgm")});
    ASSERT_EQ(reference.exitCode, 0) << reference.err;
    // Prints the mean absolute difference between bitmap and reference, or False when their pixel
    // counts differ. Bitmap rows are padded to four bytes and stored from the bottom, so row y is
    // read at height - 1 - y; a row of 128 pixels at 24 bits takes 384 bytes. The first byte of a
    // pixel stands for its grey level.
    const auto compared = kytest::runPython(
        "import struct\n"
        "b=open('" +
        bitmap +
        "','rb').read()\n"
        "off,w,h,bits=struct.unpack('<I',b[10:14])[0],*struct.unpack('<ii',b[18:26]),struct.unpack('<H',b[28:"
        "30])[0]\n"
        "stride=(w*bits//8+3)//4*4\n"
        "ours=[b[off+(abs(h)-1-y)*stride+x*bits//8] for y in range(abs(h)) for x in range(w)]\n"
        "p=open('" +
        store.file("ref.pgm") +
        "','rb').read().split(b'\\n',3)\n"
        "ref=list(p[3][:w*abs(h)])\n"
        "print(len(ref)==len(ours) and sum(abs(a-c) for a,c in zip(ours,ref))/len(ref))");
    ASSERT_EQ(compared.exitCode, 0) << compared.err;
    EXPECT_LT(std::atof(compared.out.c_str()), 6.0) << compared.out;
    // atof turns "False" into 0, which would pass the limit above, so that output is excluded
    // here.
    EXPECT_NE(compared.out, "False\n");

    // An object whose pixels do not decode gets no preview and no line here.
    ASSERT_TRUE(regfix::makeCt(sources, "broken", slice("1.5.1", "1.5.1.2")));
    auto broken = regfix::open(sources.file("broken"));
    // Taken out in memory, so mode 0 must be used for the stored object to lack its pixels too.
    broken->removeElement(0x7FE0, 0x0010);
    ASSERT_TRUE(db->registerDicom(broken.get(), 0, "", "", "")) << logText();
    EXPECT_FALSE(fs::exists(folder + "1.5.1.2.bmp"));
    EXPECT_EQ(logText().find("makeThumbnail ERROR"), std::string::npos);
}

// Runs each TEST_P above once per backend; the expected texts must therefore hold for both
// clients.
INSTANTIATE_TEST_SUITE_P(Backends, RegisterDicomTest, testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         kytest::backendParamName);

TEST(RegisterUidTest, OnlyDigitRunsBetweenDotsNameAFolder) {
    // A trailing blank is refused here although registration accepts it, because registration
    // strips blanks before it asks.
    const std::pair<const char*, bool> cases[] = {
        {"1.2.840.10008.1", true}, {"1.02.3", true}, {"0", true},   {"", false},      {"..", false},
        {"1..2", false},           {".1", false},    {"1.", false}, {"1.2/3", false}, {"1.2\\3", false},
        {"1.2 ", false},           {"1.2a", false},
    };
    for (const auto& [uid, safe] : cases) {
        EXPECT_EQ(LocalDB::isSafeUid(uid), safe) << uid;
    }
    // The limit itself is allowed: 64 characters pass and 65 do not.
    EXPECT_TRUE(LocalDB::isSafeUid(std::string(64, '1')));
    EXPECT_FALSE(LocalDB::isSafeUid(std::string(65, '1')));
}

} // namespace
