/*
 * Parses short ini texts into the map store and checks what comes out: order, trimming, repeated
 * keys, continuation lines, empty names, prefix queries and removal. Most texts go in through
 * parsed(), which reads a string stream and so needs no file. The last two tests work in a
 * temporary directory, one to see that a refused save leaves nothing to read, the other to time
 * loads of a missing and a locked file. The retry setting is made on the class IniFile and not on
 * a store, so it has to be set before the loads that are timed.
 */
#include "core/settings/IniFileMap.h"
#include "platform/os/FileShareLock.h"
#include "support/TestSupport.h"

#include "IniStoreNames.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

namespace {

IniFileMap parsed(const std::string& text) {
    IniFileMap store;
    std::istringstream in(text);
    store.parse(in);
    return store;
}

} // namespace

TEST(IniFileMapTest, ReadsSortedTrimmedAndFirstValueWins) {
    // The blank before the equals sign belongs to the key, hence "KEY ", while the value loses its
    // blanks at both ends. A key before the first section is dropped, and of X=1 and X=2 the first
    // stays.
    const IniFileMap store = parsed("X=ignored before any section\r\n[B]\r\nKEY = value  \r\n[A]\r\nX=1\r\n"
                                    "Q=\"quoted\"\r\nX=2\r\n");
    EXPECT_EQ(kytest::sectionNames(store), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(kytest::keyNames(store, "B"), (std::vector<std::string>{"KEY "}));
    EXPECT_EQ(store.getString("B", "KEY ", ""), "value");
    EXPECT_EQ(store.getString("A", "X", ""), "1");
    EXPECT_EQ(store.getString("A", "Q", ""), "\"quoted\"");
    EXPECT_EQ(kytest::keyNames(store, "A"), (std::vector<std::string>{"Q", "X"}));
}

TEST(IniFileMapTest, ContinuesValuesOnTabLines) {
    // One tab marks a continuation and is taken off, the rest of the line is kept: "\t c" adds a
    // line break and " c". A tab line with no key before it adds nothing, so S holds just K and L.
    const IniFileMap store = parsed("[S]\n\tbefore any key\nK=a\n\tb\n\t c\nL=x\n[T]\n\tmoved\n");
    EXPECT_EQ(store.getString("S", "K", ""), "a\nb\n c");
    EXPECT_EQ(kytest::keyNames(store, "S"), (std::vector<std::string>{"K", "L"}));
    // After a section line the continuation writes the last key into the new section.
    EXPECT_EQ(store.getString("T", "L", ""), "x\nmoved");
}

TEST(IniFileMapTest, KeepsEmptyNamesAndKeys) {
    IniFileMap store = parsed("[]\n=empty key\n[S];comment\nA=1\n");
    EXPECT_TRUE(store.hasSection(""));
    EXPECT_TRUE(store.hasKey("", ""));
    EXPECT_EQ(store.getString("", "", "d"), "empty key");
    std::vector<std::string> names{"stale"};
    // The section's one key has an empty name, which the listing leaves out. The call therefore
    // returns false, and it also clears what the vector held before.
    EXPECT_FALSE(store.getKeyNames(names, "", ""));
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(store.setString("S", "", "v"));
    EXPECT_EQ(store.getString("S", "", ""), "v");
}

TEST(IniFileMapTest, FindsPrefixesAndWalksASection) {
    IniFileMap store = parsed("[COND1]\nA=1\nAB=2\nB=3\n[COND2]\n[OTHER]\n");
    std::vector<std::string> names;
    EXPECT_TRUE(store.getSectionNames(names, "COND"));
    EXPECT_EQ(names, (std::vector<std::string>{"COND1", "COND2"}));
    EXPECT_TRUE(store.getKeyNames(names, "COND1", "A"));
    EXPECT_EQ(names, (std::vector<std::string>{"A", "AB"}));
    IniFileMap::KeyRange range;
    ASSERT_TRUE(store.findSection("COND1", range));
    std::string walked;
    for (auto it = range.first; it != range.second; ++it) {
        walked += it->first + "=" + it->second + ";";
    }
    EXPECT_EQ(walked, "A=1;AB=2;B=3;");
    EXPECT_FALSE(store.findSection("NONE", range));
    // With true the keys go but the section itself stays; with false the section goes too.
    // Removing a section that does not exist still counts as success.
    EXPECT_TRUE(store.removeSection("COND1", true));
    EXPECT_TRUE(store.hasSection("COND1"));
    EXPECT_FALSE(store.hasKey("COND1", "A"));
    EXPECT_TRUE(store.removeSection("COND1", false));
    EXPECT_TRUE(store.removeSection("NONE", false));
    EXPECT_FALSE(store.hasSection("COND1"));
}

TEST(IniFileMapTest, RefusesEverySave) {
    kytest::TempDir dir;
    IniFileMap store = parsed("[S]\nA=1\n");
    EXPECT_FALSE(store.save(dir.file("x.ini").c_str(), 0, 0));
    EXPECT_FALSE(store.save2(nullptr, dir.file("x.ini").c_str(), 0, 0));
    EXPECT_FALSE(store.saveToDB(nullptr, "T", 0, 0));
    EXPECT_TRUE(kytest::readFile(dir.file("x.ini")).empty());
}

TEST(IniFileMapTest, LoadsMissingAndLockedFiles) {
    kytest::TempDir dir;
    IniFile::setLoadRetry(3, 300);
    IniFileMap store;
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(store.load(dir.file("missing.ini").c_str(), -1));
    // The limit lies below a single wait of 300 ms, so it shows that a missing file is not
    // retried.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));

    const std::string path = dir.file("locked.ini");
    kytest::writeFile(path, "[S]\r\nA=1\r\n");
    {
        platform::ExclusiveFileLock lock; // a writer of ours holds the file
        // A false result here means the lock was obtained.
        ASSERT_FALSE(lock.acquire(path));
        start = std::chrono::steady_clock::now();
        EXPECT_FALSE(store.load(path.c_str(), -1));
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_GE(waited, std::chrono::milliseconds(900)); // four attempts, three waits
        EXPECT_LT(waited, std::chrono::milliseconds(1200));
        EXPECT_FALSE(store.load(path.c_str(), 0));
    }
    // The lock ended with the block above, so a single attempt is enough now.
    EXPECT_TRUE(store.load(path.c_str(), 0));
    EXPECT_EQ(store.getString("S", "A", ""), "1");
}
