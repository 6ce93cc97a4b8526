/*
 * Builds TargetFileInfo values by hand and checks that localFileExists() goes by the path
 * argument, and that a copy carries the seven fields the second test compares. Only the first test
 * touches the disk, inside a temporary directory.
 */
#include <gtest/gtest.h>

#include "server/TargetFileInfo.h"
#include "support/TestSupport.h"

TEST(TargetFileInfo, LocalFileExistsOnlyForAnExistingFile) {
    kytest::TempDir dir;
    kytest::writeFile(dir.file("KyClient.exe"), "x");
    // The last path is the temporary directory itself: it exists but is no file, so the answer
    // must be false.
    const std::pair<std::string, bool> cases[] = {
        {"", false},
        {dir.file("KyClient.exe"), true},
        {dir.file("Missing.dll"), false},
        {dir.file("Ky*.exe"), false}, // a pattern is not a name
        {dir.path(), false},
    };
    for (const auto& [path, exists] : cases)
        EXPECT_EQ(TargetFileInfo("KyClient.exe", path, "2.0.0.1", "1.0.0.0", 0).localFileExists(), exists)
            << path;
}

TEST(TargetFileInfo, CopyKeepsEveryField) {
    TargetFileInfo entry("a.dll", "/opt/ky/a.dll", "2.0", "1.0", 0);
    EXPECT_EQ(entry.backupName, "");
    EXPECT_EQ(entry.backupPath, "");
    entry.backupName = "a.dll.bak";
    entry.backupPath = "/opt/ky/a.dll.bak";
    entry.state = 1;
    const TargetFileInfo copy(entry);
    EXPECT_EQ(copy.name, "a.dll");
    EXPECT_EQ(copy.backupName, "a.dll.bak");
    EXPECT_EQ(copy.localPath, "/opt/ky/a.dll");
    EXPECT_EQ(copy.backupPath, "/opt/ky/a.dll.bak");
    EXPECT_EQ(copy.serverVersion, "2.0");
    EXPECT_EQ(copy.localVersion, "1.0");
    EXPECT_EQ(copy.state, 1);
}
