// The media start-up: DICOMDIRs made by DCMTK (dcmmkdir, or dump2dcm for records dcmmkdir
// never writes) become the media index or the path list; configparser and dcmdump check them.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>

#include <boost/format.hpp>

#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "core/text/TextUtil.h"
#include "shell/DicomDirReader.h"
#include "shell/KyClientApp.h"
#include "shell/MediaFileFinder.h"
#include "shell/StartupModeHome.h"
#include "support/PeerSkip.h"
#include "support/TestSupport.h"

namespace media_index_test {

using startup_mode_home::ModeHome;
using startup_mode_home::readIni;
using startup_mode_home::Record;
using startup_mode_home::returnsUnaided;
using startup_mode_home::runOk;
using startup_mode_home::writeDicomDir;

// Looks for the programs that write the test media. When one of them is missing, the tests skip
// and do not fail halfway through a conversion.
bool haveDcmtk() {
    return kytest::haveProgram("dump2dcm") && kytest::haveProgram("dcmmkdir") &&
           kytest::haveProgram("dcmodify");
}

/// "index.kyx" of makeMedia's DICOMDIR, the media folder written as "<media>/".
constexpr const char* kIndexBytes =
    "[file]\r\n"
    "version=1\r\n"
    "fullpath=true\r\n"
    "[1.2.3.4]\r\n"
    "STUDYINFO=P1,ACC1,S1,\xe5\xb1\xb1\xe7\x94\xb0^\xe5\xa4\xaa\xe9\x83\x8e,,Yamada^Taro,,,a^c^ "
    "b^n^c,,1.2.3.4,20190401,101010,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,\r\n"
    "1.2.3.4.1.1=1.2.3.4.1,3,,OT,,,1,,,,,,,,,,,,,,,,,,,,,,,,,1.2.840.10008.5.1.4.1.1.7,,,,,<media>/DICOM/"
    "IM000001,,,\r\n"
    "1.2.3.4.1.2=1.2.3.4.1,3,,OT,,,2,,,,,,,,,,,,,,,,,,,,,,,,,1.2.840.10008.5.1.4.1.1.7,,,,3,<media>/DICOM/"
    "IM000002,,,\r\n"
    "[1.2.3.5]\r\n"
    "STUDYINFO=P1,ACC1,S1,,,,,,,,1.2.3.5,20190401,101010,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,\r\n"
    "1.2.3.5.1.1=1.2.3.5.1,3,,OT,,,1,,,,,,,,,,,,,,,,,,,,,,,,,1.2.840.10008.5.1.4.1.1.7,,,,,<media>/DICOM/"
    "IM000003,,,\r\n";

/// The client in a program folder of its own, with the dictionary the media reader uses.
class MediaIndex : public ::testing::Test {
protected:
    void SetUp() override {
        if (!haveDcmtk()) {
            KY_SKIP_WITHOUT_PEER("DCMTK is not installed");
        }
        // The qualified name runs the base class's start and no override of it. The tests then
        // call the command line and media steps themselves, one at a time and without a viewer.
        ASSERT_TRUE(app.KyApp::InitInstance());
        ASSERT_TRUE(app.loadTagDic(132));
    }

