// Image records and the series around them: the series columns an image carries, copies added
// to its series, and the media index lines.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/files/LogWriter.h"
#include "core/settings/IniFileManager.h"
#include "imagerec/ImageRecordSeries.h"
#include "records/study/ImageInfo.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StudyInfo.h"
#include "support/TestSupport.h"

namespace {

using Attr = ImageAttribute;

// Splits the line at each comma and keeps empty fields, so a field's index in the result is its
// position in the line. An empty line gives no fields at all.
std::vector<std::string> splitFields(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, ','))
        fields.push_back(field);
    // getline stops at the end of the text without reporting the empty field after a last comma:
    // "a,b," would give two fields instead of three. The index lines checked below can end in
    // empty fields, so their count depends on this.
    if (!line.empty() && line.back() == ',')
        fields.emplace_back();
    return fields;
}

/// A study with one series (UID 1.2.3, number 4) holding one image.
struct StudyWithSeries {
    // The series and the image are built with the address of this member, so the fixture has to
    // stay where it was constructed.
    StudyInfo study{kSourceLocalDatabase};
    SeriesInfo* series = nullptr;
    ImageInfo* image = nullptr;

    StudyWithSeries() {
        study.setValue(StudyColumn::ExamId, "EX01");
        series = new SeriesInfo(&study, false);
        series->setValue(SeriesColumn::SeriesIuid, "1.2.3");
        series->setValue(SeriesColumn::SeriesNumber, "4");
        study.addChild(series);
        image = new ImageInfo(&study, false, 0);
        // UID and number repeat those of the series because addImagesToSeries needs both to find
        // the series an image belongs to.
        image->setAttribute(Attr::SeriesInstanceUid, "1.2.3");
        image->setAttribute(Attr::SeriesNumber, "4");
        image->setAttribute(Attr::SopInstanceUid, "1.2.3.1");
        series->addImage(image);
    }
};

TEST(ImageSeriesTest, CopySeriesAttributes) {
    StudyInfo study(kSourceImageServer);
    SeriesInfo series(&study, false);
    series.setValue(SeriesColumn::SeriesIuid, "1.2.840.9");
    series.setValue(SeriesColumn::SeriesNumber, "7");
    series.setValue(SeriesColumn::Bui, "CHEST");
    series.setValue(SeriesColumn::ModalityReceived, "CT");
    // Set to empty on purpose: the copy must overwrite the image's "old protocol" instead of
    // skipping a column without a value.
    series.setValue(SeriesColumn::ProtocolName, "");
    series.setValue(SeriesColumn::SeriesDescription, "Thorax");
    series.setValue(SeriesColumn::SeriesDate, "20240131");
    series.setValue(SeriesColumn::SeriesTime, "134502");

    for (bool withIds : {false, true}) {
        ImageInfo image(&study, false, 0);
        // These start values differ from the series' own, so a copied ID can be told from one left
        // alone when withIds is false.
        image.setAttribute(Attr::SeriesInstanceUid, "9.9");
        image.setAttribute(Attr::SeriesNumber, "99");
        image.setAttribute(Attr::ProtocolName, "old protocol");
        imagerec::copySeriesAttributes(image, &series, withIds);
        EXPECT_EQ(image.getAttribute(Attr::SeriesInstanceUid), withIds ? "1.2.840.9" : "9.9");
        EXPECT_EQ(image.getAttribute(Attr::SeriesNumber), withIds ? "7" : "99");
        EXPECT_EQ(image.getAttribute(Attr::BodyPartExamined), "CHEST");
        EXPECT_EQ(image.getAttribute(Attr::Modality), "CT");
        EXPECT_EQ(image.getAttribute(Attr::ProtocolName), ""); // an empty column clears
        EXPECT_EQ(image.getAttribute(Attr::SeriesDescription), "Thorax");
        // The series description fills two attributes of the image.
        EXPECT_EQ(image.getAttribute(Attr::Field61), "Thorax");
        EXPECT_EQ(image.getAttribute(Attr::SeriesDate), "20240131");
        EXPECT_EQ(image.getAttribute(Attr::SeriesTime), "134502");
        // The test never sets this attribute: 134502 from the series time comes out as 13:45:02.
        EXPECT_EQ(image.getAttribute(Attr::SeriesTimeDisplay), "13:45:02");
    }
}

