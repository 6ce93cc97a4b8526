/*
 * Checks how view position definitions are read from settings and found again by manufacturer,
 * version and token. Loading puts a default entry first and then one entry for each listed
 * manufacturer; find picks an entry, and findDefinition searches only inside it. The tests cover
 * which entry wins, when the built-in views give way to configured ones, and how values that
 * cannot be read end up.
 */
#include <gtest/gtest.h>

#include "ProfilesTestSupport.h"
#include "profiles/ViewPosDefList.h"

namespace {

// Null can mean that no entry was found or that the entry lacks the token. The result points into
// the list, so the list must outlive it.
const ViewPosDef* lookUp(const ViewPosDefList& list, const char* maker, const char* versions,
                         const char* token) {
    const ViewPosManufacture* entry = list.find(maker, versions);
    return entry ? entry->findDefinition(token) : nullptr;
}

TEST(ViewPosDefList, DefaultEntryHoldsTheBuiltInViewsWithoutSettings) {
    ViewPosDefList list;
    // Even the default entry exists only after load, so an earlier search finds nothing.
    EXPECT_EQ(list.find("A", "1"), nullptr);
    list.load(*kytest::settingsFrom(""));
    ASSERT_EQ(list.getEntries().size(), 1u);
    const auto& definitions = list.getEntries()[0]->getDefinitions();
    ASSERT_EQ(definitions.size(), 27u);
    EXPECT_EQ(definitions[0]->code, "R-10224");
    EXPECT_EQ(definitions[26]->code, "SPECIMEN");
    EXPECT_EQ(definitions[26]->viewType, 11);
    const ViewPosDef* oblique = lookUp(list, "ANY", "", "R-10226");
    ASSERT_NE(oblique, nullptr);
    EXPECT_EQ(viewTypeName(oblique->viewType), "MLO");
    // A laterality of -1 means that the definition fixes no side; 0 is right and 1 is left.
    EXPECT_EQ(oblique->laterality, -1);
    EXPECT_EQ(lookUp(list, "ANY", "", "XTABLE"), nullptr);
}

// Four names plus the default make five entries: 0 the default, 1 and 4 ACME, 2 and 3 ACME-2.0.
// Version 2.0 matches the longer key and takes entry 2, the first of its pair. Version 3.1 matches
// only the maker and takes entry 4, the last of its pair.
TEST(ViewPosDefList, LongerKeyWinsAndTheLaterSameMakerEntryWins) {
    ViewPosDefList list;
    list.load(*kytest::settingsFrom("[MAMMOGRAPH]\nMANUFACTURE=ACME,ACME-2.0,ACME-2.0,ACME\n"
                                    "[VIEWPOSITION:ACME]\nOBL=MLO\n"
                                    "[VIEWPOSITION:ACME-2.0]\nR-10226=MLO,R,HORZ\nC=CC,L,180\nV=CC,X,VERT\n"
                                    "[TRIMING:ACME-2.0]\nTRIM=1,2,3,4\nFILLCORNER=true\n"
                                    "[TRIMING:ACME]\nTRIM=auto\nNIPPLESEARCH=true\n"));
    ASSERT_EQ(list.getEntries().size(), 5u);
    const ViewPosManufacture* versioned = list.find("ACME", "2.0");
    EXPECT_EQ(versioned, list.getEntries()[2].get()) << "the earlier of two same-version entries";
    const ViewPosManufacture* maker = list.find("ACME", "3.1");
    EXPECT_EQ(maker, list.getEntries()[4].get()) << "the later of two same-maker entries";
    // An unknown maker gets the default entry even when its version occurs in the list.
    EXPECT_EQ(list.find("OTHER", "2.0"), list.getEntries()[0].get());

    const ViewPosDef* mlo = versioned->findDefinition("R-10226");
    ASSERT_NE(mlo, nullptr);
    EXPECT_EQ(mlo->viewType, 1);
    EXPECT_EQ(mlo->laterality, 0);
    EXPECT_TRUE(mlo->flipHorizontal);
    EXPECT_FALSE(mlo->flipVertical);
    const ViewPosDef* cc = versioned->findDefinition("C");
    ASSERT_NE(cc, nullptr);
    // A turn by 180 degrees is stored as both flips together.
    EXPECT_TRUE(cc->flipHorizontal && cc->flipVertical);
    EXPECT_EQ(cc->laterality, 1);
    const ViewPosDef* vert = versioned->findDefinition("V");
    ASSERT_NE(vert, nullptr);
    // X is neither R nor L, so no side is set, but the flip after it is still read.
    EXPECT_EQ(vert->laterality, -1);
    EXPECT_TRUE(vert->flipVertical && !vert->flipHorizontal);
    EXPECT_EQ(versioned->findDefinition("R-10242"), nullptr) << "no fallback to the default entry";
    // The four values are gathered into arrays so that one check compares them all. The outer
    // parentheses keep the commas in the braces from splitting the macro's arguments.
    EXPECT_EQ((std::array<int, 4>{versioned->trimRect[0], versioned->trimRect[1], versioned->trimRect[2],
                                  versioned->trimRect[3]}),
              (std::array<int, 4>{1, 2, 3, 4}));
    EXPECT_TRUE(versioned->fillCorner);
    EXPECT_TRUE(maker->autoTrim);
    EXPECT_TRUE(maker->nippleSearch);
}

// One usable line in [VIEWPOSITION] removes all 27 built-in views, so R-10242 is no longer found
// beside OBL=MLO.
TEST(ViewPosDefList, OwnViewSectionReplacesAllBuiltInViews) {
    struct Case {
        const char* settings;
        std::size_t definitions;
        const char* token;
        int viewType; // -2: no definition for the token
    };
    // Lines with an empty value do not count, and the built-in views stay. Any other value makes a
    // definition, even an unreadable one: mlo in lower case and ",,," both give view type -1.
    const Case cases[] = {
        {"[VIEWPOSITION]\nOBL=MLO\n", 1, "R-10242", -2},     {"[VIEWPOSITION]\nOBL=MLO\n", 1, "OBL", 1},
        {"[VIEWPOSITION]\nOBL=\nX=\n", 27, "R-10242", 2},    {"[VIEWPOSITION]\nOBL=mlo\n", 1, "OBL", -1},
        {"[VIEWPOSITION]\nT=XTABLE\nE=ECC,R\n", 2, "E", 13}, {"[VIEWPOSITION]\nT=,,,\n", 1, "T", -1},
    };
    for (const Case& c : cases) {
        ViewPosDefList list;
        list.load(*kytest::settingsFrom(c.settings));
        // Empty names match no manufacturer, so this reaches the default entry.
        const ViewPosManufacture* entry = list.find("", "");
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->getDefinitions().size(), c.definitions) << c.settings;
        const ViewPosDef* definition = entry->findDefinition(c.token);
        if (c.viewType == -2)
            EXPECT_EQ(definition, nullptr) << c.settings;
        else {
            ASSERT_NE(definition, nullptr) << c.settings;
            EXPECT_EQ(definition->viewType, c.viewType) << c.settings;
        }
    }
}