    // Declared before the application, so the program folder is ready when the application is
    // built and is still there when it is destroyed.
    ModeHome home;
    KyClientApp app;
};

/// Empty files at the paths given relative to the folder, with their folders.
void makeEmptyFiles(const std::string& folder, const std::vector<std::string>& files) {
    for (const std::string& file : files) {
        // Folders that exist already are no error here, so several files can share one.
        std::filesystem::create_directories(std::filesystem::path(folder + file).parent_path());
        kytest::writeFile(folder + file, "");
    }
}

/// A media list entry: its section number, DICOMDIR and report id ("" writes none).
struct ListEntry {
    // Chosen by the test and not counted up, so a list can leave a gap between its sections.
    int number;
    std::string dicomDir;
    std::string reportId;
};

/// A media list with "DICOMDIRSection" count, the entries and further sections.
void writeMediaList(const std::string& path, int count, const std::vector<ListEntry>& entries,
                    const std::string& more = {}) {
    // The count is written as given and not taken from the entries. The tests use this to announce
    // more sections than the file holds.
    std::string text = "[Common]\nDICOMDIRSection=" + std::to_string(count) + "\n";
    for (const ListEntry& entry : entries) {
        // Large enough for any int: nine characters before the number, at most eleven for the
        // number, two after it and the closing zero make 23.
        char section[32];
        // The number is padded to three digits, so entry 3 becomes the section [DICOMDIR003].
        std::snprintf(section, sizeof section, "[DICOMDIR%03d]\n", entry.number);
        text += section + ("DICOMDIR=" + entry.dicomDir + "\n");
        if (!entry.reportId.empty()) {
            text += "ReportId=" + entry.reportId + "\n";
        }
    }
    // The further text comes last and has to begin with a section heading of its own, or its keys
    // would fall into the section of the last entry.
    kytest::writeFile(path, text + more);
}

/// A secondary capture image of two by two pixels written by dump2dcm.
void writeImage(const std::string& path, const std::string& sop, const std::string& study,
                const std::string& series, const std::string& instance) {
    // The parameters vary the identifiers and the instance number. Patient, accession number, date
    // and the other values are the same in each image, so the images differ just where the index
    // has to tell them apart.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // In dump2dcm's notation a value in brackets is taken literally and one after "=" is the name
    // of a known UID. The pixel data must fit the size given: 2 rows by 2 columns at 8 bits are
    // the four bytes 01 to 04.
    const std::string dump =
        "(0002,0001) OB 00\\01\n(0002,0002) UI =SecondaryCaptureImageStorage\n"
        "(0002,0003) UI [" +
        sop +
        "]\n(0002,0010) UI =LittleEndianExplicit\n(0008,0005) CS [ISO_IR 192]\n"
        "(0008,0016) UI =SecondaryCaptureImageStorage\n(0008,0018) UI [" +
        sop +
        "]\n(0008,0020) DA [20190401]\n(0008,0030) TM [101010]\n(0008,0050) SH [ACC1]\n"
        "(0008,0060) CS [OT]\n(0008,0064) CS [WSD]\n(0010,0010) PN [Yamada^Taro]\n"
        "(0010,0020) LO [P1]\n(0010,0030) DA [19700101]\n(0010,0040) CS [M]\n"
        "(0020,000d) UI [" +
        study + "]\n(0020,000e) UI [" + series +
        "]\n(0020,0010) SH [S1]\n(0020,0011) IS [3]\n(0020,0013) IS [" + instance + "]\n" +
        "(0028,0002) US 1\n(0028,0004) CS [MONOCHROME2]\n(0028,0010) US 2\n(0028,0011) US 2\n"
        "(0028,0100) US 8\n(0028,0101) US 8\n(0028,0102) US 7\n(0028,0103) US 0\n"
        "(7fe0,0010) OB 01\\02\\03\\04\n";
    // The text is an intermediate file beside the image. It is removed after the conversion, so
    // the media folder keeps nothing but the image.
    kytest::writeFile(path + ".dump", dump);
    runOk({"dump2dcm", path + ".dump", path});
    std::filesystem::remove(path + ".dump");
}

/// Media of one patient with two studies (two images, then one) and a DICOMDIR by dcmmkdir,
/// whose records get by dcmodify what dcmmkdir does not copy into them. dcmmkdir orders the
/// images of a series by instance number. The files are named one by one: dcmmkdir walks a
/// folder in the order the file system lists it (ext4 and tmpfs differ), and its records
/// follow the files in the order it meets them.
std::string makeMedia(const std::string& folder) {
    // The names are relative to the media folder, as they go into the directory's file IDs. Each
    // part is in upper case and at most eight characters long, as DICOM requires of a file ID.
    const char* const images[] = {"DICOM/IM000001", "DICOM/IM000002", "DICOM/IM000003"};
    writeImage(folder + images[0], "1.2.3.4.1.1", "1.2.3.4", "1.2.3.4.1", "1");
    writeImage(folder + images[1], "1.2.3.4.1.2", "1.2.3.4", "1.2.3.4.1", "2");
    writeImage(folder + images[2], "1.2.3.5.1.1", "1.2.3.5", "1.2.3.5.1", "1");
    const std::string dicomDir = folder + "DICOMDIR";
    // The +id option names the folder in which the relative names are looked up, and +D the
    // directory file to write.
    runOk({"dcmmkdir", "+id", folder, "+D", dicomDir, images[0], images[1], images[2]});
    // Records: 0 patient, 1 study, 2 series, 3 and 4 images, 5 study, 6 series, 7 image.
    runOk({"dcmodify", "-nb", "-i", "(0004,1220)[1].(0010,4000)=a, b\nc", "-i",
           "(0004,1220)[1].(0010,0010)=Yamada^Taro=\xe5\xb1\xb1\xe7\x94\xb0^\xe5\xa4\xaa\xe9\x83\x8e", "-i",
           "(0004,1220)[3].(0028,0008)=0", "-i", "(0004,1220)[4].(0028,0008)=3", dicomDir});
    return dicomDir;
}

/// The values dcmdump prints for a tag, in record order.
std::vector<std::string> dcmdumpValues(const std::string& file, const std::string& tag) {
    // With +P dcmdump prints the one tag wherever it occurs, also inside the records of a
    // directory. A record without the tag adds no line, so a position in the result counts the
    // records that hold a value and not all records.
    const kytest::RunResult result = kytest::run({"dcmdump", "+P", tag, file});
    std::vector<std::string> values;
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
        // Takes what stands between the first "[" and the next "]": a line with "UI [1.2.3.4.1.1]"
        // gives 1.2.3.4.1.1. Lines without brackets, such as those of empty elements, are passed
        // over.
        const std::size_t open = line.find('[');
        const std::size_t close = line.find(']', open);
        if (open != std::string::npos && close != std::string::npos) {
            values.push_back(line.substr(open + 1, close - open - 1));
        }
    }
    return values;
}

// A plain split at commas is enough, because the index writes a comma inside a value as "^c^".
// Empty columns have to be kept, as the tests address columns by position and check their total.
std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> result;
    util::split(result, line, ",");
    return result;
}