// The first argument only names the series, through its UID and number; the images to add come
// from the list. The source study is destroyed before the checks, so a copy that still pointed to
// it or to a listed record would be left dangling.
TEST(ImageSeriesTest, AddImagesToSeriesAddsCopiesOwnedByTheStudy) {
    StudyWithSeries target;
    // The listed records belong to a study that goes away before the copies do.
    auto other = std::make_unique<StudyInfo>(kSourceLocalDatabase);
    ImageInfoList listed(true);
    for (const char* frame : {"1", "2"}) {
        auto* record = new ImageInfo(other.get(), false, 1);
        // Both records get the same SOP Instance UID and differ by frame number, so this also
        // shows that copies sharing a UID are all added.
        record->setAttribute(Attr::SopInstanceUid, "1.2.3.9");
        record->setAttribute(Attr::FrameNumber, frame);
        record->addFrame(record->createFrame(5));
        listed.push_back(record);
    }
    ASSERT_TRUE(imagerec::addImagesToSeries(*target.image, listed));
    // The records (and the frames they own) go before their study does.
    for (ImageInfo* record : listed)
        delete record;
    // The pointers are already deleted, so the list must be emptied before anything walks it
    // again.
    listed.clear();
    other.reset();
    ASSERT_EQ(target.series->getImageCount(), 3);
    // Index 0 is the fixture's own image. The copies follow in list order, so the index equals the
    // frame number each was given.
    for (int i = 1; i < 3; ++i) {
        const ImageInfo* copy = target.series->getImage(static_cast<unsigned>(i));
        EXPECT_EQ(copy->getAttribute(Attr::FrameNumber), std::to_string(i));
        EXPECT_EQ(copy->getSkipModalityLut(), 1);
        EXPECT_EQ(copy->getOwner(), &target.study);
        ASSERT_EQ(copy->getFrames().size(), 1u);
        // Frames have an owner of their own, which must be moved to the new study along with the
        // copy's.
        EXPECT_EQ(copy->getFrames()[0]->getOwner(), &target.study);
    }

    // An image whose series the study does not hold adds nothing.
    ImageInfo stray(&target.study, false, 0);
    stray.setAttribute(Attr::SeriesInstanceUid, "1.2.3");
    // The UID matches the fixture's series but the number is 5 instead of 4, which is enough to
    // find no series.
    stray.setAttribute(Attr::SeriesNumber, "5");
    ImageInfoList one(false);
    one.push_back(target.image);
    EXPECT_FALSE(imagerec::addImagesToSeries(stray, one));
    ImageInfo orphan(nullptr, false, 0);
    EXPECT_FALSE(imagerec::addImagesToSeries(orphan, one));
    EXPECT_EQ(target.series->getImageCount(), 3);
}

TEST(MediaIndexLineTest, FieldsInOrder) {
    StudyWithSeries s;
    // The loop leaves attributes 0 and 4 as they are. The SOP Instance UID has to keep its value,
    // since a text such as "a4" is refused as a key.
    ImageInfo& image = *s.image;
    // Every attribute the line reads holds its own index, so the line shows where each went.
    for (int i = 0; i < ImageInfo::kAttributeCount; ++i)
        if (i != 0 && i != 4)
            image.setAttribute(static_cast<Attr>(i), "a" + std::to_string(i));
    // Forty fields, ten to a row. The numbers are positions in ImageAttribute, so inserting an
    // enumerator changes them even when the line's order stays the same. Field 35, the frame
    // count, is empty here, and field 36 takes the text passed by the caller.
    const std::string expected = "a42,a43,a44,a45,a46,,a3,a14,a15,a8,"
                                 "a9,a11,a7,,,a28,a23,a18,a19,a21,"
                                 ",,a25,a26,a24,a27,a17,,a20,a13,"
                                 "a16,a1,a22,,a10,,given,a35,a36,a37";
    IniFileManager ini;
    ASSERT_TRUE(imagerec::writeMediaIndexLine(image, ini, "given"));
    EXPECT_EQ(ini.getValue("EX01", "1.2.3.1", "-"), expected);
}

