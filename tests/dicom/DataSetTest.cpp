// Data set behaviour: setters and getters, the parse loop's tolerances, and untrusted input.
#include <gtest/gtest.h>

#include "DicomBytes.h"
#include "core/files/LogWriter.h"
#include "core/messages/Messages.h"
#include "dicom/CTagDic.h"
#include "dicom/ReadContext.h"
#include "dicom/SFElementOBOW.h"
#include "dicom/SFElementSQ.h"
#include "dicom/SFElementSet.h"
#include "dicom/SFError.h"
#include "dicom/VR.h"
#include "support/DicomFixtures.h"

using dicombytes::Builder;

namespace {

// Checks SFElementSet from three sides: values set and read in memory, sets written and parsed
// back, and hand-built byte streams that are out of order, cut short or false about their lengths.
// Streams come from Builder, pass through a MemZubStream into parse, and are judged by its result,
// the stream position and the codes left in an SFErrorList. The fixture supplies the dictionary,
// which parsing needs for implicit encoding because no VR is written there.
class DataSetTest : public ::testing::Test {
protected:
    // The stream swaps bytes only for big endian, so the flag given to its constructor must agree
    // with the encoding given to parse. With errors left null, a test sees only whether the parse
    // succeeded.
    bool parse(SFElementSet& set, const std::string& bytes, int encoding, SFErrorList* errors = nullptr) {
        MemZubStream s(encoding == kExplicitBig);
        dicombytes::view(s, bytes);
        return set.parse(s, {.dictionary = dic, .encoding = encoding, .errors = errors}, bytes.size());
    }
    const CTagDic* dic = dicomfix::dictionary();
};

// Returns the stored bytes with their padding, which the trimmed getters would hide. A missing
// element and one without a value both give an empty string, so use getElement to tell them apart.
std::string raw(const SFElementSet& set, std::uint16_t g, std::uint16_t e) {
    SFElementBase* el = set.getElement(g, e);
    return el && el->getValue(0)
               ? std::string(reinterpret_cast<const char*>(el->getValue(0)), el->getLength(0))
               : std::string();
}

TEST_F(DataSetTest, SetStringPadsToEvenLength) {
    SFElementSet set;
    set.setString(0x0008, 0x0018, "UI", "1.2.3");
    set.setString(0x0010, 0x0020, "LO", "abc");
    set.setString(0x0010, 0x0010, "PN", "abcd");
    // The explicit length 6 matters: built from the literal alone, the string would stop at the
    // NUL and lose the pad byte. A UID of five characters is padded with NUL, while the LO value
    // below gets a space and the four-character PN gets nothing.
    EXPECT_EQ(raw(set, 0x0008, 0x0018), std::string("1.2.3\0", 6));
    EXPECT_EQ(raw(set, 0x0010, 0x0020), "abc ");
    EXPECT_EQ(raw(set, 0x0010, 0x0010), "abcd");
    EXPECT_TRUE(set.isModified());
}

TEST_F(DataSetTest, SettersKeepTheExistingElement) {
    SFElementSet set;
    set.setString(0x0010, 0x0020, "LO", "ab");
    // The VR argument counts only when the element has to be created. The element made as LO stays
    // LO although SH is passed here.
    set.setString(0x0010, 0x0020, "SH", "cd");
    EXPECT_EQ(set.getElement(0x0010, 0x0020)->vr(), vr::LO);
    // An empty optional value creates no element where there is none, but it does clear one that
    // exists, as the second call on the patient ID shows.
    set.setOptionalString(0x0010, 0x0030, "DA", "");
    EXPECT_EQ(set.getElement(0x0010, 0x0030), nullptr);
    set.setOptionalString(0x0010, 0x0020, "LO", "");
    EXPECT_TRUE(set.getElement(0x0010, 0x0020)->isEmpty());
    set.setUShort(0x0028, 0x0010, "US", 512);
    // 70000 is above 65535, so a value cut to 16 bits would come back as 4464.
    set.setULong(0x0028, 0x9001, "UL", 70000);
    set.setDouble(0x0018, 0x0050, "DS", 1.25);
    EXPECT_EQ(set.getUShort(0x0028, 0x0010), 512);
    EXPECT_EQ(set.getULong(0x0028, 0x9001), 70000u);
    EXPECT_EQ(set.getTrimmedString(0x0018, 0x0050), "1.25");
    // Getters give zero or an empty string for an absent element, so a caller cannot tell it from
    // a stored zero without asking for the element.
    EXPECT_EQ(set.getUShort(0x0028, 0x0011), 0);
    EXPECT_EQ(set.getString(0x0028, 0x0011), "");
}

TEST_F(DataSetTest, SequencesAndRemoval) {
    SFElementSet set;
    // A plain UN element sits at the tag first, so createSequence has to put a sequence in its
    // place rather than return what it finds.
    set.setString(0x0008, 0x1140, "UN", "xx");
    SFElementSQ* sq = set.createSequence(0x0008, 0x1140);
    ASSERT_EQ(set.getSequence(0x0008, 0x1140), sq);
    sq->addItem()->setString(0x0008, 0x1155, "UI", "1.2");
    // A second createSequence on the same tag must hand back the existing sequence. Had it made a
    // new one, the count would be 0 and the item added above would be lost.
    EXPECT_EQ(set.createSequence(0x0008, 0x1140)->getItemCount(), 1);
    EXPECT_EQ(set.getSequenceItem(0x0008, 0x1140, 0)->getTrimmedString(0x0008, 0x1155), "1.2");
    EXPECT_EQ(set.getSequenceItem(0x0008, 0x1140, 1), nullptr);

    set.setString(0x0010, 0x0010, "PN", "A");
    // The result tells whether the group exists, not whether an element was removed. Taking out
    // the last element also removes its group, so the same call that returned true returns false
    // the second time.
    EXPECT_TRUE(set.removeElement(0x0010, 0x0020)); // absent element of an existing group
    EXPECT_TRUE(set.removeElement(0x0010, 0x0010));
    EXPECT_EQ(set.findGroup(0x0010), nullptr);
    EXPECT_FALSE(set.removeElement(0x0010, 0x0010));

    set.setString(0x0009, 0x0010, "LO", "ACME");
    // Private groups have odd numbers. One is placed at the top level and one inside an item,
    // since removal has to go down into sequences as well.
    sq->getItemAt(0)->setString(0x0011, 0x0010, "LO", "ACME");
    EXPECT_TRUE(set.removePrivateGroups());
    EXPECT_EQ(set.findGroup(0x0009), nullptr);
    EXPECT_EQ(set.getSequenceItem(0x0008, 0x1140, 0)->findGroup(0x0011), nullptr);

    SFElementSet copy;
    // The copy must carry the sequence items along, not just the elements of the top level.
    copy.copyFrom(set, false);
    EXPECT_EQ(copy.getSequenceItem(0x0008, 0x1140, 0)->getTrimmedString(0x0008, 0x1155), "1.2");
}

TEST_F(DataSetTest, ParseSortsGroupsThatComeOutOfOrder) {
    // The groups arrive as 0010, 0008, 0020. Only the step from 0010 back to 0008 breaks the
    // order, so one error is expected, and it is a note rather than a failure: parse still returns
    // true and the groups end up sorted.
    std::string bytes = Builder()
                            .shortElement(0x0010, 0x0010, "PN", "AB")
                            .shortElement(0x0008, 0x0020, "DA", "20240101")
                            .shortElement(0x0020, 0x0013, "IS", "1 ")
                            .str();
    SFElementSet set;
    SFErrorList errors;
    ASSERT_TRUE(parse(set, bytes, kExplicitLittle, &errors));
    ASSERT_EQ(set.getGroupCount(), 3u);
    EXPECT_EQ(set.getGroupAt(0)->getGroup(), 0x0008);
    EXPECT_EQ(set.getGroupAt(1)->getGroup(), 0x0010);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].code, SFFault::GroupOrder);
}