/// The value of a key of the INI text configparser printed.
std::string valueOf(const std::string& ini, const std::string& section, const std::string& key) {
    // The closing bracket and line break belong to the search text, so 1.2.3 does not match the
    // heading of 1.2.3.4.
    const std::size_t at = ini.find("[" + section + "]\n");
    if (at == std::string::npos) {
        return {};
    }
    std::istringstream lines(ini.substr(at + section.size() + 3));
    // Stops at the next heading, so a key of the same name in a later section is not taken for
    // this one.
    for (std::string line; std::getline(lines, line) && line.front() != '[';) {
        // The "=" is part of the comparison, so the key 1.2.3.4.1.1 does not match a line that
        // begins with 1.2.3.4.1.10.
        if (line.compare(0, key.size() + 1, key + "=") == 0) {
            return line.substr(key.size() + 1);
        }
    }
    // A missing section, a missing key and an empty value give the same empty text. A test that
    // must tell them apart compares the keys with keysOf.
    return {};
}

/// The INI text with the values left out: sections and keys in file order.
std::string keysOf(const std::string& ini) {
    std::string keys;
    std::istringstream lines(ini);
    for (std::string line; std::getline(lines, line);) {
        // Headings stay whole and other lines are cut before the "=". A blank follows each, so
        // "[file]" and "version=1" become "[file] version ", which is why the expected texts end
        // in a blank.
        keys += line.substr(0, line.front() == '[' ? std::string::npos : line.find('=')) + " ";
    }
    return keys;
}

// The patient ID, the study's UID and its date. The date matters: the cases that leave it out of
// their first study get the path list.
constexpr const char* kStudy = "(0010,0020) LO [P1]\n(0020,000d) UI [1.2.3]\n(0008,0020) DA [20190401]\n";
constexpr const char* kSeries = "(0020,000e) UI [1.2.3.1]\n";
// The two images differ in the last number of their UID, so the keys in the index show which of
// the records was taken.
constexpr const char* kImage1 = "(0008,0018) UI [1.2.3.1.1]\n";
constexpr const char* kImage2 = "(0008,0018) UI [1.2.3.1.2]\n";

// Each record gives its type, its file ID and further dump lines. The name is printed when the
// case fails, and the outcome is compared as a whole with the text that the function outcome
// builds.
struct EdgeCase {
    const char* name;
    std::vector<Record> records;
    std::vector<std::string> files; ///< made on disk, relative to the media folder
    const char* outcome;            ///< "index: <sections and keys>" or "list: <paths>"
};

// The position of a row counts: the test numbers the media folders from 1 and looks for media1,
// media8 and media9 in the log, so new rows belong at the end. In the first row "image" and
// "IMAGES" are no image records but "IMAGE " is, which leaves 1.2.3.1.2. In the third, image B
// stands before the series of its study and is left out, while C is indexed.
const EdgeCase kEdgeCases[] = {
    {"record types compared exactly, trailing blanks dropped",
     {{"STUDY", "", kStudy},
      {"SERIES", "", kSeries},
      {"image", "A", kImage1},
      {"IMAGE ", "B", kImage2},
      {"IMAGES", "A", kImage1}},
     {"A", "B"},
     "index: [file] version fullpath [1.2.3] STUDYINFO 1.2.3.1.2 "},
    {"the patient's file ID is the first folder",
     {{"PATIENT", "P", ""}, {"STUDY", "S", kStudy}, {"SERIES", "", kSeries}, {"IMAGE", "I", kImage1}},
     {"P/S/I"},
     "index: [file] version fullpath [1.2.3] STUDYINFO 1.2.3.1.1 "},
    {"two studies under one patient: the second is indexed only after its series",
     {{"PATIENT", "", ""},
      {"STUDY", "", kStudy},
      {"SERIES", "", kSeries},
      {"IMAGE", "A", kImage1},
      {"STUDY", "", "(0010,0020) LO [P1]\n(0020,000d) UI [1.2.4]\n(0008,0020) DA [20190402]\n"},
      {"IMAGE", "B", "(0008,0018) UI [1.2.4.1.1]\n"},
      {"SERIES", "", "(0020,000e) UI [1.2.4.1]\n"},
      {"IMAGE", "C", "(0008,0018) UI [1.2.4.1.2]\n"}},
     {"A", "B", "C"},
     "index: [file] version fullpath [1.2.3] STUDYINFO 1.2.3.1.1 [1.2.4] STUDYINFO 1.2.4.1.2 "},
    {"an image before any study is listed only",
     {{"IMAGE", "A", kImage1}, {"STUDY", "", kStudy}, {"SERIES", "", kSeries}, {"IMAGE", "B", kImage2}},
     {"A", "B"},
     "index: [file] version fullpath [1.2.3] STUDYINFO 1.2.3.1.2 "},
    {"a first study without date gives the path list",
     {{"STUDY", "", "(0010,0020) LO [P1]\n(0020,000d) UI [1.2.3]\n"},
      {"SERIES", "", kSeries},
      {"IMAGE", "A", kImage1},
      {"STUDY", "", "(0010,0020) LO [P1]\n(0020,000d) UI [1.2.4]\n(0008,0020) DA [20190402]\n"},
      {"SERIES", "", kSeries},
      {"IMAGE", "B", kImage2}},
     {"A", "B"},
     "list: A B "},
    {"an image without SOP Instance UID gives the path list",
     {{"STUDY", "", kStudy}, {"SERIES", "", kSeries}, {"IMAGE", "A", kImage1}, {"IMAGE", "B", ""}},
     {"A", "B"},
     "list: A B "},
    {"a study read twice keeps one section",
     {{"STUDY", "", kStudy},
      {"SERIES", "", kSeries},
      {"IMAGE", "A", kImage1},
      {"STUDY", "", kStudy},
      {"SERIES", "", kSeries},
      {"IMAGE", "B", kImage2}},
     {"A", "B"},
     "index: [file] version fullpath [1.2.3] STUDYINFO 1.2.3.1.1 1.2.3.1.2 "},
    {"file IDs that would leave the media are not found",
     {{"STUDY", "", kStudy},
      {"SERIES", "", kSeries},
      {"IMAGE", "..\\OUT", kImage1},
      {"IMAGE", "\\OUT", kImage1},
      {"IMAGE", "D\\\\A", kImage1},
      {"IMAGE", "D\\.\\A", kImage1},
      {"IMAGE", "D\\A", kImage2}},
     {"D/A", "../OUT"},
     "index: [file] version fullpath [1.2.3] STUDYINFO 1.2.3.1.2 "},
    {"lower-case names on disk are found, missing files skipped",
     {{"STUDY", "", kStudy},
      {"SERIES", "", kSeries},
      {"IMAGE", "DICOM\\IM1", kImage1},
      {"IMAGE", "DICOM\\IM2", kImage2}},
     {"dicom/im1"},
     "index: [file] version fullpath [1.2.3] STUDYINFO 1.2.3.1.1 "},
    {"a comma in a path gives the path list",
     {{"STUDY", "", kStudy}, {"SERIES", "", kSeries}, {"IMAGE", "A,B", kImage1}},
     {"A,B"},
     "list: A,B "},
};

