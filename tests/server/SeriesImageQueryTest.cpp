/*
 * Checks how the rows of a series and image answer become series and image records under a study,
 * and how the whole query behaves against a running server process. The parsing tests feed
 * hand-built rows straight to SeriesImageResultHandler and need no connection. The query tests
 * call selectSeriesImage through a ZubRequester and then look at three places: the study, which is
 * filled in place, the request log of the server process, and the message boxes the fixture
 * caught. Child counts build up in a study, so a test that counts from zero makes a new one.
 */
#include <gtest/gtest.h>

#include <memory>

#include "ImageTestSupport.h"
#include "ShownBoxes.h"
#include "core/messages/Messages.h"
#include "dicom/SFDicomFile.h"
#include "platform/base/MessageBox.h"
#include "records/study/ImageInfo.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"
#include "server/SeriesImageQuery.h"
#include "server/ZubRequester.h"
#include "support/DicomFixtures.h"
#include "support/ParseAnswer.h"
#include "support/RecordBytes.h"
#include "support/ZubServerProcess.h"

namespace {

using imagetest::ImageSpec;
using kytest::ZubServerProcess;

/// A row of 47 fields: series UID and number, the image's SOP UID, modality and protocol text.
std::vector<std::string> row(const std::string& series, const std::string& number, const std::string& sop,
                             const std::string& modality = "CT", const std::string& protocol = {}) {
    // Fields 0 to 12 describe the series and field 13 begins the image. The sums 13 + 1 and 13 +
    // 32 therefore name the image's own fields 1 and 32, which are row fields 14 and 45.
    std::vector<std::string> fields(47);
    fields[0] = series;
    fields[1] = number;
    fields[3] = modality;
    fields[13] = sop;
    fields[13 + 1] = "1.2.840.10008.5.1.4.1.1.12.1";
    fields[13 + 32] = protocol;
    return fields;
}

class SeriesImageQueryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { util::loadMessageTable("en"); }
    static const CTagDic* dictionary() { return dicomfix::dictionary(); }

    // Encodes the rows as one complete answer and parses it with a new handler, so no state of the
    // handler carries over from one call to the next.
    void parseRows(StudyInfo& study, const std::vector<std::vector<std::string>>& rows) {
        SeriesImageResultHandler handler(&study, false);
        kytest::parseAnswer(handler, kytest::resultOfRows(rows));
    }

    // Gives null when the child is not a SeriesInfo. The tests dereference the result directly, so
    // they assert the child count before they ask for an index.
    SeriesInfo* series(const StudyInfo& study, unsigned index) {
        return dynamic_cast<SeriesInfo*>(study.getChild(index));
    }

    ShownBoxes boxes;
};

// A row opens a new series when its series UID differs from the row before it; earlier series are
// not searched. The UIDs 1.1, 1.1, 1.2, 1.1 thus give three series with two, one and one images.
// The second row's number "7" is dropped, because the first row of a series sets its columns.
TEST_F(SeriesImageQueryTest, RowsABAGiveThreeSeriesAndTheFirstRowsColumns) {
    StudyInfo study(kSourceImageServer);
    parseRows(study, {row("1.1", "1", "9.1"), row("1.1", "7", "9.2"), row("1.2", "2", "9.3"),
                      row("1.1", "1", "9.4")});
    ASSERT_EQ(study.getChildCount(), 3u);
    EXPECT_EQ(series(study, 0)->getValue(0), "1.1");
    EXPECT_EQ(series(study, 0)->getValue(1), "1");
    EXPECT_EQ(series(study, 0)->getImageCount(), 2);
    EXPECT_EQ(series(study, 2)->getValue(0), "1.1");
    EXPECT_EQ(series(study, 2)->getImage(0)->getAttribute(0), "9.4");
}