// A rectangle needs four numbers that fit an int. "1,2" is too short and 99999999999 is too large,
// and both leave the left edge at 0.
TEST(ViewPosDefList, TrimReadsAutoOnlyInLowerCase) {
    struct Case {
        const char* trim;
        bool autoTrim;
        int left;
    };
    const Case cases[] = {{"auto", true, 0}, {"AUTO", false, 0}, {"5,6,7,8", false, 5},
                          {"", false, 0},    {"1,2", false, 0},  {"99999999999,1,1,1", false, 0}};
    for (const Case& c : cases) {
        ViewPosDefList list;
        list.load(*kytest::settingsFrom(std::string("[TRIMING]\nTRIM=") + c.trim + "\n"));
        const ViewPosManufacture& entry = *list.getEntries()[0];
        EXPECT_EQ(entry.autoTrim, c.autoTrim) << c.trim;
        EXPECT_EQ(entry.trimRect[0], c.left) << c.trim;
    }
}

// View types run from 0 to 13 and sides from 0 to 1. Numbers outside, including the -1 of an
// unreadable view, give an empty name. Some types share a group: 4 belongs to 3, and 10 to 8.
TEST(ViewPosDefList, NamesOfViewTypesAndLateralities) {
    EXPECT_EQ(viewTypeName(0), "ML");
    EXPECT_EQ(viewTypeName(13), "ECC");
    EXPECT_EQ(viewTypeName(14), "");
    EXPECT_EQ(viewTypeName(-1), "");
    EXPECT_EQ(viewTypeGroup(4), 3);
    EXPECT_EQ(viewTypeGroup(10), 8);
    EXPECT_EQ(lateralityName(0), "R");
    EXPECT_EQ(lateralityName(1), "L");
    EXPECT_EQ(lateralityName(2), "");
}

} // namespace
