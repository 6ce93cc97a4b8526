#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "core/desktop/CursorStack.h"
#include "core/desktop/ProcMonUtil.h"
#include "core/files/LogWriter.h"
#include "core/settings/IniFileMap.h"
#include "core/startup/StartupOptions.h"
#include "core/system/Md5Hex.h"
#include "core/text/BlankSorting.h"
#include "platform/crypto/Md5.h"
#include "platform/desktop/Desktop.h"
#include "support/TestSupport.h"

namespace {

TEST(Md5HexTest, ReproducesTheStandardTestValues) {
    // The 80-character text is longer than MD5's 64-byte block, and the 62-character one needs a
    // second block once its padding is added, so both carry state from one block to the next.
    const std::pair<const char*, const char*> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [text, digest] : cases) {
        // Starts with old text to show that the digest replaces the content and is not appended to
        // it.
        std::string out = "old";
        EXPECT_TRUE(md5Hex(out, text, "0123456789abcdef")) << text;
        EXPECT_EQ(out, digest) << text;
    }
    std::string upper;
    EXPECT_TRUE(md5Hex(upper, "abc", "0123456789ABCDEF"));
    EXPECT_EQ(upper, "900150983CD24FB0D6963F7D28E17F72");
}

TEST(Md5HexTest, FailureLeavesAnEmptyText) {
    std::string out = "old";
    platform::md5_detail::failForTest(true);
    EXPECT_FALSE(md5Hex(out, "abc", "0123456789abcdef"));
    EXPECT_EQ(out, "");
    // Switched off before the next case, so that the failure there comes from the digit text,
    // which has 5 characters where the other calls pass 16.
    platform::md5_detail::failForTest(false);
    out = "old";
    EXPECT_FALSE(md5Hex(out, "abc", "short"));
    EXPECT_EQ(out, "");
}

TEST(BlankSortingTest, OnlyTrueTurnsItOn) {
    EXPECT_FALSE(util::isBlankSorting());
    const std::pair<const char*, bool> cases[] = {{"true", true},  {"false", false}, {"1", false},
                                                  {"TRUE", false}, {"yes", false},   {nullptr, false}};
    for (const auto& [value, expected] : cases) {
        // A new map for each round: the null case must see no BLANKSORTING entry, not the one of
        // the round before.
        IniFileMap settings;
        if (value != nullptr) {
            settings.setString("OPTION", "BLANKSORTING", value);
        }
        util::loadBlankSortingOption(settings);
        EXPECT_EQ(util::isBlankSorting(), expected) << (value != nullptr ? value : "(missing)");
    }
    // Loading from an empty map turns the option off again, which the first check of this test
    // also expects at its start.
    util::loadBlankSortingOption(IniFileMap());
}

class ProcMonUtilTest : public ::testing::Test {
protected:
    kytest::RuntimeDir runtime;
    kytest::TempDir dir;
};

TEST_F(ProcMonUtilTest, OnlyTheCreatorHoldsTheMutex) {
    // Held by pointer so that reset() can destroy the holder, and with it the claim, while second
    // is still in scope to try again.
    auto first = std::make_unique<ProcMonUtil>("KYCLIENT_LMT", 0);
    EXPECT_TRUE(first->acquire(nullptr));
    EXPECT_FALSE(first->acquire(nullptr)); // already holds one
    ProcMonUtil second("KYCLIENT_LMT", 0);
    EXPECT_FALSE(second.acquire(nullptr));
    first.reset();
    EXPECT_TRUE(second.acquire(nullptr));
}

TEST_F(ProcMonUtilTest, AMutexOfAnotherProgramIsFreeOnceItIsKilled) {
    kytest::StandIn other(dir, R"({"mutexes": ["KYMORVEL_SHAREDMEM_MT"]})");
    ProcMonUtil claim("KYMORVEL_SHAREDMEM_MT", 0);
    EXPECT_FALSE(claim.acquire(nullptr));
    other.kill();
    EXPECT_TRUE(claim.acquire(nullptr));
}

TEST_F(ProcMonUtilTest, LogsWhenTheMutexCannotBeMade) {
    // The log goes to the scratch folder, apart from the runtime folder blocked below, so the
    // message can still be written.
    LogWriter logger(0, dir.path().c_str(), "claim", 30);
    // A runtime folder that cannot hold objects: a file stands where the folder would be.
    std::filesystem::create_directories(runtime.path() + "ky");
    kytest::writeFile(runtime.path() + "ky/mutex", "");
    ProcMonUtil claim("KYCLIENT_LMT", 0);
    EXPECT_FALSE(claim.acquire(&logger));
    EXPECT_NE(kytest::readFile(logger.currentFile()).find("failed to create mutex\r\n"), std::string::npos);
}

// Cursors as a toolkit would keep them: ids 32512 and 32514 and one resource cursor exist.
class FakeCursors : public platform::desktop::Cursors {
public:
    std::optional<int> load(int id) override {
        if (id == 32512 || id == 32514 || id == 140) {
            return id;
        }
        return std::nullopt;
    }
    std::optional<int> show(int cursor) override {
        // The previous cursor is handed back as the real service would do; it is empty until the
        // first show.
        const auto previous = current;
        current = cursor;
        shown.push_back(cursor);
        return previous;
    }
    std::optional<int> current;
    std::vector<int> shown;
};

TEST(CursorStackTest, RestoresCursorsInReverseOrder) {
    auto& stack = CursorStack::instance();
    // Must come before setCursors below, since it checks a push with no service installed.
    EXPECT_FALSE(stack.push(CursorStack::kWait)); // no cursor service: nothing happens
    auto cursors = std::make_shared<FakeCursors>();
    platform::desktop::setCursors(cursors);
    EXPECT_FALSE(stack.pop()); // empty: shows the arrow
    EXPECT_EQ(cursors->current, CursorStack::kArrow);
    {
        ScopedCursor wait(CursorStack::kWait);
        EXPECT_EQ(cursors->current, CursorStack::kWait);
        {
            ScopedCursor resource(140);
            ScopedCursor missing(999); // cannot be loaded: changes nothing, pops nothing
            EXPECT_EQ(cursors->current, 140);
            // The wait and resource cursors count, the missing one does not. Scopes end in
            // reverse, so missing goes first without a pop, then resource gives way to the wait
            // cursor.
            EXPECT_EQ(stack.depth(), 2u);
        }
        EXPECT_EQ(cursors->current, CursorStack::kWait);
    }
    EXPECT_EQ(cursors->current, CursorStack::kArrow);
    EXPECT_EQ(stack.depth(), 0u);
    // The stack is a single shared instance, so the fake is taken out again and does not serve
    // code that runs later.
    platform::desktop::setCursors(nullptr);
}

} // namespace