// The protocol text of the XA row must reach both value 4 of the series and attribute 46 of the
// image. A row of 13 fields ends before the image part and makes a series without images, while a
// 48th field is refused with an exception.
TEST_F(SeriesImageQueryTest, MovieProtocolAndShortAndLongRows) {
    StudyInfo study(kSourceImageServer);
    std::vector<std::string> seriesOnly(13);
    seriesOnly[0] = "1.3";
    parseRows(study, {row("1.2", "1", "9.1", "XA", "Cine run"), seriesOnly});
    ASSERT_EQ(study.getChildCount(), 2u);
    EXPECT_EQ(series(study, 0)->getValue(4), "Cine run");
    EXPECT_EQ(series(study, 0)->getImage(0)->getAttribute(46), "Cine run");
    EXPECT_EQ(series(study, 1)->getImageCount(), 0);

    std::vector<std::string> tooLong = row("1.4", "1", "9.9");
    tooLong.push_back("x");
    SeriesImageResultHandler handler(&study, false);
    EXPECT_THROW(kytest::parseAnswer(handler, kytest::resultOfRows({tooLong})), ZubReadException);
}

// One answer may add only so many series and images: a row of a few bytes otherwise costs a
// record of kilobytes. Rows past either bound end the answer with a message naming it, and
// the records made so far stay under the study.
TEST_F(SeriesImageQueryTest, SeriesAndImagesPastTheirBoundsEndTheAnswer) {
    // The first number bounds the series and the second the images, as the messages expected below
    // show.
    const answer_bounds::SeriesImageBounds bounds{3, 5};
    struct Case {
        std::vector<std::vector<std::string>> rows;
        unsigned series;
        std::string message;
    };
    // Each row holds nothing but a new series UID, so four rows ask for four series and no image.
    std::vector<std::vector<std::string>> manySeries;
    for (int i = 0; i < 4; ++i)
        manySeries.push_back({"1." + std::to_string(i)});
    // All six rows share one series UID, so only the image bound can be reached.
    std::vector<std::vector<std::string>> manyImages;
    for (int i = 0; i < 6; ++i)
        manyImages.push_back(row("1.1", "1", "9." + std::to_string(i)));
    // The first two cases go one past a bound, with four series against 3 and six images against
    // 5. The last two stop exactly on it and must pass, which catches a comparison that is off by
    // one.
    const Case cases[] = {
        {manySeries, 3, "The answer holds more than 3 records; it was not read further."},
        {manyImages, 1, "The answer holds more than 5 image records; it was not read further."},
        {{manySeries.begin(), manySeries.begin() + 3}, 3, ""},
        {{manyImages.begin(), manyImages.begin() + 5}, 1, ""},
    };
    for (const Case& c : cases) {
        StudyInfo study(kSourceImageServer);
        SeriesImageResultHandler handler(&study, false, bounds);
        // Stays empty when nothing is thrown, so an empty expected message means that the whole
        // answer was read.
        std::string message;
        try {
            kytest::parseAnswer(handler, kytest::resultOfRows(c.rows));
        } catch (const ZubReadException& e) {
            message = e.what();
        }
        EXPECT_EQ(message, c.message) << c.rows.size();
        EXPECT_EQ(study.getChildCount(), c.series) << c.message;
    }
}

