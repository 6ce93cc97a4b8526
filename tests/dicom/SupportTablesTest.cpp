/*
 * Exercises CTagDic, which answers lookups of transfer syntaxes and SOP classes from built-in
 * tables that an IniFileMap of settings can change. The order of calls matters for syntaxes:
 * settings loaded before the first lookup replace the built-in records, while settings loaded
 * after it are merged into them. SOP classes are overridden one UID at a time in either case. The
 * tests also cover parsing of a single syntax record, lookups from several threads and the two
 * option values.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "core/settings/IniFileMap.h"
#include "dicom/CTagDic.h"

namespace {

TEST(SupportTablesTest, BuiltInTables) {
    CTagDic dic;
    struct Case {
        const char* uid;
        bool known, supported;
        int compression;
    };
    const Case cases[] = {
        {"1.2.840.10008.1.2.4.100", true, false, 7}, {"1.2.840.10008.1.2.1.99", true, false, 0},
        {"1.2.840.10008.1.2.4.70", true, true, 3},   {"1.2.840.10008.1.2.2", true, true, 0},
        {"1.2.840.10008.1.2 ", false, false, 0}, // UIDs are compared exactly
    };
    for (const auto& c : cases) {
        // Known and supported are separate: a syntax can have a record and still be marked
        // unsupported, so callers have to check both the pointer and the flag.
        const SyntaxInfo* s = dic.findSyntax(c.uid);
        ASSERT_EQ(s != nullptr, c.known) << c.uid;
        if (s) {
            EXPECT_EQ(s->supported, c.supported) << c.uid;
            EXPECT_EQ(s->compression, c.compression) << c.uid;
        }
    }
    EXPECT_EQ(dic.getSOPClassKind("1.2.840.10008.5.1.4.1.1.88.59"), 5);
    // Kind 0 is also the answer for an unknown UID, so it does not prove that a class is in the
    // table.
    EXPECT_EQ(dic.getSOPClassKind("1.2.3"), 0);
    const SOPClassInfo* mr = dic.findSOPClass("1.2.840.10008.5.1.4.1.1.4");
    ASSERT_NE(mr, nullptr);
    ASSERT_EQ(mr->size(), 3u);
    EXPECT_EQ((*mr)[2]->element, 0x0081);
    EXPECT_EQ((*mr)[2]->typeCode, 1);
    EXPECT_FALSE(dic.decodeYBR);
    EXPECT_EQ(dic.minimumWindowWidth, 1.0);
}

TEST(SupportTablesTest, SyntaxSettingsText) {
    struct Case {
        const char* text;
        bool valid;
        bool supported;
        int encoding, compression;
        const char* name;
    };
    // The fields are support flag, encoding, compression and name. Blanks around a field are
    // dropped and a fifth field is ignored, as the second case shows. Fewer than four fields or an
    // unknown word make the record invalid, and case counts: "jpgLS" is accepted but "JPGLS" is
    // not.
    const Case cases[] = {
        {"ok,exp,jpgLS,JPEG-LS lossless", true, true, 1, 5, "JPEG-LS lossless"},
        {" no , big , raw , Big, extra", true, false, 2, 0, "Big"},
        {"ok,imp,raw", false, false, 0, 0, ""},
        {"ok,little,raw,X", false, false, 0, 0, ""},
        {"ok,imp,JPGLS,X", false, false, 0, 0, ""},
    };
    for (const auto& c : cases) {
        SyntaxInfo s;
        EXPECT_EQ(s.parse(c.text), c.valid) << c.text;
        // For a refused text the expected fields in the table are only fillers, so they are not
        // compared.
        if (c.valid) {
            EXPECT_EQ(s.supported, c.supported);
            EXPECT_EQ(s.encoding, c.encoding);
            EXPECT_EQ(s.compression, c.compression);
            EXPECT_EQ(s.name, c.name);
        }
    }
}

// Settings loaded after the table is in use reach the next lookups; a record they replace stays
// as it was for the files that found it.
TEST(SupportTablesTest, SettingsAfterTheFirstLookupReachLaterLookups) {
    CTagDic dic;
    const SyntaxInfo* before = dic.findSyntax("1.2.840.10008.1.2");
    ASSERT_NE(before, nullptr);
    // Copied before the settings are loaded, so the later check compares the old record with its
    // earlier text and not with itself.
    const std::string name = before->name;
    IniFileMap ini;
    ini.setString("Encoding", "1.2.840.10008.1.2", "ng,big,raw,Replaced");
    ini.setString("Encoding", "1.2.9.1", "ok,exp,rle,Added");
    dic.loadSupportSettings(ini);
    const SyntaxInfo* replaced = dic.findSyntax("1.2.840.10008.1.2");
    ASSERT_NE(replaced, nullptr);
    EXPECT_EQ(replaced->name, "Replaced");
    EXPECT_FALSE(replaced->supported);
    EXPECT_EQ(before->name, name);
    EXPECT_TRUE(before->supported);
    const SyntaxInfo* added = dic.findSyntax("1.2.9.1");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->compression, 8);
    // The lookup at the top had already filled the table, so the settings were added to it. Loaded
    // before any lookup, they would have formed the whole table.
    EXPECT_NE(dic.findSyntax("1.2.840.10008.1.2.1"), nullptr); // the built-in records stay
    EXPECT_EQ(dic.findSyntax("1.2.9"), nullptr);
}

// Lookups on many threads at once, the first of them filling the table, all find the same records.
TEST(SupportTablesTest, FirstLookupsOnManyThreadsFindTheSameRecords) {
    CTagDic dic;
    constexpr int kThreads = 8;
    // Sized in advance so that each thread writes its own slot and the vector never reallocates.
    // The slots are read only after every join.
    std::vector<const SyntaxInfo*> found(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&dic, &found, i] { found[i] = dic.findSyntax("1.2.840.10008.1.2.4.70"); });
    }
    for (auto& t : threads) {
        t.join();
    }
    // Needed before the count, since eight null results would also be equal to each other.
    ASSERT_NE(found[0], nullptr);
    // Compares addresses, not contents: a table built twice would show up here as differing
    // pointers.
    EXPECT_EQ(std::count(found.begin(), found.end(), found[0]), kThreads);
}

TEST(SupportTablesTest, SettingsWithoutClassesKeepEveryBuiltInClass) {
    IniFileMap ini;
    ini.setString("OPTION", "DecodeYBR", "true");
    CTagDic dic;
    // The same dictionary is loaded twice, so the second pass applies the settings to tables
    // already in use.
    for (const char* when : {"before any lookup", "after a lookup"}) {
        SCOPED_TRACE(when);
        dic.loadSupportSettings(ini);
        const SOPClassInfo* ct = dic.findSOPClass("1.2.840.10008.5.1.4.1.1.2");
        ASSERT_NE(ct, nullptr);
        EXPECT_EQ(ct->size(), 2u); // Scan Options and Slice Thickness must be present
        EXPECT_EQ(dic.getSOPClassKind("1.2.840.10008.5.1.4.1.1.88.59"), 5);
        EXPECT_EQ(dic.findSOPClass("1.2.3.4"), nullptr);
    }
}

TEST(SupportTablesTest, SettingsReplaceAndExtendTheTables) {
    IniFileMap ini;
    ini.setString("Encoding", "1.2.840.10008.1.2", "ok,imp,raw,Implicit");
    ini.setString("Encoding", "1.2.9", "ok,imp,raw"); // three fields: no record
    // A section for a built-in class replaces its record entirely: this one gives only a type, so
    // the name is empty and the two built-in rules are gone.
    ini.setString("CLASS:1.2.840.10008.5.1.4.1.1.2", "TYPE", "image");
    ini.setString("CLASS:1.2.3.4", "NAME", "Test");
    ini.setString("CLASS:1.2.3.4", "TYPE", "pdf");
    ini.setString("CLASS:1.2.3.4", "0010,0020", "1");
    ini.setString("CLASS:1.2.3.4", "0010,0000", "1");
    ini.setString("CLASS:1.2.3.4", "0000,0010", "1");
    ini.setString("CLASS:1.2.3.4", "0010,0030", "'ABC");
    ini.setString("CLASS:1.2.3.4", "0010,0040", "x");
    ini.setString("CLASS:1.2.3.4", "0010,0050", "?");
    ini.setString("OPTION", "DecodeYBR", "true");
    ini.setString("OPTION", "MinimumWindowWidth", "-2");
    CTagDic dic;
    dic.loadSupportSettings(ini);
    EXPECT_NE(dic.findSyntax("1.2.840.10008.1.2"), nullptr);
    EXPECT_EQ(dic.findSyntax("1.2.840.10008.1.2.1"), nullptr); // the settings form the whole table
    EXPECT_EQ(dic.findSyntax("1.2.9"), nullptr);
    const SOPClassInfo* ct = dic.findSOPClass("1.2.840.10008.5.1.4.1.1.2");
    EXPECT_EQ(ct->name, "");
    EXPECT_EQ(ct->kind, 0);
    EXPECT_TRUE(ct->empty());
    const SOPClassInfo* test = dic.findSOPClass("1.2.3.4");
    ASSERT_NE(test, nullptr);
    EXPECT_EQ(test->kind, 7);
    // Six tag keys were given for this class and three leave no rule. The leading quote in 'ABC
    // marks a value rule: it is removed and the text ABC is kept with code 3.
    ASSERT_EQ(test->size(), 3u);
    std::vector<std::pair<int, std::string>> rules;
    for (const auto& r : *test) {
        rules.emplace_back(r->typeCode, r->value);
    }
    EXPECT_EQ(rules, (std::vector<std::pair<int, std::string>>{{0, ""}, {3, "ABC"}, {5, ""}}));
    EXPECT_TRUE(dic.decodeYBR);
    // A negative width is stored as given, not raised to the default of 1.
    EXPECT_EQ(dic.minimumWindowWidth, -2.0);
    EXPECT_EQ(dic.getSOPClassKind("1.2.840.10008.5.1.4.1.1.88.59"), 5); // built-ins stay
}

} // namespace