TEST_F(DataSetTest, GroupLengthsOfTheDataSetAreDroppedAndMetaOnesKept) {
    std::string bytes = Builder()
                            .shortElement(0x0002, 0x0000, "UL", std::string("\x0a\0\0\0", 4))
                            .shortElement(0x0002, 0x0010, "UI", "1.2 ")
                            .shortElement(0x0008, 0x0000, "UL", std::string("\x10\0\0\0", 4))
                            .shortElement(0x0008, 0x0020, "DA", "20240101")
                            .shortElement(0x0009, 0x0000, "UL", std::string("\0\0\0\0", 4))
                            .str();
    SFElementSet set;
    ASSERT_TRUE(parse(set, bytes, kExplicitLittle));
    EXPECT_NE(set.getElement(0x0002, 0x0000), nullptr);
    EXPECT_EQ(set.getElement(0x0008, 0x0000), nullptr);
    // Group 0009 held nothing but its length element, so dropping that must not leave the group
    // itself. Groups 0002 and 0008 remain, which makes the count 2.
    EXPECT_EQ(set.findGroup(0x0009), nullptr); // no empty group is left behind
    EXPECT_EQ(set.getGroupCount(), 2u);
}

TEST_F(DataSetTest, ATrailingPadByteEndsTheSet) {
    // The element takes 8 bytes of header and 2 of value, and the pad is the eleventh byte. The
    // parse succeeds and stops at position 10, leaving the pad unread.
    std::string bytes = Builder().shortElement(0x0010, 0x0010, "PN", "AB").raw(std::string(1, '\0')).str();
    SFElementSet set;
    MemZubStream s;
    dicombytes::view(s, bytes);
    ASSERT_TRUE(set.parse(s, {.dictionary = dic, .encoding = kExplicitLittle}, bytes.size()));
    EXPECT_EQ(s.getPosition(), bytes.size() - 1);
}