// Runs the query against real files: two CT images in one series and a mammography image in
// another. It then repeats the query for an entry with a merged study, over the same server.
TEST_F(SeriesImageQueryTest, StandInStudyWithMammographyHeadersAndMergedEntries) {
    ZubServerProcess server;
    kytest::TempDir files;
    ImageSpec ct1{"1.2.392.7.1.1.1"};
    ImageSpec ct2{"1.2.392.7.1.1.2"};
    ct2.instance = "2";
    ImageSpec mg{"1.2.392.7.1.1.3", "1.2.392.7.1.9", "1.2.840.10008.5.1.4.1.1.1.2", "MG"};
    kytest::run({"mkdir", "-p", server.dataFolder() + "dicom"});
    for (const ImageSpec& spec : {ct1, ct2, mg})
        ASSERT_TRUE(imagetest::makeImage(files, server.dataFolder() + "dicom/" + spec.sopUid + ".dcm", spec));
    ZubRequester requester(nullptr);
    requester.setServerUrl(server.url(), "");
    StudyInfo study(kSourceImageServer);
    study.setRequester(&requester);
    study.setValue(StudyColumn::StudyIuid, imagetest::kStudyUid);
    // The function returns only true or false and tells the reason in a box, so the text of the
    // first box is printed when the assertion fails.
    ASSERT_TRUE(selectSeriesImage(dictionary(), &study, false, false, "", nullptr))
        << (boxes.texts.empty() ? "" : boxes.texts[0]);
    ASSERT_EQ(study.getChildCount(), 2u);
    EXPECT_EQ(series(study, 0)->getImageCount(), 2);
    ImageInfo* mammo = series(study, 1)->getImage(0);
    ASSERT_NE(mammo->getDicom(), nullptr);
    EXPECT_EQ(mammo->getDicom()->getTrimmedString(0x0008, 0x0060), "MG");
    const std::vector<std::string> log = server.requestLog();
    EXPECT_NE(log.back().find("imageType=G"), std::string::npos);
    // %3D%27 is the percent-encoded form of =', so this also shows that the key condition was
    // encoded before it was sent.
    EXPECT_NE(log.front().find("file=SelectSeriesImage19.sql&key=StudyInfo.Study_Instance_UID%3D%27"),
              std::string::npos)
        << log.front();

    // A merged entry asks each merged study's server and sends nothing of its own.
    // The entry's own state becomes its first merged study.
    StudyInfo entry(kSourceImageServer);
    entry.setRequester(&requester);
    entry.setValue(StudyColumn::StudyIuid, imagetest::kStudyUid);
    auto* merged = new StudyInfo(kSourceImageServer);
    merged->setRequester(&requester);
    merged->setValue(StudyColumn::StudyIuid, imagetest::kStudyUid);
    entry.addMergedStudy(merged);
    // Remembers the length of the log so that only the requests of the merged selection are
    // counted below.
    const std::size_t before = server.requestLog().size();
    ASSERT_TRUE(selectSeriesImage(dictionary(), &entry, false, false, "", nullptr)) << boxes.texts.size();
    // Two merged studies with two series each give four children. The entry lists them all, yet
    // the parent of each checked series is the merged study it came from.
    EXPECT_EQ(entry.getChildCount(), 4u);
    EXPECT_EQ(series(entry, 0)->getParent(), entry.getMergedStudies()->at(0));
    std::size_t searches = 0;
    for (std::size_t i = before; i < server.requestLog().size(); ++i)
        searches += server.requestLog()[i].find("SelectSeriesImage19") != std::string::npos;
    // One search for each merged study; a third would mean that the entry had also asked for
    // itself.
    EXPECT_EQ(searches, 2u);
}

// Both failures return false and add one box each, first without any requester and then with an
// address where the connection fails.
TEST_F(SeriesImageQueryTest, WithoutServerOrWithAFailureABoxIsShown) {
    StudyInfo study(kSourceImageServer);
    study.setValue(StudyColumn::StudyIuid, "1.2.3");
    EXPECT_FALSE(selectSeriesImage(dictionary(), &study, false, false, "", nullptr));
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], "not connected server");

    ZubRequester requester(nullptr);
    requester.setServerUrl("http://127.0.0.1:" + std::to_string(kytest::freeLoopbackPort()) + "/x", "");
    study.setRequester(&requester);
    EXPECT_FALSE(selectSeriesImage(dictionary(), &study, false, false, "", nullptr));
    ASSERT_EQ(boxes.texts.size(), 2u);
    // rfind with position 0 tests only the start of the text, since the reason after it depends on
    // the system.
    EXPECT_EQ(boxes.texts[1].rfind("failed to search", 0), 0u);
}

} // namespace
