/*
 * Exercises how rules for mammography images are loaded from settings, matched against an image
 * and applied to its attributes. In a section such as CRMAMMO:MLO:0, TAGLIST names element keys
 * separated by '/', and a line for each key gives its alternatives separated by '|'. The tests go
 * from a single comparison to whole rules, then to rule lists and the attributes they set, and end
 * with the warning logged for a malformed key.
 */
#include <gtest/gtest.h>

#include "MammographyTestSupport.h"
#include "ProfilesTestSupport.h"
#include "core/files/LogWriter.h"
#include "profiles/CustomMgJudge.h"

namespace {

TEST(CustomMgJudge, AlternativesCompareByTheirPrefix) {
    struct Case {
        const char* value;
        const char* alternative;
        bool matches;
    };
    // '=' compares the whole value, '$' its end, and no prefix looks for the text anywhere,
    // minding case. The order signs compare leading whole numbers, with 0 where there is none:
    // "60.9" reads as 60 and so is not above 60, while "abc" reads as 0 and is below 1.
    const Case cases[] = {
        {"MLO", "=MLO", true},  {"MLOX", "=MLO", false}, {"L MLO", "$MLO", true}, {"MLO L", "$MLO", false},
        {"60", ">=60", true},   {"60.5", ">=60", true},  {"59", ">=60", false},   {"61", ">60", true},
        {"60.9", ">60", false}, {"60", "<=60", true},    {"61", "<=60", false},   {"-5", "<0", true},
        {"abc", "<1", true},    {"  42x", ">=42", true}, {"R OBL", "OBL", true},  {"r obl", "OBL", false},
        {"", "=", true},        {"x", "$", true},        {"", ">=", true},        {"7", ">=abc", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CustomMgJudge::matchesAlternative(c.value, c.alternative), c.matches)
            << c.value << " " << c.alternative;
}

TEST(CustomMgJudge, RulesMatchOnAllTheirConditions) {
    // Element 0018,5101 is left out on purpose, for the case of a key that matches a missing
    // element.
    auto image = mammofix::fromDump("(0008,0016) UI =ComputedRadiographyImageStorage\n"
                                    "(0018,1400) LO [LEFT OBL]\n(0018,0015) CS [BREAST]\n");
    ASSERT_TRUE(image);
    struct Case {
        const char* name;
        const char* settings;
        bool matches;
    };
    // In "0018,0015==BREAST" the first '=' ends the key and the second belongs to the alternative,
    // asking for the whole value. The key with ZZZZ reads as element 0 of group 0018, which the
    // image lacks, so having no alternatives it matches.
    const Case cases[] = {
        {"one condition", "TAGLIST=0018,1400\n0018,1400=MLO|OBL\n", true},
        {"no alternative matches", "TAGLIST=0018,1400\n0018,1400=MLO|CC\n", false},
        {"both conditions", "TAGLIST=0018,1400/0018,0015\n0018,1400=OBL\n0018,0015==BREAST\n", true},
        {"second fails", "TAGLIST=0018,1400/0018,0015\n0018,1400=OBL\n0018,0015=CHEST\n", false},
        {"key without alternatives matches a missing element", "TAGLIST=0018,5101\n", true},
        {"key without alternatives fails a present one", "TAGLIST=0018,1400\n", false},
        {"empty alternatives only", "TAGLIST=0018,1400\n0018,1400=||\n", false},
        {"a later malformed key fails the rule", "TAGLIST=0018,1400/00181400\n0018,1400=OBL\n", false},
        {"a first malformed key fails the rule", "TAGLIST=00181400\n00181400=OBL\n", false},
        {"non-hex element reads element 0", "TAGLIST=0018,ZZZZ\n", true},
        {"three pieces", "TAGLIST=0018,1400,1\n", false},
    };
    for (const Case& c : cases) {
        auto settings = kytest::settingsFrom(std::string("[CRMAMMO:MLO:0]\n") + c.settings);
        CustomMgJudge judge;
        judge.load(*settings);
        // Malformed keys still produce a rule, so those cases fail in matching and not because the
        // rule was dropped.
        ASSERT_EQ(judge.mloRules.size(), 1u) << c.name;
        EXPECT_EQ(judge.matches(*image, judge.mloRules), c.matches) << c.name;
    }
}

TEST(CustomMgJudge, ListsStopAtTheFirstMissingSectionAndApplySetsAttributes) {
    // MLO:0 does not match and MLO:1 does, so the list must be tried past its first rule. CC:0
    // would match too, which shows that MLO takes precedence. R:1 would also match, so a
    // laterality of L depends on its being skipped.
    auto settings = kytest::settingsFrom("[CRMAMMO:MLO:0]\nTAGLIST=0018,1400\n0018,1400=XYZ\n"
                                         "[CRMAMMO:MLO:1]\nTAGLIST=0018,1400\n0018,1400=OBL\n"
                                         "[CRMAMMO:CC:0]\nTAGLIST=0018,1400\n0018,1400=OBL\n"
                                         "[CRMAMMO:R:1]\nTAGLIST=0018,1400\n0018,1400=OBL\n"
                                         "[CRMAMMO:L:0]\nTAGLIST=0018,1400\n0018,1400=LEFT\n"
                                         "[CRMAMMO:SPOT:0]\nTAGLIST=/\n"
                                         "[CRMAMMO:SPOT:1]\nTAGLIST=0018,1400\n0018,1400=OBL\n");
    CustomMgJudge judge;
    kytest::TempDir logs;
    LogWriter log(0, logs.path().c_str(), "judge", 30);
    judge.load(*settings, &log);
    EXPECT_EQ(judge.mloRules.size(), 2u);
    EXPECT_EQ(judge.rightRules.size(), 0u) << "CRMAMMO:R:1 without CRMAMMO:R:0 is never read";
    EXPECT_EQ(judge.spotRules.size(), 2u) << "a TAGLIST of empty pieces still makes a rule";

    auto image = mammofix::fromDump("(0008,0016) UI =ComputedRadiographyImageStorage\n"
                                    "(0018,1400) LO [LEFT OBL]\n");
    ASSERT_TRUE(image);
    // A view modifier set beforehand shows that a matching SPOT rule replaces the existing value.
    image->setAttribute(ImageAttribute::ViewModifier, "R-102D6");
    CustomMgJudge::RuleList emptyRule;
    emptyRule.push_back(std::make_unique<CustomMgJudge::Rule>());
    // This is why SPOT:0, whose TAGLIST holds only empty pieces, cannot decide the result; the
    // modifier comes from SPOT:1.
    EXPECT_FALSE(judge.matches(*image, emptyRule)) << "a rule without conditions fails";
    judge.apply(image.get());
    EXPECT_EQ(image->getAttribute(ImageAttribute::ViewPosition), "MLO");
    EXPECT_EQ(image->getAttribute(ImageAttribute::Laterality), "L");
    EXPECT_EQ(image->getAttribute(ImageAttribute::ViewModifier), "R-102D7");
    // A null image must be accepted; the check is that the call returns.
    judge.apply(nullptr);
}

TEST(CustomMgJudge, MalformedTagKeyIsNamedAtLoad) {
    kytest::TempDir logs;
    {
        // The inner block destroys the writer before the log files are read below.
        LogWriter log(0, logs.path().c_str(), "judge", 30);
        CustomMgJudge judge;
        judge.load(*kytest::settingsFrom("[CRMAMMO:CC:0]\nTAGLIST=0018,1400/00181400\n"), &log);
    }
    std::string text;
    // Joins whatever files the directory holds, so the test does not depend on how the writer
    // names them.
    for (const std::string& name : kytest::namesIn(logs.path()))
        text += kytest::readFile(logs.file(name));
    EXPECT_NE(text.find("WARNING"), std::string::npos);
    EXPECT_NE(text.find("00181400"), std::string::npos);
}

} // namespace