// A comma becomes ^c^ and a line break ^n^, with "\r\n" counted as one break: "a,b\r\nc" gives
// a^c^b^n^c. Both the comments and the given text are escaped this way.
TEST(MediaIndexLineTest, EscapesAndFrameCount) {
    const struct {
        const char* what;
        const char* comments;
        // Counts of 0 and 1 leave the field empty; from 2 on the number is written.
        int frames;
        const char* text;
        const char* commentsField;
        const char* framesField;
        const char* textField;
    } cases[] = {
        {"plain", "fine", 1, "", "fine", "", ""},
        {"comma and line breaks", "a,b\r\nc\nd\re", 0, "x", "a^c^b^n^c^n^d^n^e", "", "x"},
        {"three frames", "", 3, "", "", "3", ""},
        {"a given text with a comma stays one field", "", 2, "p,q\nr", "", "2", "p^c^q^n^r"},
    };
    for (const auto& c : cases) {
        StudyWithSeries s;
        s.image->setAttribute(Attr::ImageComments, c.comments);
        s.image->setFrameCount(c.frames);
        IniFileManager ini;
        ASSERT_TRUE(imagerec::writeMediaIndexLine(*s.image, ini, c.text)) << c.what;
        const std::vector<std::string> fields = splitFields(ini.getValue("EX01", "1.2.3.1", ""));
        // A comma left unescaped would add a field and shift those after it, so the count is
        // checked before any index is used.
        ASSERT_EQ(fields.size(), 40u) << c.what;
        EXPECT_EQ(fields[32], c.commentsField) << c.what;
        EXPECT_EQ(fields[35], c.framesField) << c.what;
        EXPECT_EQ(fields[36], c.textField) << c.what;
    }
}

TEST(MediaIndexLineTest, RefusesKeysAndSectionsThatBreakTheFile) {
    kytest::TempDir dir;
    LogWriter log(0, dir.path().c_str(), "media", 0);
    // The logger is shared by all IniFile users, so it has to be taken off again before log goes
    // out of scope. A fatal assertion in the loop would return from the test with it still set.
    IniFile::setLogger(&log);
    const struct {
        const char* what;
        // A UID may have up to 64 characters, digits and dots; 63 ones and a dot just fit, so a
        // dot at the end is accepted. The exam ID is checked for line breaks: "EX01]\nX=1\n[Y" put
        // between brackets would read back as two sections and an extra key.
        std::string uid, examId;
        bool written;
    } cases[] = {
        {"a UID", "1.2.840.10008.99", "EX01", true},
        {"64 characters", std::string(63, '1') + ".", "EX01", true},
        {"65 characters", std::string(64, '1') + ".", "EX01", false},
        {"empty", "", "EX01", false},
        {"a key that starts a section", "1.2]\n[evil", "EX01", false},
        {"a key with =", "1.2=3", "EX01", false},
        {"letters", "1.2.abc", "EX01", false},
        {"a section with a line break", "1.2.3", "EX01]\nX=1\n[Y", false},
        {"a section with a bracket reads back", "1.2.3", "EX]01", true},
    };
    for (const auto& c : cases) {
        StudyWithSeries s;
        s.study.setValue(StudyColumn::ExamId, c.examId);
        s.image->setAttribute(Attr::SopInstanceUid, c.uid);
        // Gives field 3 a known value to look for after the text is read back.
        s.image->setAttribute(Attr::Modality, "CT");
        IniFileManager ini;
        EXPECT_EQ(imagerec::writeMediaIndexLine(*s.image, ini, ""), c.written) << c.what;
        // What was written reads back from the saved text as the one key it was.
        IniFileManager reread;
        const std::string text = ini.toString();
        reread.parseText(text.data(), static_cast<int>(text.size()));
        std::vector<std::string> sections;
        reread.getSectionNames(sections, "");
        if (c.written) {
            // Comparing the whole list also catches an extra section, not just a missing one.
            EXPECT_EQ(sections, std::vector<std::string>{c.examId}) << c.what;
            EXPECT_EQ(splitFields(reread.getValue(c.examId, c.uid, "")).at(3), "CT") << c.what;
        } else {
            // A refused line must not leave even an empty section behind.
            EXPECT_TRUE(sections.empty()) << c.what;
        }
    }
    IniFile::setLogger(nullptr);
    const std::string logged = kytest::readFile(log.currentFile());
    EXPECT_NE(
        logged.find("writeMediaIndexLine(1) media index line refused: the SOP Instance UID is not a UID: "
                    "\"1.2.abc\""),
        std::string::npos)
        << logged;
    EXPECT_NE(logged.find("the study key holds a line break"), std::string::npos) << logged;
}

// Without a study there is no exam ID to name the section, so the call fails and writes nothing
// although the UID is valid.
TEST(MediaIndexLineTest, NeedsAnOwningStudy) {
    ImageInfo image(nullptr, false, 0);
    image.setAttribute(Attr::SopInstanceUid, "1.2.3");
    IniFileManager ini;
    EXPECT_FALSE(imagerec::writeMediaIndexLine(image, ini, ""));
    EXPECT_TRUE(ini.isEmpty());
}

} // namespace