TEST_F(DataSetTest, ValidationAgainstTheDictionary) {
    SFElementSet set;
    // SS differs from the dictionary's first choice but is one of the allowed pair, so this
    // element must add no error.
    set.setUShort(0x0028, 0x0106, "SS", 1);    // dictionary: US (US or SS)
    set.setString(0x0008, 0x0050, "LO", "AB"); // dictionary: SH
    set.setString(0x0008, 0x0003, "LO", "AB"); // not in the dictionary
    set.setString(0x0009, 0x0001, "LO", "AB"); // private: not checked
    SFErrorList errors;
    EXPECT_FALSE(set.validate(&errors, dic, nullptr));
    // Errors come in tag order, not in the order of the setters: element 0003 is reported before
    // 0050 although it was set after it.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].code, SFFault::NotInDictionary);
    EXPECT_EQ(errors[0].element, 0x0003);
    EXPECT_EQ(errors[1].code, SFFault::VRMismatch);
    EXPECT_EQ(errors[1].message, "It is different with the VR (LO) of VR(SH) dictionary");
}

TEST_F(DataSetTest, WrittenSetsReadBackInEveryEncoding) {
    SFElementSet set;
    set.setString(0x0010, 0x0010, "PN", "DOE^JOHN");
    set.setUShort(0x0028, 0x0010, "US", 2);
    set.createSequence(0x0008, 0x1140)->addItem()->setString(0x0008, 0x1155, "UI", "1.2.3");
    auto* px = static_cast<SFElementOBOW*>(set.createElement(0x7FE0, 0x0010, "OW"));
    px->setValue("\x01\x02\x03\x04", 4);
    for (int encoding : {kImplicitLittle, kExplicitLittle, kExplicitBig}) {
        for (bool lengths : {false, true}) {
            MemZubStream out(encoding == kExplicitBig);
            set.writeGroups(out, encoding, lengths, false);
            // The computed length has to match the bytes written for each encoding and both
            // settings of the flag, since a length field goes out ahead of the content it
            // measures.
            EXPECT_EQ(out.getLength(), set.getEncodedLength(encoding, lengths, false));
            SFElementSet back;
            std::string bytes = dicombytes::bytesOf(out);
            ASSERT_TRUE(parse(back, bytes, encoding)) << encoding;
            EXPECT_EQ(back.getString(0x0010, 0x0010), "DOE^JOHN");
            EXPECT_EQ(back.getUShort(0x0028, 0x0010), 2);
            EXPECT_EQ(back.getSequenceItem(0x0008, 0x1140, 0)->getTrimmedString(0x0008, 0x1155), "1.2.3");
            // The bytes 01 02 form the little-endian word 0x0201. The same number is expected
            // after the big-endian round trip, so OW data must be swapped by word on the way out
            // and back.
            EXPECT_EQ(back.getElement(0x7FE0, 0x0010)->getUShort(0), 0x0201);
        }
    }
}

