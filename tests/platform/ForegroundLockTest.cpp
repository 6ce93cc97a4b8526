// The session's foreground lock time-out: what one program sets, the next reads; a stored
// value that is not one, or is no regular file, reads as the default without waiting.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/desktop/ForegroundLock.h"
#include "platform/os/ProgramFolder.h"
#include "support/TestSupport.h"

namespace foreground_lock_test {

TEST(ForegroundLock, TheSessionKeepsWhatWasSetAndReadsAnythingElseAsTheDefault) {
    kytest::RuntimeDir runtime;
    using platform::desktop::foregroundLockTimeout;
    constexpr int kDefault = platform::desktop::kDefaultForegroundLockTimeout;
    EXPECT_EQ(foregroundLockTimeout(), kDefault) << "nothing set in a new session";
    ASSERT_TRUE(platform::desktop::setForegroundLockTimeout(0));
    EXPECT_EQ(foregroundLockTimeout(), 0);
    ASSERT_TRUE(platform::desktop::setForegroundLockTimeout(-2));
    EXPECT_EQ(foregroundLockTimeout(), -2);

    const std::string stored = platform::runtimeSubfolder("session") + "foreground-lock-timeout";
    const std::vector<std::string> notValues = {"", "abc", "12ms", "99999999999\n", std::string(64, '1')};
    for (const std::string& text : notValues) {
        SCOPED_TRACE(text);
        kytest::writeFile(stored, text);
        EXPECT_EQ(foregroundLockTimeout(), kDefault);
    }
    // A FIFO in its place would block a plain open until a writer came.
    ASSERT_EQ(::unlink(stored.c_str()), 0);
    ASSERT_EQ(::mkfifo(stored.c_str(), 0600), 0);
    EXPECT_EQ(foregroundLockTimeout(), kDefault);
}

} // namespace foreground_lock_test