/// The outcome of one media start-up in the form of the table above.
std::string outcome(KyClientApp& app, const std::string& dicomDir, const std::string& media) {
    const std::string profile = app.getProfilePath("");
    // Both results of an earlier start are removed first. A list.txt left behind would otherwise
    // be taken for the outcome of this case.
    std::filesystem::remove(profile + "index.kyx");
    std::filesystem::remove(profile + "list.txt");
    if (!app.openDirFile(dicomDir)) {
        return "failed";
    }
    // The list is looked for first, because it is the sign that no index was made. In that case
    // the application must name no file for the viewer.
    if (std::filesystem::exists(profile + "list.txt")) {
        EXPECT_TRUE(app.getViewerFiles().empty());
        // The paths name a patient's images: readable by the user only.
        EXPECT_EQ(std::filesystem::status(profile + "list.txt").permissions(),
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        std::string text = kytest::readFile(profile + "list.txt");
        std::string paths = "list: ";
        // Walks through the text by its CR LF pairs, and the step of two passes over one pair. The
        // last line needs its pair too.
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = text.find("\r\n", at);
            EXPECT_NE(end, std::string::npos) << "every line ends with CR LF";
            const std::string path = text.substr(at, end - at);
            // Paths in the media folder are shortened to the part after it, so the table does not
            // depend on the temporary folder. A path outside it stays whole and shows up in the
            // comparison.
            paths += (path.compare(0, media.size(), media) == 0 ? path.substr(media.size()) : path) + " ";
            at = end + 2;
        }
        return paths;
    }
    // Without a list the index must be the one file given to the viewer. Its sections and keys are
    // reported, and the values are left to other tests.
    EXPECT_EQ(app.getViewerFiles(), std::vector<std::string>{profile + "index.kyx"});
    return "index: " + keysOf(readIni(profile + "index.kyx"));
}

