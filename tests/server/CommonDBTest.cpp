/*
 * Covers two things a requester needs for its servers. The first is the switch to the shared
 * database schema, which changes template names, the SQL function name and the WHERE text, and
 * depends on a global option together with a main-server flag. The second is the ownership of the
 * DICOMweb image source: a requester owns it, its thin-slice requester sees the same pointer, and
 * a study server finds one through an installed resolver. Destructor counts show who deletes what.
 */
#include <gtest/gtest.h>

#include "core/system/SystemHelpers.h"
#include "dicom/SFDicomFile.h"
#include "server/CommonDB.h"
#include "server/DicomWebImageSource.h"
#include "server/ZubRequester.h"

namespace {

/// Restores the server option after each test.
class CommonDBTest : public ::testing::Test {
protected:
    void TearDown() override { util::setCommonDBFlags(false, false); }
};

TEST_F(CommonDBTest, MapsTemplatesAndFunctionOnlyForTheMainServerInTheMode) {
    // A change needs both the option and the main server, as the last two rows show with one of
    // them off. The function name follows these two flags alone, so it becomes sqlminus_common
    // even where the template text passes unchanged.
    struct Case {
        bool option, mainServer;
        const char* request;
        const char* expected;
        const char* function;
    };
    const Case cases[] = {
        {true, true, "file=SelectStudy26.sql&where=", "file=SelectStudyCommon.sql&where=", "sqlminus_common"},
        {true, true,
         "file=SelectStudy20Count.sql&where=", "file=SelectStudyCountCommon.sql&where=", "sqlminus_common"},
        {true, true, "file=SelectKyLogTraditional.sql&where=", "file=SelectKyLogTraditionalCommon.sql&where=",
         "sqlminus_common"},
        {true, true,
         "file=SelectRefPatient.sql&where=", "file=SelectRefPatientCommon.sql&where=", "sqlminus_common"},
        // compared whole: a longer or shorter text passes
        {true, true, "file=SelectStudy26.sql&where=x", "file=SelectStudy26.sql&where=x", "sqlminus_common"},
        {true, true, "file=SelectStudy26.sql", "file=SelectStudy26.sql", "sqlminus_common"},
        {true, false, "file=SelectStudy26.sql&where=", "file=SelectStudy26.sql&where=", "sqlminus"},
        {false, true, "file=SelectStudy26.sql&where=", "file=SelectStudy26.sql&where=", "sqlminus"},
    };
    for (const Case& c : cases) {
        // The option is global state, so it is set again for each row before the calls that read
        // it.
        util::setCommonDBFlags(c.option, false);
        EXPECT_EQ(getSqlTemplate(c.request, c.mainServer), c.expected) << c.request;
        EXPECT_EQ(getSqlFunctionName("sqlminus", c.mainServer), c.function);
        // A function other than sqlminus keeps its name in both modes.
        EXPECT_EQ(getSqlFunctionName("getImage", c.mainServer), "getImage");
    }
}

TEST_F(CommonDBTest, RewritesWhereForTheSharedSchemaAndDoublesEveryQuote) {
    util::setCommonDBFlags(true, false);
    // The text holds the patient columns to be renamed, one column of each other table, and a
    // value with an escaped quote. Doubling turns 'P''1' into ''P''''1'' and the empty '' into
    // ''''.
    const std::string where = " AND (PatientInfo.Patient_ID = 'P''1') AND (StudyInfo.Modality = 'CT')"
                              " AND (PatientInfo.Patient_Birth_Date >= '19700101') AND (BaseInfo.X = 1)"
                              " AND (PatientInfo.Patient_Name LIKE 'A%' OR PatientInfo.Patient_Kana = ''"
                              " OR PatientInfo.Patient_Alphabet = 'B' OR PatientInfo.Patient_Sex = 'M')";
    EXPECT_EQ(convertWhereForCommonDB(where, true),
              " AND (CP.P_ID = ''P''''1'') AND (SI.Modality = ''CT'') AND (CP.P_BIRTH_DATE >= ''19700101'')"
              " AND (BI.X = 1) AND (CP.P_NAME LIKE ''A%'' OR CP.P_NAME_KANA = '''' OR CP.P_NAME_ALPHA = ''B''"
              " OR CP.P_SEX = ''M'')");
    // With either condition missing the text comes back untouched, quotes included.
    EXPECT_EQ(convertWhereForCommonDB(where, false), where);
    util::setCommonDBFlags(false, false);
    EXPECT_EQ(convertWhereForCommonDB(where, true), where);
}

/// A companion that says nothing; enough to follow who holds it.
class NullImageSource : public DicomWebImageSource {
public:
    explicit NullImageSource(int* destroyed) : m_destroyed(destroyed) {}
    // The counter belongs to the test and must outlive the object.
    ~NullImageSource() override { ++*m_destroyed; }
    bool canRetrieve(const ImageInfo&) const override { return false; }
    std::unique_ptr<SFDicomFile> retrieveDicomFile(const ImageInfo&, CTagDic&, LogWriter*) override {
        return nullptr;
    }
    void retrieveToFile(const ImageInfo&, LogWriter*, const std::string&) override {}
    bool retrieveImage(ImageInfo&, LogWriter*) override { return false; }
    bool retrieveMetadata(const ImageInfo&, LogWriter*, SFDicomFile&) override { return false; }
    bool hasUriThumbnail(const ImageInfo&) const override { return false; }
    void fetchUriThumbnail(ImageInfo&, LogWriter*) override {}
    bool hasRenderedFrameThumbnail(const ImageInfo&) const override { return false; }
    void fetchRenderedFrameThumbnail(ImageInfo&, CTagDic&, LogWriter*) override {}
    bool hasQidoThumbnail(const ImageInfo&) const override { return false; }
    void fetchQidoThumbnail(ImageInfo&, LogWriter*) override {}
    bool isXJpegThumbnail() const override { return false; }
    int getThumbnailMatrix() const override { return 0; }

private:
    int* m_destroyed;
};

TEST(DicomWebCompanion, SharedWithTheThinSliceChainAndDeletedOnceByItsHead) {
    // Declared outside the block, because the requester's destruction at the end of the block
    // still writes to it.
    int destroyed = 0;
    {
        ZubRequester requester(nullptr);
        requester.setServerUrl("http://127.0.0.1:1/a", "http://127.0.0.1:2/b");
        EXPECT_EQ(requester.getDicomWeb(), nullptr);
        auto companion = std::make_unique<NullImageSource>(&destroyed);
        // The move below empties the unique_ptr, so the address is kept here for the comparisons.
        DicomWebImageSource* raw = companion.get();
        requester.setDicomWeb(std::move(companion));
        EXPECT_EQ(requester.getDicomWeb(), raw);
        // The thin-slice requester must exist before its companion can be compared; this requester
        // was given a second address above.
        ASSERT_NE(requester.getThinSlice(), nullptr);
        EXPECT_EQ(requester.getThinSlice()->getDicomWeb(), raw);
        // a new companion replaces and deletes the old one
        requester.setDicomWeb(std::make_unique<NullImageSource>(&destroyed));
        EXPECT_EQ(destroyed, 1);
        EXPECT_EQ(requester.getThinSlice()->getDicomWeb(), requester.getDicomWeb());
    }
    // One deletion came from the replacement and one from the end of the requester. A third would
    // mean that the thin-slice requester had deleted the shared object as well.
    EXPECT_EQ(destroyed, 2);
}

TEST(DicomWebCompanion, AStudyServerResolvesThroughTheInstalledResolver) {
    int destroyed = 0;
    NullImageSource source(&destroyed);
    // The address is passed on and compared with null, but the resolver below does not read
    // through it.
    auto* server = reinterpret_cast<DicomWeb*>(&destroyed); // only its identity matters here
    EXPECT_EQ(DicomWebImageSource::of(server), nullptr);
    // Static, so that the lambda can reach it without a capture.
    static DicomWebImageSource* s_source = nullptr;
    s_source = &source;
    DicomWebImageSource::setResolver([](DicomWeb*) { return s_source; });
    EXPECT_EQ(DicomWebImageSource::of(server), &source);
    // The resolver would return the source for any argument, so this null comes from the lookup
    // itself.
    EXPECT_EQ(DicomWebImageSource::of(nullptr), nullptr);
    // The resolver outlasts the test, while s_source points at a local object; removing it keeps
    // later lookups from reaching a dead one.
    DicomWebImageSource::setResolver(nullptr);
}

} // namespace
