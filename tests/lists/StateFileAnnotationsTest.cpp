// Annotations of viewer state files taken over into a local study's annotation files, with the
// annotation library's own sets: which stack positions a layout reads, which image of a stack
// an entry means, the files written (read back by the image records and by Python's
// configparser) and their deletion.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "annot/AnnotationSets.h"
#include "core/settings/IniFileManager.h"
#include "lists/StateFileAnnotations.h"
#include "lists/StudyCommandTestHost.h"
#include "records/study/ImageInfo.h"
#include "records/study/SeriesInfo.h"
#include "shell/CommandIds.h"
#include "support/TestSupport.h"

namespace state_file_annotations_test {

constexpr const char* kStudyUid = "1.2.5";

/// One annotation object section of the state file: a line, or an arrow for odd numbers.
std::string objectSection(int position, int number) {
    // The end point carries the number, so a test can tell which object was copied: number 2 gives
    // a line with END=12,40 and number 5 an arrow with END=15,40.
    return "[ANT:" + std::to_string(position) + ":" + std::to_string(number) +
           "]\nTYPE=" + (number % 2 != 0 ? "arrow" : "line") +
           "\nSTART=1,2\nEND=" + std::to_string(10 + number) + ",40\n";
}

/// A stack of the whole study whose first image carries one annotation.
std::string stackWithOneAnnotation(int position) {
    // "ANT:1:1=2" reads as image 1, entry 1, object 2; the object itself stands in the section
    // [ANT:position:2]. No series is named, so the stack covers the whole study.
    return "[STACK:" + std::to_string(position) + "]\nSTUDY:1=" + kStudyUid + "\nANT:1:1=2\n" +
           objectSection(position, 2);
}

// Gives the tests a local study with series of three and two images, shown and selected in a study
// view, so that a command acts on it at once.
class StateFileAnnotationsTest : public testing::Test {
protected:
    StateFileAnnotationsTest() {
        // The annotation sets have to be installed before a command loads annotations, and the
        // destructor takes them out again because the factory is shared by the whole process.
        installAnnotationSets();
        study = f.host.addStudy(kSourceLocalDatabase, {{StudyColumn::StudyIuid, kStudyUid}});
        series1 = addSeries("1", 3);
        series2 = addSeries("2", 2);
        f.show();
        f.selectStudies({study});
    }
    ~StateFileAnnotationsTest() override { AnnotationSetFactory::install(nullptr); }

    SeriesInfo* addSeries(const std::string& number, int images) {
        auto* series = new SeriesInfo(study, false);
        const std::string uid = std::string(kStudyUid) + "." + number;
        series->setValue(SeriesColumn::SeriesIuid, uid);
        series->setValue(SeriesColumn::SeriesNumber, number);
        for (int i = 1; i <= images; ++i) {
            auto* image = new ImageInfo(study, false, 0);
            image->setAttribute(ImageAttribute::SopInstanceUid, uid + "." + std::to_string(i));
            image->setAttribute(ImageAttribute::SeriesInstanceUid, uid);
            image->setAttribute(ImageAttribute::SeriesNumber, number);
            image->setAttribute(ImageAttribute::InstanceNumber, std::to_string(i));
            // The annotation file is named after this path: image 2 of series 1 gets s1_2.0.at5 in
            // the temporary folder. The .dcm files themselves are not created.
            image->setDicomPath(dir.file("s" + number + "_" + std::to_string(i) + ".dcm"));
            series->addImage(image);
        }
        study->addChild(series);
        return series;
    }

    /// Takes the annotations of the state file over with command 32938; the message shown.
    std::string load(const std::string& state) {
        // Repeated calls overwrite the same state file. Earlier boxes are kept, so if a command
        // showed no message, the text of the previous one would be returned.
        kytest::writeFile(dir.file("state.prs"), state);
        f.commands.chosenPath = dir.file("state.prs");
        f.view.onCommand(cmd::kLoadAnnotations);
        return f.boxes.empty() ? std::string() : f.boxes.back();
    }

    std::vector<std::string> annotationFiles() const {
        std::vector<std::string> names;
        for (const std::string& name : kytest::namesIn(dir.path())) {
            // The size test comes first, because compare() throws when its start lies beyond the
            // end of the name, which would happen for names under four characters.
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".at5") == 0) {
                names.push_back(name);
            }
        }
        return names;
    }

    // Declared before the command view, so the folder outlives it and the log that one test opens
    // inside it.
    kytest::TempDir dir;
    kytest::CommandView f;
    StudyInfo* study = nullptr;
    SeriesInfo* series1 = nullptr;
    SeriesInfo* series2 = nullptr;
};