TEST_F(MediaIndex, DcmmkdirMediaBecomeTheIndexWithTheRecordValues) {
    const std::string dicomDir = makeMedia(home.file("cd/"));
    // Takes the route of a real start: the argument is parsed by readCommandLine, and the path it
    // leaves in getMediaPath goes to openDirFile.
    app.setRawCommandLine("/Media:" + dicomDir);
    ASSERT_TRUE(app.readCommandLine());
    ASSERT_TRUE(app.openDirFile(app.getMediaPath()));

    const std::string indexPath = app.getProfilePath("") + "index.kyx";
    ASSERT_EQ(app.getViewerFiles(), std::vector<std::string>{indexPath});
    // The records tell which image is which.
    const std::vector<std::string> sops = dcmdumpValues(dicomDir, "0004,1511");
    const std::vector<std::string> fileIds = dcmdumpValues(dicomDir, "0004,1500");
    // Patient, study and series records carry neither tag, so three values each are expected, one
    // for each image. The assertion also protects the fixed positions used below.
    ASSERT_EQ(sops.size(), 3u);
    ASSERT_EQ(fileIds.size(), 3u);
    const std::string ini = readIni(indexPath);
    EXPECT_EQ(keysOf(ini), "[file] version fullpath [1.2.3.4] STUDYINFO " + sops[0] + " " + sops[1] +
                               " [1.2.3.5] STUDYINFO " + sops[2] + " ");
    EXPECT_EQ(valueOf(ini, "file", "version"), "1");
    EXPECT_EQ(valueOf(ini, "file", "fullpath"), "true");

    const std::vector<std::string> study = fields(valueOf(ini, "1.2.3.4", "STUDYINFO"));
    // The columns below are read by position, so the number of columns is asserted first.
    ASSERT_EQ(study.size(), 44u);
    EXPECT_EQ(study[0], dcmdumpValues(dicomDir, "0010,0020").front()) << "the patient record's ID";
    EXPECT_EQ(study[1], "ACC1");
    EXPECT_EQ(study[2], "S1");
    // The name was written as two groups joined by "=". The alphabetic one goes to column 5 and
    // the ideographic one to column 3.
    EXPECT_EQ(study[3], "\xe5\xb1\xb1\xe7\x94\xb0^\xe5\xa4\xaa\xe9\x83\x8e") << "the ideographic group";
    EXPECT_EQ(study[5], "Yamada^Taro") << "the alphabetic group";
    // makeMedia wrote the comment as "a, b", a line break and "c". The comma becomes "^c^" and the
    // line break "^n^", so the value stays on one line and in one column.
    EXPECT_EQ(study[8], "a^c^ b^n^c") << "the patient comment of the study record";
    EXPECT_EQ(study[10], "1.2.3.4");
    EXPECT_EQ(study[11], dcmdumpValues(dicomDir, "0008,0020").front());
    EXPECT_EQ(study[12], "101010");
    // This column takes the report id of a media list entry. Here the directory was opened
    // directly, so there is none.
    EXPECT_EQ(study[23], "") << "no report id";

    const std::vector<std::string> image = fields(valueOf(ini, "1.2.3.4", sops[1]));
    ASSERT_EQ(image.size(), 40u);
    EXPECT_EQ(image[0], "1.2.3.4.1") << "the series record's UID";
    EXPECT_EQ(image[1], "3");
    EXPECT_EQ(image[3], "OT");
    EXPECT_EQ(image[6], "2");
    // The second image's record was given 3 frames by makeMedia, and a number above 1 is written
    // out.
    EXPECT_EQ(image[31], "1.2.840.10008.5.1.4.1.1.7");
    EXPECT_EQ(image[35], "3");
    std::string fileId = fileIds[1];
    // A file ID separates its parts with backslashes, while the index holds a path of the file
    // system.
    std::replace(fileId.begin(), fileId.end(), '\\', '/');
    EXPECT_EQ(image[36], home.file("cd/") + fileId);
    // Column 35 stays empty for a single frame. The first image has the value 0 and the third
    // lacks the element, and both must look like an ordinary image with one frame.
    const struct {
        const char* study;
        std::string sop;
        const char* why;
    } singleFrames[] = {{"1.2.3.4", sops[0], "Number of Frames 0 counts 1"},
                        {"1.2.3.5", sops[2], "no Number of Frames counts 1"}};
    for (const auto& single : singleFrames) {
        SCOPED_TRACE(single.why);
        const std::vector<std::string> frames = fields(valueOf(ini, single.study, single.sop));
        ASSERT_EQ(frames.size(), 40u) << single.sop;
        EXPECT_EQ(frames[35], "");
    }
}

TEST_F(MediaIndex, TheIndexFileKeepsItsBytes) {
    // The viewer reads the index as it always was written: every byte, line ends included.
    const std::string media = home.file("cd/");
    ASSERT_TRUE(app.openDirFile(makeMedia(media)));
    std::string index = kytest::readFile(app.getProfilePath("") + "index.kyx");
    // The temporary folder differs from run to run, so it is replaced by the fixed text "<media>/"
    // that kIndexBytes uses. The search goes on from the replaced place, which no longer contains
    // the folder.
    for (std::size_t at = index.find(media); at != std::string::npos; at = index.find(media, at)) {
        index.replace(at, media.size(), "<media>/");
    }
    // Compares the raw bytes of the file. The other tests read it through an INI parser, which
    // would not notice a changed line end or order of blanks.
    EXPECT_EQ(index, kIndexBytes);
}

// A profile folder that takes no file (a full disk, here a folder where the file would go)
// once ended the media start without a word: the user is told which file could not be written.
TEST_F(MediaIndex, AnIndexThatCannotBeWrittenIsSaid) {
    const std::string profile = app.getProfilePath("");
    // A folder of the file's name stops the writing. The folder inside it keeps it from being
    // empty, so it cannot simply be removed to make room.
    std::filesystem::create_directories(profile + "index.kyx/held");
    EXPECT_FALSE(app.openDirFile(makeMedia(home.file("cd/"))));
    EXPECT_TRUE(app.getViewerFiles().empty());
    // Exactly one box is expected, and its text has to be the message from the catalogue with the
    // full path filled in.
    ASSERT_EQ(home.boxes.size(), 1u);
    EXPECT_EQ(home.boxes.back(),
              (boost::format(util::getMessage(msg::kMediaIndexNotWritten)) % (profile + "index.kyx")).str());
    EXPECT_NE(home.log(app).find("media index save error: " + profile + "index.kyx"), std::string::npos);

    // The path list of media without the index's identifiers names its file and the reason.
    std::filesystem::create_directories(home.file("cd2/"));
    // The comma in the name makes the client choose the path list, as in the last edge case, so
    // this part reaches the writing of list.txt and not of the index.
    kytest::writeFile(home.file("cd2/A,B"), "");
    std::filesystem::create_directories(profile + "list.txt/held");
    const std::string commaMedia = startup_mode_home::writeDicomDir(
        home.file("cd2/DICOMDIR"),
        {{"STUDY", "", kStudy}, {"SERIES", "", kSeries}, {"IMAGE", "A,B", kImage1}});
    EXPECT_FALSE(app.openDirFile(commaMedia));
    // The home collects the boxes of the whole test, so the count includes the one from the index
    // above.
    ASSERT_EQ(home.boxes.size(), 2u);
    EXPECT_NE(home.boxes.back().find(profile + "list.txt"), std::string::npos) << home.boxes.back();
}

