// The checks of outside values that name folders and files of the local store.

#include "localdb/StorePaths.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

// Checks the guards that stand between outside values and the store's file system: which UIDs may
// name a folder, how free text becomes part of a file name, and whether a path really ends up
// below a root. The UID table tries both sides of the 64-character limit and the ways a component
// can be malformed, such as the leading zero in 1.02.
TEST(StorePathsTest, UidGrammar) {
    const struct {
        std::string uid;
        bool valid;
    } cases[] = {
        {"1.2.840.10008.1.1", true},
        {"0.1.2", true},
        {"1.20.3", true},
        {std::string(64, '1'), true},
        {std::string(65, '1'), false},
        {"", false},
        {"1..2", false},
        {".1.2", false},
        {"1.2.", false},
        {"1.02", false},
        {"1.2a", false},
        {"../1", false},
        {"1/2", false},
        {"1.2 ", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(storepaths::isValidUid(c.uid), c.valid) << c.uid;
    }
}

TEST(StorePathsTest, SafeNameParts) {
    std::string out = "unchanged";
    // The fourth text is ".." once its trailing space is gone. A refusal must leave out as it was.
    for (const char* text : {"", ".", "..", ".. ", "   "}) {
        EXPECT_FALSE(storepaths::toSafeNamePart(text, out)) << text;
    }
    EXPECT_EQ(out, "unchanged");
    // The slash, the backslash and the colon each become "_", the inner dots stay and the trailing
    // space goes, which gives P_1_.._x.
    ASSERT_TRUE(storepaths::toSafeNamePart("P/1\\..:x ", out));
    EXPECT_EQ(out, "P_1_.._x");
    ASSERT_TRUE(storepaths::toSafeNamePart("山田", out));
    EXPECT_EQ(out, "山田");
}

TEST(StorePathsTest, LiesUnderFollowsLinks) {
    kytest::TempDir root;
    kytest::TempDir outside;
    std::filesystem::create_directories(root.file("a/b"));
    // One link leads out of the root and the other to a folder within it, so comparing path texts
    // alone would judge the first one wrongly.
    std::filesystem::create_symlink(outside.path(), root.file("out"));
    std::filesystem::create_symlink(root.file("a"), root.file("in"));
    EXPECT_TRUE(storepaths::liesUnder(root.file("a/b/"), root.path()));
    // The path need not exist yet, so a folder can be checked before it is created.
    EXPECT_TRUE(storepaths::liesUnder(root.file("a/missing/deeper"), root.path()));
    EXPECT_TRUE(storepaths::liesUnder(root.file("in/b"), root.path()));
    EXPECT_FALSE(storepaths::liesUnder(root.file("out/x"), root.path()));
    EXPECT_FALSE(storepaths::liesUnder(root.file("a/../../x"), root.path()));
    // The root does not lie under itself, and a root that does not exist holds nothing.
    EXPECT_FALSE(storepaths::liesUnder(root.path(), root.path()));
    EXPECT_FALSE(storepaths::liesUnder(root.file("x"), root.file("missing")));
}
