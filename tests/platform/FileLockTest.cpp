#include "platform/os/FileLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "support/TestSupport.h"

namespace {

// Classic POSIX record locks would let a second lock of the same process through; the counter
// files rely on threads excluding each other too.
TEST(FileLockTest, ExcludesOtherHoldersInThisProcessUntilReleased) {
    kytest::TempDir dir;
    const std::string path = dir.file("counter.lock");
    auto first = std::make_unique<platform::FileLock>(path);
    EXPECT_EQ(platform::FileLock::tryLock(path), nullptr);

    std::atomic<bool> taken{false};
    std::thread waiter([&] {
        platform::FileLock second(path);
        taken = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(taken);
    first.reset();
    waiter.join();
    EXPECT_TRUE(taken);
    EXPECT_NE(platform::FileLock::tryLock(path), nullptr);
}

TEST(FileLockTest, ReportsALockFileThatCannotBeOpened) {
    kytest::TempDir dir;
    EXPECT_THROW(platform::FileLock(dir.file("missing/counter.lock")), std::system_error);
    EXPECT_THROW(platform::FileLock::tryLock(dir.path()), std::system_error);
}

} // namespace