TEST_F(MediaIndex, TheRecordsEdgeCases) {
    int number = 0;
    for (const EdgeCase& c : kEdgeCases) {
        SCOPED_TRACE(c.name);
        // Each case gets a numbered folder of its own, so files of one case cannot be found by
        // another. The numbers start at 1 and follow the table.
        const std::string media = home.file("media" + std::to_string(++number) + "/");
        makeEmptyFiles(media, c.files);
        const std::string dicomDir = writeDicomDir(media + "DICOMDIR", c.records);
        EXPECT_EQ(outcome(app, dicomDir, media), c.outcome);
    }
    // The cases share one application and one log, which is read once after the loop.
    const std::string log = home.log(app);
    // The log shows the file ID as the record has it, with its backslashes, after the media
    // folder. Number 8 is the case of IDs that would leave the media.
    EXPECT_NE(log.find("not found image path: " + home.file("media8/") + "..\\OUT"), std::string::npos);
    EXPECT_NE(log.find("not found image path: " + home.file("media9/") + "DICOM\\IM2"), std::string::npos);
    EXPECT_NE(log.find("open DICOMDIR: " + home.file("media1/DICOMDIR")), std::string::npos);
}

TEST_F(MediaIndex, AStudyKeyWithALineBreakGivesThePathList) {
    // dump2dcm writes no line break into a value: the X of the UID becomes one in the file.
    const std::string media = home.file("broken-key/");
    makeEmptyFiles(media, {"A"});
    const std::string dicomDir =
        writeDicomDir(media + "DICOMDIR", {{"STUDY", "",
                                            "(0010,0020) LO [P1]\n(0020,000d) UI [1.2.3X[file]Xfullpath=0]\n"
                                            "(0008,0020) DA [20190401]\n"},
                                           {"SERIES", "", kSeries},
                                           {"IMAGE", "A", kImage1}});
    std::string bytes = kytest::readFile(dicomDir);
    const std::size_t key = bytes.find("1.2.3X[file]X");
    ASSERT_NE(key, std::string::npos);
    // Counted from the match, the first X stands at 5 and the second at 12, after the six
    // characters of "[file]". Replacing single bytes keeps the length of the element, so the
    // directory remains readable.
    bytes[key + 5] = bytes[key + 12] = '\n';
    kytest::writeFile(dicomDir, bytes);
    // Written as a section heading, this UID would break into lines of its own and add a second
    // [file] section with fullpath=0. The client has to fall back to the path list instead of
    // writing such an index.
    EXPECT_EQ(outcome(app, dicomDir, media), "list: A ");
}

TEST_F(MediaIndex, ARecordInACharacterSetOfItsOwnIsIndexedInIt) {
    // The directory declares no set, the study record Cyrillic: its patient reads as written.
    const std::string media = home.file("cyrillic/");
    makeEmptyFiles(media, {"A"});
    // The literal is split after \xDA because a hexadecimal escape takes in as many hexadecimal
    // digits as follow, and the "c" and "e" of the name would count as such.
    const std::string study = std::string("(0008,0005) CS [ISO_IR 144]\n(0010,0010) PN [\xBB\xEE\xDA") +
                              "ce\xDC\xD1yp\xD3]\n" + kStudy;
    const std::string dicomDir = writeDicomDir(
        media + "DICOMDIR", {{"STUDY", "", study.c_str()}, {"SERIES", "", kSeries}, {"IMAGE", "A", kImage1}});
    ASSERT_EQ(outcome(app, dicomDir, media), "index: [file] version fullpath [1.2.3] STUDYINFO 1.2.3.1.1 ");
    const std::string index = kytest::readFile(app.getProfilePath("") + "index.kyx");
    // The index is in UTF-8: the bytes BB, EE and DA of ISO 8859-5 become D0 9B, D1 8E and D0 BA.
    // The letters "ce" are written as \x63\x65 so that they do not run into the escape before
    // them.
    EXPECT_NE(index.find("STUDYINFO=P1,,,\xD0\x9B\xD1\x8E\xD0\xBA\x63\x65"), std::string::npos) << index;
}

