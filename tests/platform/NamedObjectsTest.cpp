#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <thread>

#include "platform/ipc/Messaging.h"
#include "platform/ipc/internal/Registry.h"
#include "platform/os/NamedEvent.h"
#include "platform/os/NamedMutex.h"
#include "platform/os/NamedSemaphore.h"
#include "platform/os/SharedMemory.h"
#include "platform/os/internal/NamedFile.h"
#include "support/TestSupport.h"

namespace {

using namespace std::chrono_literals;

// GoogleTest builds a new fixture for each test, so names such as KYCLIENT_LMT can be reused
// without one test seeing another's objects. Holders declared in a test body are destroyed before
// these members, so they let go while the folders are still there.
class NamedObjectsTest : public ::testing::Test {
protected:
    kytest::RuntimeDir runtime;
    kytest::TempDir dir;
};

TEST_F(NamedObjectsTest, MutexExistsWhileAHolderLives) {
    // Starts as the opposite of the value expected next, so the check passes only if create()
    // really writes it. The other tests use the same trick.
    bool existed = true;
    auto first = platform::NamedMutex::create("KYCLIENT_LMT", existed);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(existed);
    auto second = platform::NamedMutex::create("KYCLIENT_LMT", existed);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(existed); // the same process counts as a holder too
    EXPECT_TRUE(platform::NamedMutex::exists("KYCLIENT_LMT"));
    EXPECT_FALSE(platform::NamedMutex::exists("KYCLIENT_SMT"));
    first.reset();
    EXPECT_TRUE(platform::NamedMutex::exists("KYCLIENT_LMT"));
    second.reset();
    EXPECT_FALSE(platform::NamedMutex::exists("KYCLIENT_LMT"));
    // The returned holder is a temporary that dies at the end of this statement. Only the flag
    // matters here: it shows that the name was free again after both holders left.
    platform::NamedMutex::create("KYCLIENT_LMT", existed);
    EXPECT_FALSE(existed);
}

// Holders in one process share the object's open file: a second holder opens nothing, and the
// object lasts until the last of them lets go, whichever was first.
TEST_F(NamedObjectsTest, HoldersInOneProcessShareOneFileUntilTheLastLetsGo) {
    namespace fs = std::filesystem;
    // Counts the descriptors this process has open. Only differences between two calls mean
    // anything, since listing the folder may itself need a descriptor, which then counts in both.
    const auto openFiles = [] { return kytest::namesIn("/proc/self/fd").size(); };
    bool existed = true;
    auto block = platform::SharedMemory::create("KyLite_LoginUser_Information", 860, existed);
    ASSERT_NE(block, nullptr);
    EXPECT_FALSE(existed);
    block->data()[7] = 42;
    // Taken after the block is created, so the block's own file is already in the baseline and any
    // rise would come from the second holder.
    const std::size_t before = openFiles();
    auto reader = platform::SharedMemory::open("KyLite_LoginUser_Information", false);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(openFiles(), before);
    EXPECT_EQ(reader->data()[7], 42);
    // The && makes the flag be read after create() has written it. The holder is a temporary, gone
    // before the next line, which is why the name is free again there.
    EXPECT_TRUE(platform::NamedMutex::create("KYCLIENT_LMT", existed) != nullptr && !existed);
    auto mutex = platform::NamedMutex::create("KYCLIENT_LMT", existed);
    ASSERT_NE(mutex, nullptr);
    EXPECT_FALSE(existed); // the first one was let go at once
    const std::size_t withMutex = openFiles();
    auto again = platform::NamedMutex::create("KYCLIENT_LMT", existed);
    EXPECT_TRUE(existed);
    EXPECT_EQ(openFiles(), withMutex);
    EXPECT_TRUE(platform::NamedMutex::exists("KYCLIENT_LMT"));
    mutex.reset();
    EXPECT_TRUE(platform::NamedMutex::exists("KYCLIENT_LMT"));
    again.reset();
    EXPECT_FALSE(platform::NamedMutex::exists("KYCLIENT_LMT"));
    block.reset();
    // The creator has gone, yet the file and its contents stay because the reader still holds
    // them. Only the reader's release below removes the file.
    EXPECT_TRUE(fs::exists(runtime.path() + "ky/map/KyLite_LoginUser_Information"));
    EXPECT_EQ(reader->data()[7], 42);
    reader.reset();
    EXPECT_FALSE(fs::exists(runtime.path() + "ky/map/KyLite_LoginUser_Information"));
    EXPECT_EQ(platform::SharedMemory::open("KyLite_LoginUser_Information", false), nullptr);
}

TEST_F(NamedObjectsTest, NamesStayInsideTheirFolder) {
    // Covers path separators, the two special folder entries, the empty name, a backslash and
    // non-ASCII text. Each must become one usable file name.
    const char* names[] = {"../escape", "a/b", ".", "..", "", "Global\\Name", "名前"};
    for (const char* name : names) {
        const std::string escaped = platform::detail::escapeObjectName(name);
        EXPECT_EQ(escaped.find('/'), std::string::npos) << name;
        EXPECT_NE(escaped, ".") << name;
        EXPECT_NE(escaped, "..") << name;
        EXPECT_FALSE(escaped.empty()) << name;
    }
    // Two names must not meet in one file. If "/" turned into "%2F" while "%" was left alone, both
    // would give "a%2Fb" and two unrelated objects would become one.
    EXPECT_NE(platform::detail::escapeObjectName("a/b"), platform::detail::escapeObjectName("a%2Fb"));
    bool existed = true;
    auto mutex = platform::NamedMutex::create("../../outside", existed);
    ASSERT_NE(mutex, nullptr);
    // Unescaped, the name would lead from ky/mutex up two levels, to "outside" directly in the
    // runtime folder.
    EXPECT_FALSE(std::filesystem::exists(runtime.path() + "outside"));
}

TEST_F(NamedObjectsTest, MutexOfAKilledProcessIsFreeAgain) {
    kytest::StandIn holder(dir, R"({"mutexes": ["KYIMAGE_LMT"]})");
    EXPECT_TRUE(platform::NamedMutex::exists("KYIMAGE_LMT"));
    bool existed = false;
    // Joins the mutex and lets go within the statement. A holder kept here would keep the name
    // alive after the kill and make the exists() check below fail.
    EXPECT_NE(platform::NamedMutex::create("KYIMAGE_LMT", existed), nullptr);
    EXPECT_TRUE(existed);
    holder.kill();
    EXPECT_FALSE(platform::NamedMutex::exists("KYIMAGE_LMT"));
    auto mutex = platform::NamedMutex::create("KYIMAGE_LMT", existed);
    ASSERT_NE(mutex, nullptr);
    EXPECT_FALSE(existed);
}

TEST_F(NamedObjectsTest, SharedMemoryIsSharedZeroFilledAndGoneWithItsHolders) {
    bool existed = true;
    auto writer = platform::SharedMemory::create("KyClientSemaphorePID", 4, existed);
    ASSERT_NE(writer, nullptr);
    EXPECT_FALSE(existed);
    ASSERT_EQ(writer->size(), 4u);
    EXPECT_EQ(std::memcmp(writer->data(), "\0\0\0\0", 4), 0);
    std::memcpy(writer->data(), "\x01\x02\x03\x04", 4);
    auto reader = platform::SharedMemory::open("KyClientSemaphorePID", false);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(std::memcmp(reader->data(), "\x01\x02\x03\x04", 4), 0);
    // Creating a block that exists joins it without clearing it: byte 3 still reads 4, as the
    // writer left it.
    auto again = platform::SharedMemory::create("KyClientSemaphorePID", 4, existed);
    EXPECT_TRUE(existed);
    EXPECT_EQ(again->data()[3], 4);
    writer.reset();
    reader.reset();
    again.reset();
    EXPECT_EQ(platform::SharedMemory::open("KyClientSemaphorePID"), nullptr);
    // With all three holders gone the block starts over. Byte 0 was 1 before and must now read 0,
    // so nothing of the old contents comes back.
    auto fresh = platform::SharedMemory::create("KyClientSemaphorePID", 4, existed);
    EXPECT_FALSE(existed);
    EXPECT_EQ(fresh->data()[0], 0);
}

TEST_F(NamedObjectsTest, SharedMemoryOfAKilledProcessCountsAsAbsent) {
    kytest::StandIn holder(
        dir, R"({"sharedMemory": [{"name": "Boot_KyClient_LMT", "size": 268, "hex": "2f6f7074"}]})");
    auto seen = platform::SharedMemory::open("Boot_KyClient_LMT", false);
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen->size(), 268u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(seen->data()), 4), "/opt");
    // This view makes the test process a holder as well, so it has to go before the kill for the
    // block to count as absent.
    seen.reset();
    holder.kill();
    EXPECT_EQ(platform::SharedMemory::open("Boot_KyClient_LMT"), nullptr);
}

