/*
 * Checks the study searches from the request that is sent to the records that come back. The
 * StudySearchTest cases run selectStudy, selectStudyCount, refreshStudy and the UID searches
 * against a server process, and read the resulting studies, the logged request bodies and the
 * message boxes. The StudyResultHandlerTest cases need no server: they feed built answers to the
 * handlers and check field layout, text conversion and refused rows. The common database flags and
 * the message table are shared state, so a test that changes them has to set them back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "ShownBoxes.h"
#include "core/messages/Messages.h"
#include "core/streams/FileZubStream.h"
#include "core/streams/MemZubStream.h"
#include "core/system/SystemHelpers.h"
#include "core/text/TextUtil.h"
#include "harness/TrickleFile.h"
#include "platform/base/MessageBox.h"
#include "platform/os/CodePage.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"
#include "server/BodyPartCodeMaster.h"
#include "server/StudyResultHandler.h"
#include "server/StudySearch.h"
#include "server/ZubRequester.h"
#include "support/ParseAnswer.h"
#include "support/RecordBytes.h"
#include "support/StudyShownDates.h"
#include "support/ZubServerProcess.h"

namespace {

using kytest::ZubServerProcess;

// E1 and E3 are CT studies and E2 is MR. E2 and E3 share the UID 1.2.2 on purpose, so that a
// search by that UID returns two rows. Only E1 has an annotation count, the text "0".
constexpr const char* kStudies =
    "INSERT INTO PatientInfo (Patient_ID, Patient_Name, Patient_Name_Unicode, Patient_Sex) VALUES"
    " ('P1', 'Yamada^Taro', '山田^太郎', 'M'), ('P2', 'Suzuki', '', 'F');"
    "INSERT INTO BaseInfo VALUES ('E1', 'P1', 'A1'), ('E2', 'P2', 'A2'), ('E3', 'P2', 'A3');"
    "INSERT INTO StudyInfo (Exam_ID, Study_Instance_UID, Study_Date, Modality, Annotation_Count) VALUES"
    " ('E1', '1.2.1', '20200101', 'CT', '0'), ('E2', '1.2.2', '20200215', 'MR', ''),"
    " ('E3', '1.2.2', '20200216', 'CT', '');";

/// The request bodies the stand-in received.
std::vector<std::string> bodies(const ZubServerProcess& server) {
    // The body is what follows the last tab of a log line. Without a tab, rfind gives npos, and
    // npos + 1 wraps to 0, so the whole line is taken.
    std::vector<std::string> found;
    for (const std::string& line : server.requestLog())
        found.push_back(line.substr(line.rfind('\t') + 1));
    return found;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The server process is shared by all tests of the suite and its log keeps growing. Tests
// therefore look at the last body or compare with a length taken beforehand, never with an
// absolute count.
class StudySearchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        util::loadMessageTable("en");
        server::installStudySourceNames();
        server = new ZubServerProcess;
        server->seed(kStudies);
    }
    static void TearDownTestSuite() { delete server; }
    void SetUp() override {
        requester.setServerUrl(server->url(), "");
        requester.setName("Main");
    }
    // The flags outlive the test that sets them; without this reset the next test would send and
    // read the common database layout.
    void TearDown() override { util::setCommonDBFlags(false, false); }

    static ZubServerProcess* server;
    ShownBoxes boxes;
    ZubRequester requester{nullptr};
};

ZubServerProcess* StudySearchTest::server = nullptr;

// The CT condition matches E1 and E3, in that order. E3 belongs to P2, whose Unicode name and
// annotation count are empty, so both columns stay empty there.
TEST_F(StudySearchTest, SearchFillsStudiesWithTheUnicodeNameAndTheAnnotationMarker) {
    StudyInfoList list(true);
    ASSERT_TRUE(selectStudy(&requester, &list, " AND (StudyInfo.Modality = 'CT')", ""));
    ASSERT_EQ(list.size(), 2u);
    const StudyInfo& first = *list[0];
    EXPECT_EQ(first.getSourceKind(), kSourceImageServer);
    EXPECT_EQ(first.getValue(StudyColumn::ExamId), "E1");
    EXPECT_EQ(first.getValue(StudyColumn::NameUnicode), "山田^太郎");
    EXPECT_EQ(first.getValue(StudyColumn::Sex), "M");
    EXPECT_EQ(first.getValue(StudyColumn::AntCount), "*"); // "0" is a text, so it is marked
    EXPECT_EQ(list[1]->getValue(StudyColumn::AntCount), "");
    EXPECT_EQ(list[1]->getValue(StudyColumn::NameUnicode), "");
    EXPECT_EQ(first.getRequesterLink(), &requester);
    EXPECT_TRUE(boxes.texts.empty());
}

// The two conditions are combined: CT alone matches E1 and E3, and with patient P2 only E3 is
// left, so the count falls from 2 to 1.
TEST_F(StudySearchTest, CountAndLeadingCondition) {
    int count = -1;
    ASSERT_TRUE(selectStudyCount(&requester, count, " AND (StudyInfo.Modality = 'CT')", ""));
    EXPECT_EQ(count, 2);
    ASSERT_TRUE(selectStudyCount(&requester, count, " AND (StudyInfo.Modality = 'CT')",
                                 " AND (PatientInfo.Patient_ID = 'P2')"));
    EXPECT_EQ(count, 1);
}

// With the common database flag set, the same condition goes out under another command and
// template, with the table names rewritten. StudyInfo.Modality becomes SI.Modality and
// PatientInfo.Patient_ID becomes CP.P_ID.
TEST_F(StudySearchTest, CommonDatabaseModeSendsTheSharedSchemaAndShiftsFieldsPastTheUnicodeName) {
    util::setCommonDBFlags(true, false);
    const std::size_t before = server->requestLog().size();
    StudyInfoList list(true);
    ASSERT_TRUE(selectStudy(&requester, &list, " AND (StudyInfo.Modality = 'CT')", ""));
    const std::vector<std::string> sent = bodies(*server);
    // Exactly one request: this requester has no ThinSlice address, so no second question follows
    // the search.
    ASSERT_EQ(sent.size(), before + 1);
    const std::string& body = sent.back();
    EXPECT_TRUE(contains(body, "MfcISAPICommand=sqlminus_common&")) << body;
    EXPECT_TRUE(contains(body, "file=SelectStudyCommon.sql&where=")) << body;
    EXPECT_TRUE(contains(body, "SI.Modality")) << body;
    // Each quote is first doubled and then percent-encoded, so 'CT' turns into ''CT'' and then
    // into %27%27CT%27%27.
    EXPECT_TRUE(contains(body, "%27%27CT%27%27")) << body;
    ASSERT_EQ(list.size(), 2u);
    // This layout has no field for the Unicode name, so column 7 stays empty and the later fields
    // move up by one column.
    EXPECT_EQ(list[0]->getValue(StudyColumn::NameUnicode), "");
    EXPECT_EQ(list[0]->getValue(StudyColumn::Sex), "M"); // field 7 of 87 lands in column 8
    EXPECT_EQ(list[0]->getValue(StudyColumn::StudyIuid), "1.2.1");
    int count = 0;
    ASSERT_TRUE(selectStudyCount(&requester, count, " AND (PatientInfo.Patient_ID = 'P2')", ""));
    EXPECT_EQ(count, 2);
    EXPECT_TRUE(contains(bodies(*server).back(), "SelectStudyCountCommon.sql"));
    EXPECT_TRUE(contains(bodies(*server).back(), "CP.P_ID"));
}

// The common database flag is on, yet a sub server must still get the ordinary command, template
// and table names. Its display name is put into the studies it returns, which tells them apart
// from those of the main server.
TEST_F(StudySearchTest, SubServerSendsUnconvertedAndNamesColumn40) {
    util::setCommonDBFlags(true, false);
    ZubRequester sub(nullptr);
    sub.setUpSubServer("Other hospital", server->url(), "H2", "");
    StudyInfoList list(true);
    ASSERT_TRUE(selectStudy(&sub, &list, " AND (StudyInfo.Modality = 'MR')", ""));
    const std::string body = bodies(*server).back();
    EXPECT_TRUE(contains(body, "MfcISAPICommand=sqlminus&file=SelectStudy26.sql&where=")) << body;
    EXPECT_TRUE(contains(body, "StudyInfo.Modality")) << body;
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->getValue(StudyColumn::ServerName), "Other hospital");
    EXPECT_EQ(list[0]->getValue(StudyColumn::NameUnicode), "");
}

TEST_F(StudySearchTest, ThinSliceServerMarksTheStudiesItHolds) {
    ZubServerProcess thinSlice;
    thinSlice.seed(
        "INSERT INTO PatientInfo (Patient_ID) VALUES ('P1');"
        "INSERT INTO BaseInfo VALUES ('T1', 'P1', 'A1');"
        "INSERT INTO StudyInfo (Exam_ID, Study_Instance_UID, Modality) VALUES ('T1', '1.2.1', 'CT');");
    ZubRequester main(nullptr);
    main.setServerUrl(server->url(), thinSlice.url());
    StudyInfoList list(true);
    ASSERT_TRUE(selectStudy(&main, &list, " AND (StudyInfo.Modality = 'CT')", ""));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_TRUE(list[0]->isFoundOnThinSlice());
    EXPECT_FALSE(list[1]->isFoundOnThinSlice());
    EXPECT_TRUE(contains(bodies(thinSlice).back(), "file=SelectStudyUID.sql&where="));

    // By UIDs: one UID asks the ThinSlice server, two do not.
    const std::size_t asked = thinSlice.requestLog().size();
    // The log length of the second server tells whether it was asked: one more entry after the
    // search for a single UID, and still the same number after the search for two.
    StudyInfoList one(true);
    ASSERT_TRUE(selectStudiesByUIDs(&main, &one, {"1.2.1"}));
    ASSERT_EQ(one.size(), 1u);
    EXPECT_TRUE(one[0]->isFoundOnThinSlice());
    EXPECT_EQ(thinSlice.requestLog().size(), asked + 1);
    StudyInfoList two(true);
    ASSERT_TRUE(selectStudiesByUIDs(&main, &two, {"1.2.1", "1.2.2"}));
    EXPECT_EQ(two.size(), 3u); // 1.2.2 names two studies
    EXPECT_EQ(thinSlice.requestLog().size(), asked + 1);
    EXPECT_TRUE(contains(bodies(*server).back(), "StudyInfo.Study_Instance_UID IN ('1.2.1','1.2.2')"));

    // A refresh found there keeps the mark.
    StudyInfo study(kSourceImageServer);
    study.setValue(StudyColumn::StudyIuid, "1.2.1");
    ASSERT_TRUE(refreshStudy(&main, &study));
    EXPECT_TRUE(study.isFoundOnThinSlice());
}

// A refresh succeeds only when exactly one row comes back. No row and two rows both return false,
// and neither shows a box.
TEST_F(StudySearchTest, RefreshStudyByRowsReturned) {
    StudyInfo none(kSourceImageServer);
    const std::size_t before = server->requestLog().size();
    // The study has neither a UID nor an exam ID, so the refresh ends before any request is sent.
    EXPECT_FALSE(refreshStudy(&requester, &none));
    EXPECT_EQ(server->requestLog().size(), before); // nothing to ask by

    StudyInfo one(kSourceImageServer);
    // The exam ID alone is enough to find the study; the other columns are then filled from the
    // row.
    one.setValue(StudyColumn::ExamId, "E1");
    ASSERT_TRUE(refreshStudy(&requester, &one));
    EXPECT_EQ(one.getValue(StudyColumn::StudyIuid), "1.2.1");
    EXPECT_EQ(one.getValue(StudyColumn::PatientId), "P1");

    StudyInfo two(kSourceImageServer);
    two.setValue(StudyColumn::StudyIuid, "1.2.2");
    // Both rows are written into the same study one after the other, first E2 and then E3. A false
    // result therefore does not mean that the study is unchanged.
    EXPECT_FALSE(refreshStudy(&requester, &two));
    EXPECT_EQ(two.getValue(StudyColumn::ExamId), "E3"); // the last row stays

    StudyInfo missing(kSourceImageServer);
    missing.setValue(StudyColumn::StudyIuid, "9.9");
    EXPECT_FALSE(refreshStudy(&requester, &missing));
    EXPECT_TRUE(boxes.texts.empty());
}

// Checks that texts unfit as a UID are stopped on this side, before a request is made, as the
// unchanged log length shows.
TEST_F(StudySearchTest, ValuesThatWouldChangeTheRequestAreNotSent) {
    const std::size_t before = server->requestLog().size();
    StudyInfoList list(true);
    // An ampersand would start another parameter, a quote would end the SQL text, and % and +
    // could be decoded into other characters. An empty UID gives nothing to search for.
    for (const char* uid : {"1.2&pid=9", "1.2' OR '1'='1", "1.2%26x", "1.2+3", ""}) {
        EXPECT_FALSE(selectStudyByUID(&requester, &list, uid)) << uid;
        // One unfit UID refuses the whole list, even though 1.2.1 beside it is valid.
        EXPECT_FALSE(selectStudiesByUIDs(&requester, &list, {"1.2.1", uid})) << uid;
        StudyInfo study(kSourceImageServer);
        // Both keys hold the unfit text, so the refresh has no other key it could ask by.
        study.setValue(StudyColumn::StudyIuid, uid);
        study.setValue(StudyColumn::ExamId, uid);
        EXPECT_FALSE(refreshStudy(&requester, &study)) << uid;
    }
    // A DICOM UID has at most 64 characters, so 65 digits are one too many although each character
    // is allowed.
    EXPECT_FALSE(selectStudyByUID(&requester, &list, std::string(65, '1')));
    EXPECT_EQ(server->requestLog().size(), before);
    EXPECT_TRUE(list.empty());
    // An exam ID with a quote is sent with the quote doubled.
    StudyInfo quoted(kSourceImageServer);
    quoted.setValue(StudyColumn::ExamId, "E'1");
    // False because no exam has this ID, not because the value was refused: the request was sent,
    // as the last body shows.
    EXPECT_FALSE(refreshStudy(&requester, &quoted));
    EXPECT_TRUE(contains(bodies(*server).back(), "Exam_ID='E''1'"));
}

// Three calls without a requester show a box each, refreshStudy even when its study is null as
// well. The empty UID list returns false before that point, so three boxes come from four calls.
TEST_F(StudySearchTest, FailuresAreShownAsBoxes) {
    StudyInfoList list(true);
    EXPECT_FALSE(selectStudy(nullptr, &list, "", ""));
    int count = 0;
    EXPECT_FALSE(selectStudyCount(nullptr, count, "", ""));
    EXPECT_FALSE(refreshStudy(nullptr, nullptr));
    EXPECT_FALSE(selectStudiesByUIDs(nullptr, &list, {})); // empty list: no box
    ASSERT_EQ(boxes.texts.size(), 3u);
    EXPECT_EQ(boxes.texts[0], "not connected server");
    // The stand-in refuses a condition outside its grammar with an error record.
    EXPECT_FALSE(selectStudy(&requester, &list, " AND 1=1", ""));
    ASSERT_EQ(boxes.texts.size(), 4u);
    EXPECT_EQ(boxes.texts[3].rfind("failed to search", 0), 0u);
    // The text must be longer than the fixed start, which means that the reason given by the
    // server is appended.
    EXPECT_GT(boxes.texts[3].size(), std::string("failed to search").size());
}

// Checks that the reason of a failed connection follows the general message after a line break,
// and that both parts come in the language loaded at that time.
TEST_F(StudySearchTest, AnUnreachableServersBoxPutsItsReasonOnALineOfItsOwnInTheLanguage) {
    // A port nobody listens on: the connection is refused.
    ZubRequester unreachable{nullptr};
    unreachable.setServerUrl(
        "http://127.0.0.1:" + std::to_string(kytest::freeLoopbackPort()) + "/ZubServer/ZubServer.dll", "");
    unreachable.setName("Main");
    // Each expected start ends with the opening parenthesis, because the detail after it comes
    // from the system and may differ.
    const struct {
        const char* language;
        const char* start;
    } cases[] = {
        {"en", "failed to search\nA connection with the server could not be established ("},
        {"ja", "検索に失敗しました\nサーバーとの接続を確立できませんでした ("},
    };
    for (const auto& c : cases) {
        util::loadMessageTable(c.language);
        // Drops the box of the language before, so that the count of one below holds for each
        // case.
        boxes.texts.clear();
        StudyInfoList list(true);
        EXPECT_FALSE(selectStudy(&unreachable, &list, " AND (StudyInfo.Modality = 'CT')", ""));
        ASSERT_EQ(boxes.texts.size(), 1u) << c.language;
        EXPECT_EQ(boxes.texts[0].rfind(c.start, 0), 0u) << boxes.texts[0];
    }
    // The message table stays loaded after the test, and other tests compare English texts.
    util::loadMessageTable("en");
}

// Covers the longest row each layout accepts, one field more, and the ways the UTF-16LE name in
// field 7 can be odd or empty.
TEST(StudyResultHandlerTest, RowLengthsAndUnicodeNameEdges) {
    util::loadMessageTable("en");
    struct Case {
        const char* name;
        std::size_t fields;
        bool common;
        std::string field7;
        bool refused;
        const char* column7;
    };
    // Three bytes hold one whole UTF-16 unit and a stray byte, so only "B" is taken. The bytes 00
    // D8 are the unit D800, a high surrogate without its partner, which cannot be converted and
    // leaves the column alone. The ordinary layout has 88 fields and the common one 87, so one
    // more is refused in each.
    const Case cases[] = {
        {"full row", 88, false, std::string("B\0", 2), false, "B"},
        {"89th field", 89, false, "", true, ""},
        {"empty name keeps the column", 88, false, "", false, "kept"},
        {"odd length drops the last byte", 88, false, std::string("B\0C", 3), false, "B"},
        {"unpaired surrogate keeps the column", 88, false, std::string("\x00\xD8", 2), false, "kept"},
        {"common row", 87, true, "", false, "kept"},
        {"88th field in common mode", 88, true, "", true, ""},
    };
    for (const Case& c : cases) {
        // The flag chooses the layout, so it is set before the handler is made and the row is
        // read.
        util::setCommonDBFlags(c.common, false);
        ZubRequester requester(nullptr);
        requester.setServerUrl("http://127.0.0.1:1/x", "");
        std::vector<std::string> row;
        // Except for the name, each field holds its own index, so a value shows which field
        // reached a column. In the common layout column 8 holds "f7" and column 87 holds "f86".
        for (std::size_t i = 0; i < c.fields; ++i)
            row.push_back(i == 7 && !c.common ? c.field7 : "f" + std::to_string(i));
        StudyInfo study(kSourceImageServer);
        // A value set beforehand shows the difference between a column that was left alone and one
        // that was written empty.
        study.setValue(StudyColumn::NameUnicode, "kept");
        StudyResultHandler handler(&requester, &study);
        if (c.refused) {
            try {
                kytest::parseAnswer(handler, kytest::resultOfRows({row}));
                ADD_FAILURE() << c.name;
            } catch (const ZubReadException& e) {
                EXPECT_STREQ(e.what(), "too much column") << c.name;
            }
            continue;
        }
        kytest::parseAnswer(handler, kytest::resultOfRows({row}));
        EXPECT_EQ(handler.getStudiesRead(), 1) << c.name;
        EXPECT_EQ(study.getValue(StudyColumn::NameUnicode), c.column7) << c.name;
        EXPECT_EQ(study.getValue(87), c.common ? "f86" : "f87") << c.name;
        EXPECT_EQ(study.getValue(8), c.common ? "f7" : "f8") << c.name;
    }
    util::setCommonDBFlags(false, false);
}

// No code page is set here, so the handler converts with its default, CP932.
TEST(StudyResultHandlerTest, FieldTextsAreConvertedAndCutAtTheirZeroByte) {
    ZubRequester requester(nullptr);
    StudyInfo study(kSourceImageServer);
    study.setValue(3, "kept until the row writes it");
    StudyResultHandler handler(&requester, &study);
    // The lengths are given because the literals contain a zero byte: six bytes of text, the zero
    // and four of junk make 11.
    const std::vector<std::string> row = {"E1", std::string("\x83\x65\x83\x58\x83\x67\0junk", 11),
                                          std::string("plain\0junk", 10), ""};
    kytest::parseAnswer(handler, kytest::resultOfRows({row}));
    EXPECT_EQ(study.getValue(1), "テスト"); // CP932, the server's code page
    EXPECT_EQ(study.getValue(2), "plain");
    EXPECT_EQ(study.getValue(3), "");
}

// A refreshed study takes every field of its row: an empty field empties the column it lands
// in, in both layouts, the annotation marker's included; an empty Unicode name keeps its column.
TEST(StudyResultHandlerTest, EmptyFieldsEmptyTheirColumnsInARefresh) {
    for (const bool common : {false, true}) {
        util::setCommonDBFlags(common, false);
        ZubRequester requester(nullptr);
        requester.setServerUrl("http://127.0.0.1:1/x", "");
        StudyInfo study(kSourceImageServer);
        // Fills each column first, so that one the refresh skips shows up as "old".
        for (int column = 0; column <= StudyResultHandler::kLastColumn; ++column)
            study.setValue(column, "old");
        StudyResultHandler handler(&requester, &study);
        kytest::parseAnswer(handler, kytest::resultOfRows({std::vector<std::string>(common ? 87 : 88, "")}));
        // Column 7 alone keeps its text, for two reasons: in the ordinary layout its field is an
        // empty name, and in the common layout no field leads to it.
        for (int column = 0; column <= StudyResultHandler::kLastColumn; ++column)
            EXPECT_EQ(study.getValue(column), column == 7 ? "old" : "") << common << " " << column;
    }
    util::setCommonDBFlags(false, false);
}

// The texts of a row go through the converter together; each column must hold what converting
// its field alone gives, bad and cut-short characters included.
TEST(StudyResultHandlerTest, TextsOfARowConvertAsEachAlone) {
    // The texts land in columns 1 to 9, behind the exam ID in column 0. They are chosen so that
    // many are broken or mean something else in some of the pages below.
    const std::vector<std::string> fields = {
        "\x83\x65\x83\x58\x83\x67",   // テスト in CP932
        "\x83",                       // a lead byte cut short at the end
        "A\x83",                      // the same after ASCII
        "\xFF\xFE\x80",               // bytes no page maps alike
        "\xA4\xA2\xA4\xA4",           // あい in EUC-JP
        "\xE3\x81\x82\xE3",           // あ and a cut UTF-8 character
        "\xC0\xB0mixed\xE9",          // Latin letters or broken sequences
        std::string("\x8E\0tail", 6), // cut at the zero byte after an SS2
        "\xB0\xA1\x81\x30\x81\x30",   // GB18030 two- and four-byte characters
    };
    // Into a new study and, as a refresh, over longer texts whose room a converted text may take
    // (one the table refuses then leaves part of itself there before it is converted otherwise).
    for (const bool overLonger : {false, true})
        for (const char* page :
             {"CP932", "windows-31j", "EUC-JP", "UTF-8", "ISO-8859-1", "TIS-620", "GB18030", "BIG5"}) {
            SCOPED_TRACE(page);
            SCOPED_TRACE(overLonger ? "over longer texts" : "into a new study");
            std::vector<std::string> row = {"E1"};
            row.insert(row.end(), fields.begin(), fields.end());
            StudyInfo study(kSourceImageServer);
            // The test of overLonger is part of the loop condition, so nothing is filled in for a
            // new study. The 64 letters are longer than any of the converted texts.
            for (std::size_t column = 1; overLonger && column <= fields.size(); ++column)
                study.setValue(static_cast<int>(column), std::string(64, 'o'));
            StudyResultHandler handler(nullptr, &study);
            // Without a requester there is no server to give the code page, so it is set by hand.
            handler.setServerCodePage(page);
            kytest::parseAnswer(handler, kytest::resultOfRows({row}));
            // The expected text comes from a converter limited to the system's conversion, one
            // field at a time, and so does not depend on how the handler groups the texts of a
            // row.
            platform::CodePageConverter system(page, "UTF-8", platform::Lookup::SystemOnly);
            for (std::size_t i = 0; i < fields.size(); ++i) {
                const std::string bytes = fields[i].substr(0, fields[i].find('\0'));
                const int column = static_cast<int>(i) + 1;
                // The entry with index 6 falls on column 7, where the handler reads it as UTF-16LE
                // and not in the page under test, so it is not compared.
                if (column == 7)
                    continue; // the UTF-16LE name
                // A conversion that fails becomes the text "<failed>", which none of the fields
                // contains, so it cannot be mistaken for an empty result.
                EXPECT_EQ(study.getValue(column), system.convert(bytes).value_or("<failed>")) << i;
            }
        }
}

// A column whose field was in the code page in an earlier row is converted at once in the rows
// after it: each text must be what converting its field before the zero byte alone gives.
TEST(StudyResultHandlerTest, ColumnsOnceInTheCodePageConvertAsBeforeInLaterRows) {
    // The entries mix ASCII runs of word length and longer with double-byte characters, zero bytes
    // at different places and cut characters, so that a shortcut working on several bytes at a
    // time would be caught when it reads past an end.
    const std::vector<std::string> fields = {
        "plain ASCII, longer than a word",
        "\x83\x65\x83\x58\x83\x67",            // テスト
        std::string("\x83\x65\0junk", 7),      // cut at the zero byte
        std::string("\x83\0\x65", 3),          // a lead byte before the zero byte
        std::string("\xB1\0\xB2", 3),          // a half-width kana before it
        std::string("abcdefg\0hijklmnop", 18), // a zero byte inside a word of ASCII
        "\x83",                                // a lead byte cut short at the end
        "ABCDEFGH\x83\x65IJKLMNOP\xB1",        // characters between words of ASCII
        "\xFF\xFE\x80",                        // bytes the table may refuse
        "",                                    // an empty field
    };
    for (const char* page : {"CP932", "windows-31j", "EUC-JP"}) {
        SCOPED_TRACE(page);
        std::vector<std::string> first = {"E1"};
        // Puts a double-byte text into each tested column, so that the two rows after it meet
        // columns already known to hold code page text.
        first.insert(first.end(), fields.size(), "\x83\x65\x83\x58\x83\x67");
        std::vector<std::string> later = {"E2"};
        later.insert(later.end(), fields.begin(), fields.end());
        StudyInfoList list(true);
        StudyResultHandler handler(nullptr, &list);
        handler.setServerCodePage(page);
        // The second row is sent twice, so the third study shows whether the odd texts of the
        // second disturbed what came after them.
        kytest::parseAnswer(handler, kytest::resultOfRows({first, later, later}));
        ASSERT_EQ(list.size(), 3u);
        platform::CodePageConverter system(page, "UTF-8", platform::Lookup::SystemOnly);
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const int column = static_cast<int>(i) + 1;
            if (column == 7)
                continue; // the UTF-16LE name
            const std::string bytes = fields[i].substr(0, fields[i].find('\0'));
            const std::string expected = system.convert(bytes).value_or("<failed>");
            // The first row is checked too: later rows must not change the texts of a study
            // already read.
            EXPECT_EQ(list[0]->getValue(column), system.convert(first[1]).value_or("<failed>")) << i;
            EXPECT_EQ(list[1]->getValue(column), expected) << i;
            EXPECT_EQ(list[2]->getValue(column), expected) << i;
        }
    }
}

// The study rows of an answer give the same records whether the answer lies whole in memory
// (its fields go to the handler straight from the loop over the read-ahead) or trickles in a
// few bytes at a time (fields cut across reads, each put together first): plain and code page
// texts, runs of empty fields, a field behind a two-byte length, texts cut at a zero byte.
TEST(StudyResultHandlerTest, RowsReadAlikeWholeOrTrickling) {
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < 4; ++i) {
        // One entry for each column from 0 to kLastColumn; those not set below stay empty and form
        // the runs of empty fields.
        std::vector<std::string> row(StudyResultHandler::kLastColumn + 1);
        row[0] = "E" + std::to_string(i);
        row[4] = "\x8e\x52\x93\x63^\x91\xbe\x98\x59" + std::to_string(i);
        row[5] = i % 2 == 0 ? "\x83\x84\x83\x7d\x83\x5f" : "";
        row[6] = "Yamada^Taro";
        row[9] = "1970010" + std::to_string(i + 1);
        row[12] = "1.2.392.200036.9116.2." + std::to_string(i);
        row[13] = "20200102";
        row[14] = std::string("0930\0junk", 9);
        // 200 bytes long, so this is the field that needs the two-byte length. The letter depends
        // on the row, which gives 'd' for row 3.
        row[33] = std::string(200, static_cast<char>('a' + i));
        // Lands in columns 40 to 43 in turn, so the runs of empty fields around it differ in
        // length from row to row.
        row[40 + i] = "moves along the row";
        row[77] = "\x8b\xb9\x95\x94 CT";
        row[StudyResultHandler::kLastColumn] = "last";
        rows.push_back(row);
    }
    const std::string answer = kytest::resultOfRows(rows);
    // Reads the same answer into a new list. Step 0 means the whole answer from memory, and any
    // other step means at most that many bytes for each read.
    const auto parsed = [&answer](std::size_t step) {
        MemZubStream memory;
        memory.attach(answer.data(), answer.size());
        fuzzharness::TrickleFile file(answer, step);
        FileZubStream trickling(&file, false, false);
        auto list = std::make_unique<StudyInfoList>(true);
        StudyResultHandler handler(nullptr, list.get());
        handler.setServerCodePage("CP932");
        // The cast gives both branches the common type ZubStream&; the two stream classes alone
        // offer no common type to the conditional operator.
        handler.parse(step == 0 ? static_cast<ZubStream&>(memory) : trickling);
        return list;
    };
    const auto whole = parsed(0);
    ASSERT_EQ(whole->size(), rows.size());
    // The result from memory is first checked against known texts, since two readings could agree
    // and still both be wrong.
    EXPECT_EQ((*whole)[1]->getValue(StudyColumn::ViewName), "山田 太郎1");
    EXPECT_EQ((*whole)[2]->getValue(StudyColumn::StudyTimeReceived), "0930");
    EXPECT_EQ((*whole)[3]->getValue(33), std::string(200, 'd'));
    // Step 1 separates every pair of neighbouring bytes, while 3 and 7 cut the fields at shifting
    // places, so lengths and double-byte characters are split in different ways.
    for (const std::size_t step : {std::size_t{1}, std::size_t{3}, std::size_t{7}}) {
        const auto cut = parsed(step);
        ASSERT_EQ(cut->size(), rows.size()) << step;
        for (std::size_t row = 0; row < rows.size(); ++row)
            for (unsigned column = 0; column < StudyInfo::kColumnCount; ++column)
                ASSERT_EQ((*cut)[row]->getValue(static_cast<int>(column)),
                          (*whole)[row]->getValue(static_cast<int>(column)))
                    << "step " << step << ", row " << row << ", column " << column;
    }
}

// The shown birth date, the ages and the entry of studies read from an answer, made at their
// first ask, are those the date functions make of the received fields.
TEST(StudyResultHandlerTest, ShownDatesOfTheReadStudiesFollowTheirFields) {
    // Each entry gives the birth date, the study date and the time for column 45. They include a
    // birthday on a leap day, a birth after the study, the missing day 2019-02-29, slashes and a T
    // as separators, empty texts, years alone and a letter inside a month.
    const char* const dates[][3] = {
        {"19700102", "20200102", "2020-01-03 11:00:00"},
        {"19800229", "20240229", "2024-02-29 23:59:59"},
        {"20200105", "20200102", "2019-02-29 10:00:00"},
        {"1970/01/02", "2020/01/02", "2021/12/31T23:59:59"},
        {"", "", ""},
        {"1970", "2020", "2021-1x-05 10:00:00"},
    };
    std::vector<std::vector<std::string>> rows;
    for (const auto& date : dates) {
        std::vector<std::string> row(StudyResultHandler::kLastColumn + 1);
        // The number of rows so far serves as the index, giving E0 for the first.
        row[0] = "E" + std::to_string(rows.size());
        row[4] = "\x8e\x52\x93\x63^\x91\xbe\x98\x59";
        row[9] = date[0];
        row[13] = date[1];
        row[45] = date[2];
        rows.push_back(row);
    }
    const std::string answer = kytest::resultOfRows(rows);
    MemZubStream memory;
    memory.attach(answer.data(), answer.size());
    StudyInfoList list(true);
    StudyResultHandler handler(nullptr, &list);
    handler.setServerCodePage("CP932");
    handler.parse(memory);
    ASSERT_EQ(list.size(), rows.size());
    for (const StudyInfo* study : list)
        kytest::expectShownDates(*study);
}

// A refresh that fails inside a row leaves in the study what the row had written, converted
// texts included.
TEST(StudyResultHandlerTest, AFailedRefreshKeepsTheTextsItsRowWrote) {
    util::loadMessageTable("en");
    // A row that begins normally and breaks off after three fields. Used alone it is an answer
    // that ends inside the row.
    const std::string row = kytest::record(0x01, "") + kytest::record(0x03, "") + kytest::record(0x05, "E1") +
                            kytest::record(0x05, "\x83\x65\x83\x58\x83\x67") + kytest::record(0x05, "plain");
    // One field more than the longest row, so the refusal comes only after the columns up to
    // kLastColumn have been written.
    std::vector<std::string> tooLong(StudyResultHandler::kLastColumn + 2, "\x83\x65");
    const std::string answers[] = {row, row + kytest::record(0xFF, "failed"),
                                   kytest::resultOfRows({tooLong})};
    for (const std::string& answer : answers) {
        StudyInfo study(kSourceImageServer);
        StudyResultHandler handler(nullptr, &study);
        EXPECT_THROW(kytest::parseAnswer(handler, answer), ZubReadException);
        // The long row writes the single character テ to column 1, the two others write テスト. Column
        // 80 shows how far each got: the long row reached it before it was refused, while the
        // others stopped after column 2 and left it empty.
        EXPECT_EQ(study.getValue(1),
                  answer == answers[2] ? "\xE3\x83\x86" : "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88");
        EXPECT_EQ(study.getValue(80), answer == answers[2] ? "\xE3\x83\x86" : "");
    }
}

// Covers the two small handlers: one reads a count, the other marks the studies of a list whose
// UIDs come back.
TEST(StudyResultHandlerTest, CountAndUidHandlers) {
    StudyCountResultHandler none;
    kytest::parseAnswer(none, kytest::resultOfRows({}));
    // An answer without rows is a count of 0, not a failure.
    EXPECT_EQ(none.getCount(), 0);
    StudyCountResultHandler lenient;
    // Text around the digits, as in " 12x", does not stop the reading, and a negative number is
    // taken as it is.
    kytest::parseAnswer(lenient, kytest::resultOfRows({{" 12x"}, {"-3"}}));
    EXPECT_EQ(lenient.getCount(), -3); // the last row counts
    StudyCountResultHandler tooMany;
    // A count row has a single field, so a second one is refused.
    EXPECT_THROW(kytest::parseAnswer(tooMany, kytest::resultOfRows({{"1", "2"}})), ZubReadException);

    StudyInfoList list(true);
    // The UID 1.1 appears twice, to show that one returned row marks one study. The returned 9.9
    // matches nothing in the list and is passed over.
    for (const char* uid : {"1.1", "1.2", "1.1"}) {
        list.push_back(new StudyInfo(kSourceImageServer));
        list.back()->setValue(StudyColumn::StudyIuid, uid);
    }
    StudyUIDResultHandler marks(list);
    kytest::parseAnswer(marks, kytest::resultOfRows({{"1.1"}, {"9.9"}}));
    EXPECT_TRUE(list[0]->isFoundOnThinSlice());
    EXPECT_FALSE(list[1]->isFoundOnThinSlice());
    EXPECT_FALSE(list[2]->isFoundOnThinSlice()); // only the first of a UID
}

// The separator stands only between texts, so a single text has none, and an empty list gives an
// empty string without quotes.
TEST(JoinQuoted, QuotesEachTextAndJoins) {
    EXPECT_EQ(joinQuoted({}, ","), "");
    EXPECT_EQ(joinQuoted({"a"}, ","), "'a'");
    EXPECT_EQ(joinQuoted({"a", "b", "c"}, ", "), "'a', 'b', 'c'");
}

} // namespace
