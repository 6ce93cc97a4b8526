/*
 * Feeds DICOM JSON text to SFDicomFile::readJson and checks the elements, transfer syntax and
 * error text the file holds afterwards. The fixture's read() wraps bare members into an array with
 * one data set and passes the syntax itself, while raw() shows the stored bytes with their
 * padding. Tests of the transfer syntax lookup and of odd outer shapes call readJson directly. A
 * read can return false and still have filled the file, so the checks look at the return value and
 * the contents separately.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "dicom/SFDicomFile.h"
#include "dicom/SFElementSQ.h"
#include "support/DicomFixtures.h"

namespace {

// GoogleTest builds a new fixture for every test, so file starts empty each time. Within one test,
// later reads go into the same file, which the bad-JSON test relies on.
class JsonReaderTest : public ::testing::Test {
protected:
    SFDicomFile file{dicomfix::dictionary()};
    bool read(const std::string& members, const char* syntax = "1.2.840.10008.1.2.1") {
        return file.readJson("[{" + members + "}]", nullptr, syntax);
    }
    std::string raw(std::uint16_t g, std::uint16_t e) {
        SFElementBase* el = file.getElement(g, e);
        return el && el->getValue(0)
                   ? std::string(reinterpret_cast<const char*>(el->getValue(0)), el->getLength(0))
                   : std::string("<none>");
    }
};

TEST_F(JsonReaderTest, MetaAttributesAndTransferSyntax) {
    ASSERT_TRUE(file.readJson(R"([{"00020010":{"vr":"UI","Value":["1.2.840.10008.1.2.1"]},
                                   "00100010":{"vr":"PN","Value":[{"Alphabetic":"DOE^J"}]}}])",
                              nullptr, ""));
    EXPECT_EQ(file.getTransferSyntaxUID(), "1.2.840.10008.1.2.1");
    // Group 0002 only serves to supply the syntax: it is kept neither as a meta group nor among
    // the ordinary groups.
    EXPECT_EQ(file.getMetaGroup(), nullptr);
    EXPECT_EQ(file.findGroup(0x0002), nullptr);
    EXPECT_EQ(file.getTrimmedString(0x0010, 0x0010), "DOE^J");

    SFDicomFile none(dicomfix::dictionary());
    EXPECT_FALSE(none.readJson(R"([{"00100020":{"vr":"LO","Value":["X"]}}])", nullptr, ""));
    EXPECT_EQ(none.getLastError(), "Transfer syntax does not exist in the meta header");
    EXPECT_EQ(none.getTrimmedString(0x0010, 0x0020), "X"); // what was read stays
    EXPECT_FALSE(none.readJson("[]", nullptr, "1.2.840.10008.1.2.4.100"));
    // rfind with position 0 is a prefix test, so the rest of the message may vary.
    EXPECT_EQ(none.getLastError().rfind("Unsupported transfer syntax", 0), 0u);
}

TEST_F(JsonReaderTest, ValuesByVR) {
    ASSERT_TRUE(read(R"("00280010":{"vr":"US","Value":[512]},
                       "00181310":{"vr":"US","Value":[1,2,3]},
                       "00186020":{"vr":"SL","Value":[-5]},
                       "00180050":{"vr":"DS","Value":[0.5,1.5,2]},
                       "00200013":{"vr":"IS","Value":[1,null,3]},
                       "00280009":{"vr":"AT","Value":["00181063","00200013"]},
                       "00409212":{"vr":"FD","Value":[1.5,-2.25]},
                       "00109431":{"vr":"FL","Value":[0.5]},
                       "00100020":{"vr":"LO","Value":["null"]},
                       "00420011":{"vr":"OB","Value":["x"]},
                       "00091001":{"vr":"UN","Value":["x"]},
                       "00100030":{"vr":"DA"},
                       "00100040":{"vr":"CS","Value":[]})"));
    EXPECT_EQ(file.getUShort(0x0028, 0x0010), 512);
    EXPECT_EQ(file.getString(0x0018, 0x1310), "1\\2\\3"); // every value kept, in binary
    EXPECT_EQ(file.getString(0x0018, 0x6020), "-5");
    // The joined text has 9 characters, so one space pads it to the even length of 10. A trimmed
    // read would hide that.
    EXPECT_EQ(raw(0x0018, 0x0050), "0.5\\1.5\\2 ");
    // A JSON null becomes an empty value between two backslashes, so 3 remains the third value.
    EXPECT_EQ(file.getTrimmedString(0x0020, 0x0013), "1\\\\3");
    EXPECT_EQ(file.getString(0x0028, 0x0009), "0018,1063\\0020,0013");
    EXPECT_EQ(file.getDouble(0x0040, 0x9212, 1), -2.25);
    EXPECT_EQ(file.getDouble(0x0010, 0x9431), 0.5);
    EXPECT_EQ(file.getTrimmedString(0x0010, 0x0020), "null"); // a text, not a JSON null
    // Binary VRs given through Value, a missing Value and an empty array all leave no element, yet
    // the read as a whole succeeds.
    for (auto [g, e] : {std::pair{0x0042, 0x0011}, {0x0009, 0x1001}, {0x0010, 0x0030}, {0x0010, 0x0040}}) {
        EXPECT_EQ(file.getElement(static_cast<std::uint16_t>(g), static_cast<std::uint16_t>(e)), nullptr);
    }
}

TEST_F(JsonReaderTest, PersonNameGroups) {
    ASSERT_TRUE(read(
        R"("00100010":{"vr":"PN","Value":[{"Alphabetic":"YAMADA^TARO","Ideographic":"山田^太郎","Phonetic":"やまだ^たろう"}]},
                       "00081060":{"vr":"PN","Value":[{"Ideographic":"山田"},{"Alphabetic":"B"}]},
                       "00081070":{"vr":"PN","Value":[{"Alphabetic":"A"}]})"));
    EXPECT_EQ(file.getTrimmedString(0x0010, 0x0010), "YAMADA^TARO=山田^太郎=やまだ^たろう");
    // A missing first group still gets its "=", because position tells the groups apart. Missing
    // trailing groups add none, as "B" shows.
    EXPECT_EQ(file.getTrimmedString(0x0008, 0x1060), "=山田\\B");
    EXPECT_EQ(file.getTrimmedString(0x0008, 0x1070), "A");
}

TEST_F(JsonReaderTest, SequencesAndOddShapes) {
    ASSERT_TRUE(read(R"("00081140":{"vr":"SQ","Value":[{"00081155":{"vr":"UI","Value":["1.2"]}},
                                                         {"00081155":{"vr":"UI","Value":["3.4"]}}]},
                       "0008114":{"vr":"SQ","Value":[{"00100020":{"vr":"LO","Value":["LIFTED"]}}]},
                       "001000":{"vr":"LO","Value":["short key"]})"));
    SFElementSQ* sq = file.getSequence(0x0008, 0x1140);
    ASSERT_NE(sq, nullptr);
    ASSERT_EQ(sq->getItemCount(), 2);
    EXPECT_EQ(sq->getItemAt(1)->getTrimmedString(0x0008, 0x1155), "3.4");
    // The sequence under the seven-digit key is not stored as such: its item's element lands in
    // the file itself.
    EXPECT_EQ(file.getTrimmedString(0x0010, 0x0020), "LIFTED");
    EXPECT_EQ(file.findGroup(0x0010)->getElementCount(), 1u);

    SFDicomFile object(dicomfix::dictionary());
    EXPECT_TRUE(object.readJson(R"({"00100020":{"vr":"LO","Value":["X"]}})", nullptr, "1.2.840.10008.1.2"));
    EXPECT_TRUE(object.isEmpty());
}

TEST_F(JsonReaderTest, BadJsonLeavesTheFileAsItWas) {
    ASSERT_TRUE(read(R"("00100020":{"vr":"LO","Value":["KEEP"]})"));
    // In turn: text cut off inside an object, arrays nested 100000 deep, a broken literal and
    // empty text. The nested one is balanced, so it is the depth that must be refused.
    for (const std::string& bad :
         {std::string("[{\"00100020\":"), std::string(100000, '[') + std::string(100000, ']'),
          std::string("nul"), std::string("")}) {
        EXPECT_FALSE(file.readJson(bad, nullptr, "1.2.840.10008.1.2.1"));
        EXPECT_EQ(file.getTrimmedString(0x0010, 0x0020), "KEEP");
    }
}

} // namespace