TEST_F(NamedObjectsTest, SemaphoreLetsOneHolderAtATime) {
    auto first = platform::NamedSemaphore::open("KyClientSemaphore");
    auto second = platform::NamedSemaphore::open("KyClientSemaphore");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(first->acquire());
    // Both objects are in one process and one thread, so the semaphore must tell holders apart by
    // object and not by process. The attempt gives up after 50 ms.
    EXPECT_FALSE(second->acquire(50ms));
    // The thread uses first by reference, so it has to be joined before the test ends.
    std::thread releaser([&] {
        std::this_thread::sleep_for(100ms);
        first->release();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(second->acquire());
    // The clock starts after the thread does, so part of its 100 ms sleep may already be over. If
    // 3 ms had passed, the wait would measure about 97 ms, hence the lower bound of 90.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 90ms);
    releaser.join();
    EXPECT_TRUE(second->isHeld());
}

TEST_F(NamedObjectsTest, EventsWakeWaitersAndResetAsAsked) {
    bool existed = true;
    auto manual = platform::NamedEvent::create("ready", true, false, existed);
    ASSERT_NE(manual, nullptr);
    EXPECT_FALSE(existed);
    EXPECT_FALSE(manual->wait(20ms));
    auto opened = platform::NamedEvent::open("ready");
    ASSERT_NE(opened, nullptr);
    std::thread setter([&] {
        std::this_thread::sleep_for(50ms);
        opened->set();
    });
    // The 5 seconds are only a limit; the wait should end when the setter fires after about 50 ms.
    EXPECT_TRUE(manual->wait(5s));
    setter.join();
    EXPECT_TRUE(manual->wait(0ms)); // manual reset: stays set
    manual->reset();
    EXPECT_FALSE(manual->wait(0ms));

    // Here the flags ask for auto reset and a set start, so the first wait succeeds at once and
    // uses the signal up.
    auto automatic = platform::NamedEvent::create("once", false, true, existed);
    EXPECT_TRUE(automatic->wait(0ms));
    EXPECT_FALSE(automatic->wait(0ms)); // auto reset: cleared by the wait

    EXPECT_EQ(platform::NamedEvent::open("nobody-made-this"), nullptr);
}

TEST_F(NamedObjectsTest, AnotherProgramSetsAnEventByName) {
    bool existed = true;
    // The event must exist before the program starts, because opening a name nobody made gives
    // null. As it is manual reset, a signal sent before the wait begins is not lost.
    auto event = platform::NamedEvent::create("start-signal", true, false, existed);
    ASSERT_NE(event, nullptr);
    kytest::StandIn program(dir, R"({"setEvent": "start-signal"})");
    EXPECT_TRUE(event->wait(10s));
}

TEST_F(NamedObjectsTest, ObjectsLiveInAPrivateFolder) {
    bool existed = false;
    auto mutex = platform::NamedMutex::create("x", existed);
    struct stat st {};
    ASSERT_EQ(::stat((runtime.path() + "ky/mutex").c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: full access for the owner,
    // none for anyone else.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

/// The runtime folder is checked once and then held: what a process makes after the folder
/// was moved away and another put in its place still lands in the folder it checked.
TEST_F(NamedObjectsTest, AFolderSwappedAfterTheCheckDoesNotRedirectObjects) {
    namespace fs = std::filesystem;
    bool existed = true;
    // This first create makes the process open and check the folder, so it must come before the
    // swap.
    auto first = platform::NamedMutex::create("KYCLIENT_LMT", existed);
    ASSERT_NE(first, nullptr);
    const std::string checked = runtime.path() + "ky";
    const std::string moved = runtime.path() + "ky-moved";
    const std::string decoy = runtime.path() + "decoy";
    fs::rename(checked, moved);
    fs::create_directory(decoy);
    // The old path now leads to the decoy, so any code that looked the path up again would leave
    // files there.
    fs::create_directory_symlink(decoy, checked);

    auto second = platform::NamedMutex::create("KYCLIENT_SMT", existed);
    auto block = platform::SharedMemory::create("KyClientSemaphorePID", 4, existed);
    auto semaphore = platform::NamedSemaphore::open("KyClientSemaphore");
    platform::ipc::WindowInfo info;
    info.className = "Held_MainFrame";
    const platform::ipc::WindowHandle window = platform::ipc::detail::Registry::add(info);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(block, nullptr);
    ASSERT_NE(semaphore, nullptr);
    ASSERT_TRUE(semaphore->acquire(1s));
    ASSERT_NE(window, 0u);

    for (const std::string& name :
         {std::string("mutex/KYCLIENT_LMT"), std::string("mutex/KYCLIENT_SMT"),
          std::string("sem/KyClientSemaphore"), "wm/win/" + std::to_string(window)}) {
        EXPECT_TRUE(fs::exists(moved + "/" + name)) << name;
    }
    // An empty decoy also covers the shared memory block, which the list above does not name.
    EXPECT_TRUE(kytest::namesIn(decoy).empty());
    EXPECT_TRUE(platform::NamedMutex::exists("KYCLIENT_LMT"));
    EXPECT_EQ(platform::ipc::findWindow("Held_MainFrame"), window);
    // Released objects leave the folder they live in, not the one now at the path.
    second.reset();
    EXPECT_FALSE(fs::exists(moved + "/mutex/KYCLIENT_SMT"));
    platform::ipc::detail::Registry::remove(window);
    EXPECT_FALSE(fs::exists(moved + "/wm/win/" + std::to_string(window)));
    EXPECT_TRUE(kytest::namesIn(decoy).empty());
}

TEST_F(NamedObjectsTest, TheRuntimeFolderIsCheckedWhenFirstOpened) {
    namespace fs = std::filesystem;
    struct Case {
        const char* before;
        void (*prepare)(const std::string& folder, const std::string& elsewhere);
        bool usable;
    };
    const Case cases[] = {
        {"missing", [](const std::string&, const std::string&) {}, true},
        {"open to others",
         [](const std::string& folder, const std::string&) {
             // The umask can narrow the mode a new folder gets, so chmod sets 0755 exactly.
             fs::create_directory(folder);
             ::chmod(folder.c_str(), 0755);
         },
         true},
        {"a link to a folder of ours",
         [](const std::string& folder, const std::string& elsewhere) {
             // The target is private and our own, so the link itself is the only ground left for
             // refusing it.
             fs::create_directory(elsewhere);
             ::chmod(elsewhere.c_str(), 0700);
             fs::create_directory_symlink(elsewhere, folder);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        // The check happens at first opening, so each case needs a runtime folder that nothing has
        // opened yet.
        kytest::RuntimeDir fresh;
        const std::string folder = fresh.path() + "ky";
        const std::string elsewhere = fresh.path() + "elsewhere";
        c.prepare(folder, elsewhere);
        bool existed = true;
        auto mutex = platform::NamedMutex::create("KYCLIENT_LMT", existed);
        EXPECT_EQ(mutex != nullptr, c.usable);
        if (c.usable) {
            // Both usable cases end at 0700: a missing folder is made so, and the one at 0755 is
            // tightened.
            EXPECT_EQ(kytest::fileMode(folder), 0700u);
            EXPECT_TRUE(fs::exists(folder + "/mutex/KYCLIENT_LMT"));
        } else {
            EXPECT_FALSE(fs::exists(elsewhere + "/mutex"));
        }
    }
}

// Handles come from each thread's own sequence; a forked child carries its parent's on, so the
// child's first pick is the parent's next one, and link() must keep the two apart. The listing
// of so many entries takes several reads of the folder.
TEST_F(NamedObjectsTest, WindowHandlesAreDistinctPositiveAndNamedForTheirProcess) {
    namespace fs = std::filesystem;
    platform::ipc::WindowInfo info;
    info.className = "Many_MainFrame";
    std::set<platform::ipc::WindowHandle> handles;
    for (int i = 0; i < 300; ++i) {
        const platform::ipc::WindowHandle window = platform::ipc::detail::Registry::add(info);
        ASSERT_NE(window, 0u);
        // The upper limit keeps a handle positive when it is read as a signed 32-bit number.
        ASSERT_LE(window, 0x7FFFFFFFu);
        EXPECT_TRUE(handles.insert(window).second) << window;
    }
    // More names than one read of the folder gives: the listing reads on to the end.
    std::set<platform::ipc::WindowHandle> listed;
    for (const platform::ipc::WindowInfo& window : platform::ipc::listWindows()) {
        listed.insert(window.handle);
    }
    // Equal sets mean that no entry was missed and no foreign one was listed.
    EXPECT_EQ(listed, handles);
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child reports its handle through the pipe and leaves by _exit, which skips destructors
    // and exit handlers. Otherwise the fixture would be torn down twice and the test run would go
    // on in two processes.
    if (child == 0) {
        const platform::ipc::WindowHandle window = platform::ipc::detail::Registry::add(info);
        (void)!::write(pipe[1], &window, sizeof window);
        ::_exit(0);
    }
    const platform::ipc::WindowHandle mine = platform::ipc::detail::Registry::add(info);
    platform::ipc::WindowHandle theirs = 0;
    ASSERT_EQ(::read(pipe[0], &theirs, sizeof theirs), static_cast<ssize_t>(sizeof theirs));
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(pipe[0]);
    ::close(pipe[1]);
    ASSERT_NE(mine, 0u);
    ASSERT_NE(theirs, 0u);
    EXPECT_NE(mine, theirs);
    EXPECT_EQ(handles.count(theirs), 0u);
    const std::string entry = kytest::readFile(runtime.path() + "ky/wm/win/" + std::to_string(theirs));
    // The newline ends the number, so "pid=12" cannot match an entry that says "pid=123".
    EXPECT_NE(entry.find("pid=" + std::to_string(child) + "\n"), std::string::npos) << entry;
    for (const auto& name : kytest::namesIn(runtime.path() + "ky/wm/win")) {
        EXPECT_NE(name.rfind(".tmp-", 0), 0u) << name; // no temporary entry is left behind
    }
}

TEST_F(NamedObjectsTest, ARemovedRuntimeFolderIsMadeAnew) {
    namespace fs = std::filesystem;
    platform::ipc::WindowInfo info;
    info.className = "Held_MainFrame";
    // Removes the whole tree, then only the mutex folder, then only the window folder, since each
    // may be held open separately.
    for (const char* removed : {"ky", "ky/mutex", "ky/wm"}) {
        SCOPED_TRACE(removed);
        bool existed = true;
        auto first = platform::NamedMutex::create("KYCLIENT_LMT", existed);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(platform::ipc::detail::Registry::add(info), 0u);
        // Let go before the removal, so the create() below must find the name free and report that
        // nothing existed.
        first.reset();
        fs::remove_all(runtime.path() + removed);
        auto again = platform::NamedMutex::create("KYCLIENT_LMT", existed);
        ASSERT_NE(again, nullptr);
        EXPECT_FALSE(existed);
        EXPECT_TRUE(fs::exists(runtime.path() + "ky/mutex/KYCLIENT_LMT"));
        EXPECT_EQ(kytest::fileMode(runtime.path() + "ky"), 0700u);
        EXPECT_TRUE(platform::NamedMutex::exists("KYCLIENT_LMT"));
        const platform::ipc::WindowHandle window = platform::ipc::detail::Registry::add(info);
        ASSERT_NE(window, 0u);
        EXPECT_TRUE(fs::exists(runtime.path() + "ky/wm/win/" + std::to_string(window)));
    }
}

TEST_F(NamedObjectsTest, EveryHolderOfABlockMovesOntoItsFileMadeAnew) {
    namespace fs = std::filesystem;
    bool existed = true;
    auto writer = platform::SharedMemory::create("KyClientSemaphorePID", 4, existed);
    ASSERT_NE(writer, nullptr);
    auto reader = platform::SharedMemory::open("KyClientSemaphorePID", true); // shares the file
    ASSERT_NE(reader, nullptr);
    std::memcpy(writer->data(), "\x01\x02\x03\x04", 4);
    fs::remove_all(runtime.path() + "ky");
    // Folders come first, because a block's file can only be made anew inside a folder that
    // exists.
    platform::renewRemovedRuntimeFolders();
    platform::republishNamedObjects();
    ASSERT_TRUE(fs::exists(runtime.path() + "ky/map/KyClientSemaphorePID"));
    // Both views now show the one file under the name: a write through either is the other's.
    reader->data()[0] = 9;
    EXPECT_EQ(writer->data()[0], 9);
    writer->data()[3] = 7;
    EXPECT_EQ(reader->data()[3], 7);
    // The block held 01 02 03 04 before the removal; the writes above change byte 0 to 9 and byte
    // 3 to 7. The untouched 02 and 03 show that the old contents were carried into the new file.
    EXPECT_EQ(kytest::readFile(runtime.path() + "ky/map/KyClientSemaphorePID"),
              std::string("\x09\x02\x03\x07", 4));
}

} // namespace

namespace {

TEST(UnusableRuntimeFolderTest, ObjectsAndWindowsFailWithoutThrowing) {
    kytest::TempDir dir;
    // A plain file stands where a folder is expected, so nothing can be created beneath it.
    kytest::writeFile(dir.file("plain-file"), "");
    kytest::ScopedEnv runtime("XDG_RUNTIME_DIR", dir.file("plain-file"));
    bool existed = true;
    EXPECT_EQ(platform::NamedMutex::create("KYCLIENT_LMT", existed), nullptr);
    EXPECT_FALSE(platform::NamedMutex::exists("KYCLIENT_LMT"));
    EXPECT_EQ(platform::SharedMemory::create("KyClientSemaphorePID", 4, existed), nullptr);
    EXPECT_EQ(platform::NamedSemaphore::open("KyClientSemaphore"), nullptr);
    EXPECT_EQ(platform::NamedEvent::create("signal", true, false, existed), nullptr);
    EXPECT_EQ(platform::ipc::findWindow("KyImageL_MainFrame"), 0u);
    EXPECT_TRUE(platform::ipc::listWindows().empty());
    EXPECT_EQ(platform::ipc::sendMessage(12345, 0x400, 0, 0).status, platform::ipc::SendStatus::NoWindow);
    // The calls above report failure through their results: null, false, 0, an empty list or a
    // status. A constructor has no result to return, so this one throws.
    EXPECT_THROW(platform::ipc::Window({"KyClientL_MainFrame"}, nullptr), std::runtime_error);
}

} // namespace
