/*
 * Checks how modality entries are read from text, written back and turned into display names.
 * Single items run through a table of cases, lists are split at slashes, and codes are looked up
 * in a name map that a separate load call fills. That map lives outside the entries, so the test
 * that loads it ends by loading an empty text to leave nothing behind for later tests.
 */
#include <gtest/gtest.h>

#include "records/study/ModalityInfo.h"

namespace {

struct ParseCase {
    const char* item;
    // Expected return of parse; when false, the write-back check is skipped.
    bool parses;
    const char* code;
    const char* bodyPart;
    const char* name;
    const char* further;
    bool checked;
};

class ModalityParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ModalityParse, ItemsParseAndWriteBack) {
    const ParseCase& c = GetParam();
    ModalityInfo entry;
    // The fields are compared even when parse fails, because a rejected item may still leave a
    // part filled: "Name|" returns false yet keeps "Name" as the display name.
    EXPECT_EQ(entry.parse(c.item), c.parses);
    EXPECT_EQ(entry.code, c.code);
    EXPECT_EQ(entry.bodyPart, c.bodyPart);
    EXPECT_EQ(entry.displayName, c.name);
    EXPECT_EQ(entry.furtherCodes, c.further);
    EXPECT_EQ(entry.checkedByDefault, c.checked);
    if (c.parses) {
        EXPECT_EQ(entry.toString(), c.item);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ModalityParse,
                         ::testing::Values(ParseCase{"[X-ray|CR-CHEST,DX,DR]", true, "CR", "CHEST", "X-ray",
                                                     "DX,DR", true},
                                           ParseCase{"[]", true, "[]", "", "", "", false},
                                           ParseCase{"[a]", true, "a", "", "", "", true},
                                           ParseCase{"CT", true, "CT", "", "", "", false},
                                           ParseCase{"Name|", false, "", "", "Name", "", false},
                                           ParseCase{"", false, "", "", "", "", false},
                                           // A display name whose Shift_JIS form has 0x7C as its second byte.
                                           ParseCase{"ポ|MR-HEAD", true, "MR", "HEAD", "ポ", "", false}));

TEST(ModalityInfoList, ParsesLinesAndDropsItemsWithoutCode) {
    ModalityInfoList list;
    // "Name|" carries no code and is dropped, so four items give three entries and index 2 is the
    // US one.
    list.parse("CT/Name|/[MG]/US-ABD,ES");
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[2]->bodyPart, "ABD");
    EXPECT_EQ(list.toString(), "CT/[MG]/US-ABD,ES");
    // A second parse appends to the list instead of replacing it: 3 + 1 = 4.
    list.parse("XA");
    EXPECT_EQ(list.size(), 4u);
}

TEST(ModalityNames, BodyPartEntriesWinAndPiecesMapAlone) {
    loadModalityNameMap("CT|CT/Chest CT|CT-CHEST/[Magnetic|MR,MRI]/NoBar");
    EXPECT_EQ(getModalityDisplayName("CT", "CHEST"), "Chest CT");
    EXPECT_EQ(getModalityDisplayName("CT", "HEAD"), "CT");
    // Without a match for the whole text, each comma-separated piece is looked up alone, and
    // unknown or empty pieces pass through as they are.
    EXPECT_EQ(getModalityDisplayName("MR,CT", ""), "Magnetic,CT");
    EXPECT_EQ(getModalityDisplayName("CT,,MR", ""), "CT,,Magnetic");
    EXPECT_EQ(getModalityDisplayName("", "CHEST"), "");
    EXPECT_EQ(getModalityDisplayName("MR", "HEAD"), "Magnetic");
    EXPECT_EQ(getModalityDisplayName("US", "CHEST"), "US");
    loadModalityNameMap("");
    EXPECT_EQ(getModalityDisplayName("MR", ""), "MR");
}

TEST(ModalityInfo, RepresentativeIndex) {
    struct Case {
        int mode, offset, expected;
    };
    for (const Case& c :
         {Case{0, 3, 3}, Case{1, 0, 9}, Case{2, 2, 7}, Case{0, 15, 9}, Case{1, 12, 0}, Case{7, 4, 0}}) {
        ModalityInfo entry;
        entry.imageRuleMode = c.mode;
        entry.imageRuleOffset = c.offset;
        EXPECT_EQ(entry.getRepresentativeIndex(10), c.expected) << c.mode << "/" << c.offset;
    }
}

TEST(ModalityInfo, FindBarStepsOverWholeCharacters) {
    // The result is a byte offset, not a character count: the kana takes three bytes in UTF-8, so
    // the bar after it is at 3.
    EXPECT_EQ(findBarMultibyte("ab|c"), 2);
    EXPECT_EQ(findBarMultibyte("ポ|"), 3);
    EXPECT_EQ(findBarMultibyte("abc"), -1);
}

} // namespace