// Every prefix and many corruptions of a valid stream are read without a crash or a read past
// the end (the sanitizer build checks the latter); none may claim more bytes than exist.
TEST_F(DataSetTest, TruncatedAndCorruptedStreamsAreRejectedSafely) {
    // The stream mixes the forms with different length rules: short and long headers, a sequence
    // and an item of undefined length, a private UN element, and encapsulated pixel data with an
    // empty first item and one fragment.
    std::string item = Builder().shortElement(0x0008, 0x0100, "SH", "AB").str();
    std::string bytes = Builder()
                            .shortElement(0x0008, 0x0020, "DA", "20240101")
                            .tag(0x0008, 0x1140)
                            .raw("SQ")
                            .u16(0)
                            .u32(0xFFFFFFFF)
                            .tag(0xFFFE, 0xE000)
                            .u32(0xFFFFFFFF)
                            .raw(item)
                            .tag(0xFFFE, 0xE00D)
                            .u32(0)
                            .tag(0xFFFE, 0xE0DD)
                            .u32(0)
                            .longElement(0x0009, 0x1001, "UN", "1234")
                            .shortElement(0x0028, 0x0010, "US", std::string("\x02\x00", 2))
                            .shortElement(0x0028, 0x0011, "US", std::string("\x02\x00", 2))
                            .shortElement(0x0028, 0x0100, "US", std::string("\x08\x00", 2))
                            .tag(0x7FE0, 0x0010)
                            .raw("OB")
                            .u16(0)
                            .u32(0xFFFFFFFF)
                            .tag(0xFFFE, 0xE000)
                            .u32(0)
                            .tag(0xFFFE, 0xE000)
                            .u32(4)
                            .raw("jpeg")
                            .tag(0xFFFE, 0xE0DD)
                            .u32(0)
                            .str();
    for (std::size_t n = 0; n <= bytes.size(); ++n) {
        std::string prefix = bytes.substr(0, n);
        SFElementSet set;
        MemZubStream s;
        dicombytes::view(s, prefix);
        // The result is ignored on purpose, because a prefix that ends between two elements is a
        // valid shorter set. What counts is that the position never passes the end.
        set.parse(s, {.dictionary = dic, .encoding = kExplicitLittle}, prefix.size());
        EXPECT_LE(s.getPosition(), prefix.size());
    }
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // 0x00 shrinks lengths and breaks tags, 0xFF can produce huge or undefined lengths, and
        // 0x7F in a top byte gives the largest values that still look positive as signed numbers.
        for (unsigned char v : {0x00, 0xFF, 0x7F}) {
            std::string bad = bytes;
            bad[i] = static_cast<char>(v);
            // The bytes are explicit, so reading them as implicit makes false lengths too. The
            // first element's "DA" and its length 8 become one 32-bit number, 0x00084144 or
            // 540996, far more than the stream holds.
            for (int encoding : {kImplicitLittle, kExplicitLittle}) {
                SFElementSet set;
                MemZubStream s;
                dicombytes::view(s, bad);
                set.parse(s, {.dictionary = dic, .encoding = encoding}, bad.size());
                EXPECT_LE(s.getPosition(), bad.size());
            }
        }
    }
}