TEST_F(StateFileAnnotationsTest, TheLayoutDecidesWhichStackPositionsAreRead) {
    // Ten stacks with one annotation each, so the number in the message equals the number of
    // positions read.
    std::string stacks;
    for (int position = 1; position <= 10; ++position) {
        stacks += stackWithOneAnnotation(position);
    }
    // SINGLE counts one monitor, so 2 x 2 gives 4 although two monitors are set. Without it the
    // monitors multiply: 1 x 2 on two gives 4, and SPLIT=3 with 1 x 1 gives 2 x 3 = 6. JOIN counts
    // its 2 x 3 once. MONFUL:1 makes the first monitor a single position, so 1 + 4 = 5. Negative
    // and zero values count as one.
    const struct {
        const char* layout;
        const char* monitors; ///< MONITOR_ROWCOL of the local settings
        const char* message;
    } cases[] = {
        {"SINGLE=true\nDIVIDE=2,2\n", "2,1", "Read 4 annotations."},
        {"DIVIDE=1,1\n", "3,3", "Read 1 annotation."}, // nine monitors are more than there can be
        {"DIVIDE=1,2\n", "2,1", "Read 4 annotations."},
        {"DIVIDE=1,1\nSPLIT=3\n", "2,1", "Read 6 annotations."},
        {"JOIN=true\nDIVIDE=2,3\n", "2,1", "Read 6 annotations."},
        {"MONFUL:1=true\nDIVIDE=2,2\n", "2,1", "Read 5 annotations."},
        // Counts from the file end at the last stack it holds.
        {"SINGLE=true\nDIVIDE=2000000000,2000000000\n", "1,1", "Read 10 annotations."},
        {"DIVIDE=-3,0\nSPLIT=-1\n", "1,1", "Read 1 annotation."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        f.host.local.setString("MONITOR", "MONITOR_ROWCOL", c.monitors);
        EXPECT_EQ(load(std::string("[LAYOUT]\n") + c.layout + stacks), c.message);
    }
    EXPECT_EQ(f.commands.fileChoices.back().first, "Specify a file that contains annotations.");
    EXPECT_EQ(f.commands.fileChoices.back().second,
              "Status file.(*.prs;*.prsa;*.pr1;*.pr1a)|*.prs;*.prsa;*.pr1;*.pr1a|All(*.*)|*.*||");
}

TEST_F(StateFileAnnotationsTest, OnlyTheStackSectionsPresentAreVisited) {
    // Two stacks far apart in a layout of 1.6 thousand million positions: walking every position
    // up to the last takes minutes.
    f.host.local.setString("MONITOR", "MONITOR_ROWCOL", "1,1");
    // 40000 x 40000 covers position 999999999, so both annotated stacks count. The stack 0999
    // holds no ANT entry and adds nothing to the total.
    const std::string state = "[LAYOUT]\nSINGLE=true\nDIVIDE=40000,40000\n" + stackWithOneAnnotation(3) +
                              stackWithOneAnnotation(999999999) + "[STACK:0999]\nSTUDY:1=1.2.5\n";
    // A steady clock is used because a change of the system time must not affect the measured
    // span.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(load(state), "Read 2 annotations.");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    // A layout too small for the far stack leaves it out.
    EXPECT_EQ(load("[LAYOUT]\nSINGLE=true\nDIVIDE=2,2\n" + stackWithOneAnnotation(3) +
                   stackWithOneAnnotation(999999999)),
              "Read 1 annotation.");
}

TEST_F(StateFileAnnotationsTest, AStackOfAnotherStudyOrAViewModeContributesNothing) {
    // The first study matches, but one foreign study is enough to leave out the whole stack,
    // including the entry for its first image.
    EXPECT_EQ(load("[STACK:1]\nSTUDY:1=1.2.5\nSTUDY:2=1.2.6\nANT:1:1=2\n" + objectSection(1, 2)),
              "Annotations were not found.");
    EXPECT_EQ(load("[STACK:1]\nSTUDY:1=1.2.5\nVIEWMODE=mpr\nANT:1:1=2\n" + objectSection(1, 2)),
              "Annotations were not found.");
    EXPECT_EQ(load("[STACK:1]\nSTUDY:1=1.2.5\nPRESS:COUNT=1\nANT:1:1=2\n" + objectSection(1, 2)),
              "Annotations were not found.");
    EXPECT_TRUE(annotationFiles().empty());
    // The path is set directly, since load() would create the file that has to be missing.
    f.commands.chosenPath = dir.file("missing.prs");
    f.view.onCommand(cmd::kLoadAnnotations);
    EXPECT_EQ(f.boxes.back(), "Failed to load the status file.");
}

TEST_F(StateFileAnnotationsTest, TwoSeriesOfOneStackAreOrderedTogether) {
    // Series 2 named first; the images still follow the series order: 1.1 1.2 1.3 2.1 2.2, the
    // instance numbers ascending with DESC true.
    const std::string state = "[STACK:1]\nSTUDY:1=1.2.5\nSERIES:1=1.2.5.2\nNO:1=2\nSTUDY:2=1.2.5\n"
                              "SERIES:2=1.2.5.1\nNO:2=\nDESC=true\n"
                              "ANT:1:1=2\nANT:4:1=4\nANT:5:1=6\nANT:5:2=8\n" +
                              objectSection(1, 2) + objectSection(1, 4) + objectSection(1, 6) +
                              objectSection(1, 8);
    // Entry 1 means image 1.1, entry 4 image 2.1 and entry 5 image 2.2, which gets two objects.
    // Four annotations therefore end up in three files.
    EXPECT_EQ(load(state), "Read 4 annotations.");
    EXPECT_EQ(annotationFiles(), (std::vector<std::string>{"s1_1.0.at5", "s2_1.0.at5", "s2_2.0.at5"}));

    // Without DESC the instance numbers descend within each series.
    EXPECT_EQ(load("[STACK:1]\nSTUDY:1=1.2.5\nANT:1:1=2\n" + objectSection(1, 2)), "Read 1 annotation.");
    // With descending numbers the first image of the stack is the third of series 1, so object 2
    // is expected in the file of s1_3.
    IniFileManager written;
    ASSERT_TRUE(written.load(dir.file("s1_3.0.at5").c_str()));
    EXPECT_EQ(written.getString("ANT:1", "END", ""), "12,40");

    // The originals of the list are left alone: only the files changed.
    EXPECT_EQ(series1->getImage(0)->getAnnotation(false), nullptr);
}

TEST_F(StateFileAnnotationsTest, EntriesUpToTheFirstBelowOneAreLoaded) {
    // The third entry is 0 and ends the list for the image, so object 2 in the fourth entry is not
    // taken although its section exists.
    EXPECT_EQ(load("[STACK:1]\nSTUDY:1=1.2.5\nSERIES:1=1.2.5.2\nNO:1=2\nDESC=true\n"
                   "ANT:1:1=5\nANT:1:2=7\nANT:1:3=0\nANT:1:4=2\n" +
                   objectSection(1, 5) + objectSection(1, 7) + objectSection(1, 2)),
              "Read 2 annotations.");
    const std::string path = dir.file("s2_1.0.at5");
    // A separate image record reads the file back, which proves that the file alone carries the
    // annotations.
    ImageInfo reader(study, false, 0);
    IniFileManager file;
    ASSERT_TRUE(file.load(path.c_str()));
    reader.loadAnnotations(file);
    ASSERT_NE(reader.getAnnotation(false), nullptr);
    EXPECT_EQ(reader.getAnnotation(false)->getCount(), 2);

    const kytest::RunResult python = kytest::run(
        {"python3", "-c",
         "import configparser, sys\n"
         "c = configparser.ConfigParser(interpolation=None)\n"
         "c.optionxform = str\n"
         "c.read(sys.argv[1], encoding='utf-8')\n"
         "print(c['ANNOTATION']['COUNT'], c['ANT:1']['TYPE'], c['ANT:1']['END'], c['ANT:2']['TYPE'])\n",
         path});
    // Objects 5 and 7 are renumbered to 1 and 2 in the file. Both are arrows because their numbers
    // are odd, and 10 + 5 gives the end point 15,40.
    EXPECT_EQ(python.out, "2 arrow 15,40 arrow\n") << python.err;
    // The mask drops the bits beyond read, write and execute; what remains must be read and write
    // for the owner alone.
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_NE(kytest::readFile(path).find("\r\n"), std::string::npos);
}

// An empty frame counts as 0. Only the last extension is cut, in either case of letters, and a
// folder called x.dcm is left as it is. A name without an extension just gets the suffix. A frame
// that is not a number, or a missing path, gives an empty name, meaning no file.
TEST(StateFileAnnotationNames, FollowTheReadersRule) {
    StudyInfo study(kSourceLocalDatabase);
    const struct {
        const char* path;
        const char* frame;
        const char* file;
    } cases[] = {
        {"/x/a.dcm", "", "/x/a.0.at5"},
        {"/x/a.dcm", "2", "/x/a.2.at5"},
        {"/x/a.DCM", "", "/x/a.0.at5"},
        {"/x.dcm/b.dcm.dcm", "", "/x.dcm/b.dcm.0.at5"},
        {"/x/noext", "1", "/x/noext.1.at5"},
        {"/x/a.dcm", "1a", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ImageInfo image(&study, false, 0);
        image.setDicomPath(c.path);
        image.setAttribute(ImageAttribute::FrameNumber, c.frame);
        EXPECT_EQ(StateFileAnnotations::annotationFile(image), c.file);
    }
}

TEST_F(StateFileAnnotationsTest, DeletingCountsTheFilesThatWereThere) {
    // Nothing exists yet, so this covers the message for a count of zero.
    f.view.onCommand(cmd::kDeleteAnnotations);
    EXPECT_EQ(f.boxes.back(), "Annotations were not found.");
    kytest::writeFile(dir.file("s1_1.0.at5"), "[ANNOTATION]\r\nCOUNT=0\r\n");
    // The content is no valid annotation file, yet it has to be deleted and counted: only its
    // existence matters.
    kytest::writeFile(dir.file("s2_2.0.at5"), "x");
    // Matches no image of the study and must survive, which shows that deletion goes by the images
    // and not by the extension.
    kytest::writeFile(dir.file("other.0.at5"), "x");
    f.view.onCommand(cmd::kDeleteAnnotations);
    EXPECT_EQ(f.boxes.back(), "Deleted annotations for 2 items.");
    EXPECT_EQ(annotationFiles(), (std::vector<std::string>{"other.0.at5"}));
    // One file alone checks the singular wording.
    kytest::writeFile(dir.file("s2_2.0.at5"), "x");
    f.view.onCommand(cmd::kDeleteAnnotations);
    EXPECT_EQ(f.boxes.back(), "Deleted annotations for 1 item.");
}

TEST_F(StateFileAnnotationsTest, OnlyLocalStudiesAndFailedSavesAreCounted) {
    // An image whose folder is a file: its annotation file cannot be written, and the message
    // says so.
    kytest::writeFile(dir.file("blocker"), "a file where a folder belongs");
    // A regular file stands where the folder should be, so creating the file below it fails
    // whatever rights the user has.
    series1->getImage(0)->setDicomPath(dir.file("blocker/s1_1.dcm"));
    // Without a log there would be nowhere to look up which image failed, and the message sends
    // the user there.
    f.host.log = std::make_unique<LogWriter>(LOG_DEBUG, dir.path().c_str(), "annotations", 30);
    EXPECT_EQ(load("[STACK:1]\nSTUDY:1=1.2.5\nSERIES:1=1.2.5.1\nNO:1=1\nDESC=true\nANT:1:1=2\n"
                   "ANT:2:1=2\n" +
                   objectSection(1, 2)),
              "Read 2 annotations.\nAnnotation files not written: 1 (see the log).");
    // The failure of the first image must not stop the second from being written. The message
    // still counts both as read.
    EXPECT_EQ(annotationFiles(), (std::vector<std::string>{"s1_2.0.at5"}));
    // The log names the failed image by its instance identifier, 1.2.5.1.1.
    EXPECT_NE(kytest::readFile(f.host.log->currentFile()).find("1.2.5.1.1"), std::string::npos);

    StudyInfo* server = f.host.addStudy(kSourceImageServer, {{StudyColumn::StudyIuid, "1.2.6"}});
    f.show();
    f.selectStudies({server});
    // The number of file dialogs is noted first; it must not grow, because the refusal has to come
    // before a file is asked for.
    const std::size_t choices = f.commands.fileChoices.size();
    for (int command : {cmd::kLoadAnnotations, cmd::kDeleteAnnotations}) {
        f.view.onCommand(command);
        EXPECT_EQ(f.boxes.back(), "Only studies on local server are editable.");
    }
    EXPECT_EQ(f.commands.fileChoices.size(), choices);
}

} // namespace state_file_annotations_test