TEST(MediaIndexFileIds, ResolveUnderTheMediaFolderOnly) {
    kytest::TempDir dir;
    // im2 and IM2 differ in case alone, so the test needs a file system that tells them apart.
    makeEmptyFiles(dir.file(""), {"Dicom/Sub/im1", "Dicom/Sub/im2", "Dicom/Sub/IM2", "outside", "media/in"});
    // Links in the media that lead out of it, and one that stays in.
    std::filesystem::create_symlink("../outside", dir.file("media/out"));
    // An absolute target, where the link before it has a relative one. Both lead to the same file
    // outside media/ and must be refused there.
    std::filesystem::create_symlink(dir.file("outside"), dir.file("media/absolute"));
    std::filesystem::create_directory_symlink("../Dicom", dir.file("media/Up"));
    std::filesystem::create_symlink("in", dir.file("media/staying"));
    std::filesystem::create_symlink("im1", dir.file("Dicom/Sub/linked"));
    // The target does not exist, so the name is in the folder's listing but there is no file to
    // open.
    std::filesystem::create_symlink("gone", dir.file("Dicom/Sub/dangling"));
    std::filesystem::create_directory_symlink("Dicom", dir.file("Linked"));
    // Opening a pipe without a writer would block, so the finder has to refuse it by its type.
    ASSERT_EQ(::mkfifo(dir.file("Dicom/Sub/fifo").c_str(), 0600), 0);
    // An empty result means that nothing may be found. "DICOM\SUB" names a folder, "Dicom/Sub\im1"
    // has a slash inside a part, and the ID with a closing backslash ends in an empty part. The
    // links out of the media are asked for in exact and in other case, since both ways of matching
    // have to stay inside the folder.
    const struct {
        const char* folder;
        const char* fileId;
        const char* found;
    } cases[] = {
        {"", "Dicom\\Sub\\im1", "Dicom/Sub/im1"},
        {"", "DICOM\\SUB\\IM1", "Dicom/Sub/im1"},
        {"", "Dicom\\Sub\\IM2", "Dicom/Sub/IM2"},
        {"", "dicom\\sub\\iM2", "Dicom/Sub/IM2"}, // the smallest of the names equal ignoring case
        {"", "Dicom\\Sub\\linked", "Dicom/Sub/linked"},
        {"", "LINKED\\Sub\\im1", "Linked/Sub/im1"},
        {"", "Dicom\\Sub\\dangling", ""},
        {"", "Dicom\\Sub\\fifo", ""},
        {"", "DICOM\\SUB", ""},
        {"media/", "..\\outside", ""},
        {"media/", "out", ""},
        {"media/", "OUT", ""},
        {"media/", "absolute", ""},
        {"media/", "Up\\Sub\\im1", ""},
        {"media/", "up\\sub\\IM1", ""},
        {"media/", "staying", "media/staying"},
        {"", "Dicom/Sub\\im1", ""},
        {"", "", ""},
        {"", "Dicom\\Sub\\im1\\", ""},
    };
    // Each ID on its own, and all through one finder per folder as a walk shares its listings.
    std::map<std::string, MediaFileFinder> finders;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileId);
        // An empty expectation stays an empty text. Passing it through dir.file would give the
        // folder itself.
        const std::string expected = *c.found == '\0' ? std::string() : dir.file(c.found);
        EXPECT_EQ(MediaFileFinder(dir.file(c.folder)).find(c.fileId), expected);
        // try_emplace builds a finder at the first case of a folder and returns the same one
        // afterwards. Listings kept from earlier lookups must not change a later answer.
        MediaFileFinder& shared = finders.try_emplace(c.folder, dir.file(c.folder)).first->second;
        EXPECT_EQ(shared.find(c.fileId), expected);
    }
}

TEST_F(MediaIndex, MediaListsNameSeveralDirectories) {
    makeEmptyFiles(home.file(""), {"m1/A", "m2/B", "m3/C"});
    const std::string first = writeDicomDir(
        home.file("m1/DICOMDIR"), {{"STUDY", "", kStudy}, {"SERIES", "", kSeries}, {"IMAGE", "A", kImage1}});
    // This study has no date, which matters for the incomplete list further down.
    const std::string second = writeDicomDir(home.file("m2/DICOMDIR"),
                                             {{"STUDY", "", "(0010,0020) LO [P1]\n(0020,000d) UI [1.2.4]\n"},
                                              {"SERIES", "", kSeries},
                                              {"IMAGE", "B", kImage2}});
    const std::string third = writeDicomDir(
        home.file("m3/DICOMDIR"),
        {{"STUDY", "", "(0010,0020) LO [P2]\n(0020,000d) UI [1.2.5]\n(0008,0020) DA [20200101]\n"},
         {"SERIES", "", "(0020,000e) UI [1.2.5.1]\n"},
         {"IMAGE", "C", "(0008,0018) UI [1.2.5.1.1]\n"}});
    // The list announces three sections but has no second one, and the gap must not end the
    // reading. The key Depertment is spelled this way in the list and comes out as Department in
    // the index.
    writeMediaList(home.file("gap.LST"), 3, {{1, first, "R1"}, {3, third, ""}},
                   "[Patient]\nPatientId=P1\nPatientName=Yamada^Taro\nBirthDate=1970/01/02\nSex=M\n"
                   "[Institution]\nName=Hospital\nDepertment=Radiology\nRefDoctor=Dr\n");
    // Both images indexed, with the list's own keys (empty where the list has none).
    const std::string bothIndexed =
        "index: [file] version fullpath hasInformation Patient_ID Patient_Name Birth_Date Sex "
        "Institution_Name "
        "Department ReferrenceDoctor [1.2.3] STUDYINFO 1.2.3.1.1 [1.2.5] STUDYINFO 1.2.5.1.1 ";
    EXPECT_EQ(outcome(app, home.file("gap.LST"), home.file("")), bothIndexed);
    const std::string ini = readIni(app.getProfilePath("") + "index.kyx");
    // The list has the date as 1970/01/02, and the index holds it without the slashes.
    EXPECT_EQ(valueOf(ini, "file", "Birth_Date"), "19700102");
    EXPECT_EQ(valueOf(ini, "file", "Department"), "Radiology");
    EXPECT_EQ(valueOf(ini, "file", "hasInformation"), "true");
    // The position of the report id among the study's columns, counted from 0, which is empty when
    // a directory is opened without a list.
    EXPECT_EQ(fields(valueOf(ini, "1.2.3", "STUDYINFO"))[23], "R1") << "the entry's report id";

    // In the incomplete list the second directory has a study without a date. That turns the whole
    // list into paths, those of the first directory included. The lower-case ending is not taken
    // for a media list, a count of 0 gives nothing to open, and a list whose directory does not
    // exist fails.
    const struct {
        const char* name;
        int count;
        std::vector<ListEntry> entries;
        std::string outcome;
    } lists[] = {
        // Only the sections the file holds are looked up, not two thousand million.
        {"huge.LST", 2147483647, {{1, first, ""}, {3, third, ""}}, bothIndexed},
        {"incomplete.LST", 2, {{1, first, ""}, {2, second, ""}}, "list: m1/A m2/B "},
        {"lower.lst", 1, {{1, first, ""}}, "failed"}, // read as a DICOMDIR
        {"none.LST", 0, {{1, first, ""}}, "failed"},
        {"broken.LST", 2, {{1, home.file("no/DICOMDIR"), ""}}, "failed"},
    };
    for (const auto& list : lists) {
        SCOPED_TRACE(list.name);
        writeMediaList(home.file(list.name), list.count, list.entries);
        EXPECT_EQ(outcome(app, home.file(list.name), home.file("")), list.outcome);
    }
    // The last case fails, and the index of an earlier one must not remain as a file for the
    // viewer.
    EXPECT_TRUE(app.getViewerFiles().empty());
}