TEST_F(DataSetTest, NestingDeeperThanTheLimitFailsNamingTheDepth) {
    // Builds from the inside out: each pass wraps the earlier bytes in one sequence with one item.
    // The innermost item is empty, and a level costs 12 + 8 + 8 + 8 = 36 bytes, so depth 5000
    // makes 180000 bytes.
    auto nested = [](int depth) {
        std::string inner;
        for (int i = 0; i < depth; ++i) {
            inner = Builder()
                        .tag(0x0008, 0x1140)
                        .raw("SQ")
                        .u16(0)
                        .u32(0xFFFFFFFF)
                        .tag(0xFFFE, 0xE000)
                        .u32(0xFFFFFFFF)
                        .raw(inner)
                        .tag(0xFFFE, 0xE00D)
                        .u32(0)
                        .tag(0xFFFE, 0xE0DD)
                        .u32(0)
                        .str();
        }
        return inner;
    };
    const int limit = SFElementSet::kMaxDepth;
    // The limit itself must still read and one level more must fail, which pins the boundary
    // exactly. 5000 shows that parsing stops at the limit instead of recursing as deep as the
    // input asks.
    for (int depth : {1, limit, limit + 1, 5000}) {
        SFElementSet set;
        SFErrorList errors;
        const bool reads = depth <= limit;
        EXPECT_EQ(parse(set, nested(depth), kExplicitLittle, &errors), reads) << depth;
        // The record says that the depth is the cause, not a length.
        EXPECT_EQ(errors.hasCode(SFFault::NestedTooDeep), !reads) << depth;
        for (std::size_t i = 0; i < errors.size(); ++i) {
            if (errors[i].code == SFFault::NestedTooDeep) {
                // The message has to contain the limit as a decimal number, so a change to its
                // wording must keep that number.
                EXPECT_NE(errors[i].message.find(std::to_string(limit)), std::string::npos)
                    << errors[i].message;
            }
        }
    }
}

TEST_F(DataSetTest, LyingLengthsAreErrorsWithTheirCode) {
    struct Case {
        const char* name;
        std::string bytes;
        int encoding;
    };
    // Each stream claims more than it holds. The first states 0x4000, or 16384, bytes for a value
    // with 2 present, and the defined sequence states 256 with only an 8-byte item header behind
    // it. The cut item has 2 of the 4 bytes of its length field.
    const Case cases[] = {
        {"plain beyond the end", Builder().tag(0x0010, 0x0010).raw("PN").u16(0x4000).raw("AB").str(),
         kExplicitLittle},
        {"implicit undefined plain", Builder().tag(0x0010, 0x0010).u32(0xFFFFFFFF).raw("AB").str(),
         kImplicitLittle},
        {"absurd implicit length", Builder().tag(0x0010, 0x0010).u32(0xFFFFFFF0).raw("AB").str(),
         kImplicitLittle},
        {"fragment beyond the end",
         Builder()
             .tag(0x7FE0, 0x0010)
             .raw("OB")
             .u16(0)
             .u32(0xFFFFFFFF)
             .tag(0xFFFE, 0xE000)
             .u32(0)
             .tag(0xFFFE, 0xE000)
             .u32(0x7FFFFFFF)
             .raw("ab")
             .str(),
         kExplicitLittle},
        {"defined sequence beyond the end",
         Builder().tag(0x0008, 0x1140).raw("SQ").u16(0).u32(0x100).tag(0xFFFE, 0xE000).u32(0).str(),
         kExplicitLittle},
        {"item tag cut off",
         Builder().tag(0x0008, 0x1140).raw("SQ").u16(0).u32(0xFFFFFFFF).tag(0xFFFE, 0xE000).u16(0).str(),
         kExplicitLittle},
        {"item beyond the end",
         Builder()
             .tag(0x0008, 0x1140)
             .raw("SQ")
             .u16(0)
             .u32(0xFFFFFFFF)
             .tag(0xFFFE, 0xE000)
             .u32(0x7FFFFFF0)
             .raw("ab")
             .str(),
         kExplicitLittle},
    };
    for (const auto& c : cases) {
        SFElementSet set;
        SFErrorList errors;
        EXPECT_FALSE(parse(set, c.bytes, c.encoding, &errors)) << c.name;
        // The code is checked along with the failure, so a stream refused for some other reason
        // does not pass.
        EXPECT_TRUE(errors.hasCode(SFFault::LengthPastEnd)) << c.name;
    }
}

} // namespace