TEST_F(MediaIndex, WhatIsNotARegularFileEndsTheStartupAtOnce) {
    // Opening a pipe for reading waits until somebody writes to it, so a start that opened it like
    // a file would hang.
    const std::string fifo = home.file("fifo/DICOMDIR");
    const std::string fifoList = home.file("fifo.LST");
    std::filesystem::create_directories(home.file("fifo"));
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(fifoList.c_str(), 0600), 0);
    // The list itself is a regular file and the pipe is hidden in its entry. The log is still
    // expected to name the list, the path that was opened.
    writeMediaList(home.file("naming-fifo.LST"), 1, {{1, fifo, ""}});
    std::filesystem::create_directories(home.file("folder.LST"));
    for (const std::string& path : {fifo, fifoList, home.file("naming-fifo.LST"), home.file("folder.LST"),
                                    home.file("fifo/"), std::string("/dev/null")}) {
        SCOPED_TRACE(path);
        // Starts as true, so the check below passes only when the call has really come back with
        // false.
        bool opened = true;
        // Gets the pipes together with the call, so that it can tell whether the call came back
        // without anybody opening their other end.
        EXPECT_TRUE(returnsUnaided(
            {fifo, fifoList}, [&] { return app.openDirFile(path); }, opened));
        EXPECT_FALSE(opened);
        EXPECT_TRUE(app.getViewerFiles().empty());
        EXPECT_NE(home.log(app).find("the media file cannot be read (a DICOMDIR or media list, and a regular "
                                     "file): " +
                                     path),
                  std::string::npos);
    }
}

TEST(MediaIndexProfileFolder, EveryStartMakesTheProfileFolderPrivate) {
    // This test does not use the fixture, because each mode needs a home and an application of its
    // own. It therefore has to look for the programs itself.
    if (!haveDcmtk()) {
        KY_SKIP_WITHOUT_PEER("DCMTK");
    }
    // Without a log nothing else makes the folder before the start-up mode writes into it.
    for (const std::string mode : {"/Media:", "/PatientXml:", ""}) {
        SCOPED_TRACE(mode);
        ModeHome home;
        // Overwrites the settings before the application exists, so that the start does not make
        // the folder for its log.
        kytest::writeFile(home.file("KyLocal.ini"), "[LOG]\nEXIST=false\n");
        makeEmptyFiles(home.file("cd/"), {"A"});
        const std::string dicomDir = writeDicomDir(home.file("cd/DICOMDIR"), {{"IMAGE", "A", kImage1}});
        kytest::writeFile(home.file("p.xml"), "<root><file_list><p>a.dcm</p></file_list></root>");
        KyClientApp app;
        ASSERT_TRUE(app.KyApp::InitInstance());
        ASSERT_TRUE(app.loadTagDic(132));
        // The media mode takes the directory, the XML mode the file p.xml, and the third start
        // runs without any argument.
        const std::string argument = mode == "/Media:" ? mode + dicomDir
                                     : mode.empty()    ? std::string()
                                                       : mode + home.file("p.xml");
        app.setRawCommandLine(argument);
        ASSERT_TRUE(app.readCommandLine());
        // The path is set in the media mode alone. The import below is called in each mode and has
        // to leave the other two as they are.
        if (!app.getMediaPath().empty()) {
            EXPECT_TRUE(app.openDirFile(app.getMediaPath()));
        }
        app.importPatientXmlFiles();
        // The media and the XML mode each leave one file for the viewer, and the plain start none.
        EXPECT_EQ(app.getViewerFiles().size(), mode.empty() ? 0u : 1u);
        const std::filesystem::path profile = app.getProfilePath("");
        // The profile path ends in a slash, so the first parent_path only drops it and gives the
        // profile folder itself. The second gives the folder above, and both are checked.
        for (const std::filesystem::path& folder :
             {profile.parent_path(), profile.parent_path().parent_path()}) {
            // The permissions have to be exactly those of the owner, so a single right for the
            // group or for others fails the check.
            EXPECT_EQ(std::filesystem::status(folder).permissions(), std::filesystem::perms::owner_all)
                << folder;
        }
    }
}

} // namespace media_index_test
