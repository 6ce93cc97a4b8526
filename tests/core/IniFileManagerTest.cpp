/*
 * Checks the INI store in memory, on the disk and under failure: what it reads, how edits keep the
 * layout, and what its two ways of saving leave behind. Tests of the format parse a text and
 * compare toString(), which ends lines with LF. Tests of files work in a temporary folder and
 * compare the bytes, where a newly made file has CR LF. A store that has used save2() is no longer
 * saved by its destructor, so the order of save calls decides what happens to a late change. Load
 * retries, logger and message box handler are shared by the process, so tests that set them set
 * them again before they end.
 */
#include "core/settings/IniFileManager.h"
#include "core/files/LogWriter.h"
#include "core/messages/Messages.h"
#include "core/settings/IniFileMap.h"
#include "platform/base/MessageBox.h"
#include "platform/os/FileShareLock.h"
#include "platform/os/Files.h"
#include "support/TestSupport.h"

#include "IniStoreNames.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sstream>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Goes through the stream reader, which keeps a blank before "=" as part of the key; parseText()
// drops it.
void parseFile(IniFileManager& store, const std::string& text) {
    std::istringstream in(text);
    store.parse(in);
}

// Records the texts of the message boxes shown while it lives.
class ShownMessages {
public:
    // The handler holds this, so the object has to stay where it is until its destructor puts the
    // previous handler back. Left installed, the handler would write into a dead object.
    ShownMessages() {
        m_previous =
            platform::setMessageBoxHandler([this](const std::string& text, const std::string&, unsigned) {
                texts.push_back(text);
                // Answers OK at once, so a save that shows a box does not wait for a user.
                return platform::kIdOk;
            });
    }
    ~ShownMessages() { platform::setMessageBoxHandler(m_previous); }
    std::vector<std::string> texts;

private:
    platform::MessageBoxHandler m_previous;
};

} // namespace

TEST(IniFileManagerTest, ReadsTheFormatOfFilesAndTexts) {
    IniFileManager file;
    parseFile(file, "[S]\r\nKEY = 5\r\n");
    EXPECT_EQ(file.getString("S", "KEY", "d"), "d"); // the key is "KEY " here
    EXPECT_EQ(file.getString("S", "KEY ", "d"), "5");
    IniFileManager text;
    const std::string bytes = "[S]\r\nKEY = 5\nMY KEY=6\n";
    text.parseText(bytes.data(), static_cast<int>(bytes.size()));
    EXPECT_EQ(text.getString("S", "KEY", "d"), "5");
    // Only blanks at the ends of a key go; the one inside "MY KEY" stays, and "MY" alone is no
    // key.
    EXPECT_FALSE(text.hasKey("S", "MY"));
    EXPECT_EQ(text.toString(), "[S]\nKEY=5\nMY KEY=6\n");
}

// Text after a section header is dropped. Entries before the first header, or under an empty name,
// are written back but belong to no section that can be asked for. A repeated section is merged
// into its first place, and the comment just above the repeated header is lost.
TEST(IniFileManagerTest, KeepsLayoutAndResolvesOddLines) {
    // Of two equal keys the first wins. A line led by a TAB continues the latest value, even when
    // a section header stands between them, and is then written next to that value. A pair of
    // double quotes is removed on reading a value but kept in the text, while a single quote mark
    // is the value itself. A comment that contains "=" is read as an entry, and a line without a
    // key is dropped.
    struct Case {
        const char* input;
        const char* written;
        const char* section;
        const char* key;
        const char* value; // nullptr: the key is absent
    } const cases[] = {
        {"[S] ; note\nA=1\n", "[S]\nA=1\n", "S", "A", "1"},
        {"A=1\n; c\n\n[S]\nB=2\n", "A=1\n; c\n\n[S]\nB=2\n", "", "A", nullptr},
        {"[S]\nA=1\nA=2\n", "[S]\nA=1\n", "S", "A", "1"},
        {"[S]\nA=1\n[T]\nB=2\n;gone\n[S]\nC=3\n", "[S]\nA=1\nC=3\n[T]\nB=2\n", "S", "C", "3"},
        {"[]\nA=1\n[T]\nB=2\n", "A=1\n[T]\nB=2\n", "T", "A", nullptr},
        {"[S]\nK=x\n\ty\n", "[S]\nK=x\n\ty\n", "S", "K", "x\ny"},
        {"[S]\nK=x\n[T]\n\tmore\n", "[S]\nK=x\n\tmore\n[T]\n", "S", "K", "x\nmore"},
        {"[S]\nQ=\"a b\"\n", "[S]\nQ=\"a b\"\n", "S", "Q", "a b"},
        {"[S]\nQ=\"\n", "[S]\nQ=\"\n", "S", "Q", "\""},
        {"[S]\n;a=b\n=no key\n", "[S]\n;a=b\n", "S", ";a", "b"},
        {"[A]=1\nx=2\n", "[A]\nx=2\n", "A", "x", "2"},
        {"[S]\nA=1\ntrailing text", "[S]\nA=1\ntrailing text\n", "S", "A", "1"},
    };
    for (const auto& c : cases) {
        IniFileManager store;
        parseFile(store, c.input);
        EXPECT_EQ(store.toString(), c.written) << c.input;
        EXPECT_EQ(store.hasKey(c.section, c.key), c.value != nullptr) << c.input;
        if (c.value != nullptr) {
            EXPECT_EQ(store.getString(c.section, c.key, "?"), c.value) << c.input;
        }
        // Parsing must not count as a change, because the destructor writes changed stores back to
        // their file.
        EXPECT_FALSE(store.isModified());
    }
}

TEST(IniFileManagerTest, ChangesEntriesInPlace) {
    IniFileManager store;
    parseFile(store, "; head\n[S]\nA=1\n[T]\nB=2\n");
    // An empty section or key name is refused, and the refusal does not mark the store as changed.
    EXPECT_FALSE(store.setString("", "A", "x"));
    EXPECT_FALSE(store.setString("S", "", "x"));
    EXPECT_FALSE(store.isModified());
    // The line break inside the value is written as a continuation line led by a TAB, so it can be
    // read back as one value.
    EXPECT_TRUE(store.setString("S", "A", "x\r\ny"));
    // An empty value is a real entry: it is written as "N=" at the end of its section, whereas
    // removing a key would leave no line.
    EXPECT_TRUE(store.setString("S", "N", ""));
    EXPECT_TRUE(store.setString("U", "C", "3"));
    EXPECT_EQ(store.toString(), "; head\n[S]\nA=x\n\ty\nN=\n[T]\nB=2\n[U]\nC=3\n");
    EXPECT_TRUE(store.isModified());

    std::vector<std::string> names;
    store.getSectionNames(names, "");
    // The names are appended to the list, not put in its place: the second call adds "T" after the
    // three names already there. The second argument keeps only names that begin with it.
    store.getSectionNames(names, "T");
    EXPECT_EQ(names, (std::vector<std::string>{"S", "T", "U", "T"}));
    EXPECT_FALSE(store.removeSection("", false));
    EXPECT_FALSE(store.removeSection("NONE", false));
    // With true the section loses its entries but keeps its header and place; with false, as
    // below, the header goes too.
    EXPECT_TRUE(store.removeSection("S", true));
    EXPECT_EQ(kytest::keyNames(store, "S"), std::vector<std::string>{});
    EXPECT_TRUE(store.removeSection("T", false));
    EXPECT_EQ(kytest::sectionNames(store), (std::vector<std::string>{"S", "U"}));
    EXPECT_EQ(store.toString(), "; head\n[S]\n[U]\nC=3\n");
}

// Sections and keys are found through an index; the file order stays what saving writes.
TEST(IniFileManagerTest, ThousandsOfSectionsKeepTheirOrderAndAreFound) {
    std::string text;
    for (int s = 0; s < 3000; ++s) {
        // The names count down from 2999, so a store that sorted them would fail the comparison.
        // Section number s is named 2999 - s and its key Kk holds s * 10 + k.
        text += "[ANNOTATION_" + std::to_string(2999 - s) + "]\n";
        for (int k = 0; k < 4; ++k) {
            text += "K" + std::to_string(k) + "=" + std::to_string(s * 10 + k) + "\n";
        }
    }
    IniFileManager store;
    parseFile(store, text);
    EXPECT_EQ(store.toString(), text);
    for (int s : {0, 1, 1500, 2999}) {
        const std::string section = "ANNOTATION_" + std::to_string(2999 - s);
        EXPECT_EQ(store.getString(section, "K3", "?"), std::to_string(s * 10 + 3)) << section;
        EXPECT_FALSE(store.hasKey(section, "K4")) << section;
    }
    // One section goes for good and its neighbour is only emptied. Lookups have to follow both
    // changes: the removed name must not be found, and the emptied one must have no keys.
    EXPECT_TRUE(store.removeSection("ANNOTATION_1500", false));
    EXPECT_FALSE(store.hasSection("ANNOTATION_1500"));
    EXPECT_TRUE(store.removeSection("ANNOTATION_1499", true));
    EXPECT_FALSE(store.hasKey("ANNOTATION_1499", "K0"));
    // The emptied section takes the new key in its old place, while the removed one starts anew
    // after all others.
    EXPECT_TRUE(store.setString("ANNOTATION_1499", "K9", "back"));
    EXPECT_TRUE(store.setString("ANNOTATION_1500", "K0", "new"));
    std::vector<std::string> names;
    store.getSectionNames(names, "ANNOTATION_1");
    // The names that begin so are 1, 10 to 19, 100 to 199 and 1000 to 1999: 1 + 10 + 100 + 1000 =
    // 1111. The section added again is among them.
    EXPECT_EQ(names.size(), 1111u);
    EXPECT_EQ(names.back(), "ANNOTATION_1500"); // added again at the end
    EXPECT_EQ(names.front(), "ANNOTATION_1999");
    EXPECT_NE(store.toString().find("[ANNOTATION_1499]\nK9=back\n[ANNOTATION_1498]"), std::string::npos);
}

// The copy takes the values as written. Had it gone through getString(), the quotes would be gone
// and the target would hold Q=q.
TEST(IniFileManagerTest, CopiesRawValuesInOrder) {
    IniFileManager source;
    parseFile(source, "[S]\nQ=\"q\"\nA=1\n");
    IniFileManager target;
    EXPECT_FALSE(source.copyTo(nullptr));
    EXPECT_TRUE(source.copyTo(&target));
    EXPECT_EQ(target.toString(), "[S]\nQ=\"q\"\nA=1\n");
}

TEST(IniFileManagerTest, SavesUnchangedFilesByteForByteAndOneChangeAsOneLine) {
    kytest::TempDir dir;
    const std::string path = dir.file("KyLocal.ini");
    // The text mixes what a rewrite could easily lose: comments at both ends, blank lines, a
    // quoted value and a continuation line.
    const std::string original = "; settings\r\n\r\n[OPTION]\r\nPROFILE_RETRY_COUNT=3\r\nNAME=\"a b\"\r\n"
                                 "\r\n; log\r\n[LOG]\r\nKEEP_DAYS=30\r\nMULTI=a\r\n\tb\r\n; end\r\n";
    kytest::writeFile(path, original);
    {
        IniFileManager store;
        ASSERT_TRUE(store.load(path.c_str(), 0));
        EXPECT_TRUE(store.save(path.c_str(), 0, 0)); // a path makes it write even unchanged
    }
    EXPECT_EQ(kytest::readFile(path), original);
    {
        IniFileManager store;
        ASSERT_TRUE(store.load(path.c_str(), 0));
        store.setInt("LOG", "KEEP_DAYS", 7);
    } // the destructor saves a changed store
    std::string expected = original;
    // 12 is the length of "KEEP_DAYS=30". The expected text differs in this one line, so a save
    // that touched any other byte fails.
    expected.replace(expected.find("KEEP_DAYS=30"), 12, "KEEP_DAYS=7");
    EXPECT_EQ(kytest::readFile(path), expected);
}

TEST(IniFileManagerTest, ASaveOfWhatTheFileHoldsLeavesThePrivateFileInPlace) {
    // Both saves: a file that holds the text already is left alone (no new file, no flush);
    // a changed text is written anew. Either way the file keeps its mode.
    struct Case {
        const char* what;
        unsigned mode;
        bool change;
        bool sameFile;
    };
    const Case cases[] = {
        {"unchanged", 0600, false, true},
        {"unchanged, readable by others", 0644, false, true},
        {"changed", 0600, true, false},
    };
    for (const bool safeSave : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (safeSave ? ", save2" : ", save"));
            kytest::TempDir dir;
            const std::string path = dir.file("KyClient_local.ini");
            kytest::writeFile(path, "[KyClient]\r\nAnyPatients=true\r\n");
            ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
            struct stat before {};
            // The inode number tells the two outcomes apart: a file left alone keeps it, and a
            // file replaced by a new one gets another.
            ASSERT_EQ(::stat(path.c_str(), &before), 0);
            IniFileManager store;
            ASSERT_TRUE(store.load(path.c_str(), 0));
            store.setString("KyClient", "AnyPatients", c.change ? "false" : "true");
            EXPECT_TRUE(safeSave ? store.save2(nullptr, path.c_str(), 0, 0) : store.save(path.c_str(), 0, 0));
            EXPECT_FALSE(store.isModified());
            struct stat after {};
            ASSERT_EQ(::stat(path.c_str(), &after), 0);
            EXPECT_EQ(after.st_ino == before.st_ino, c.sameFile);
            // A new file would normally get its mode from the process. Here it has to take over
            // the old one, or a private 0600 file could become readable by others after a change.
            EXPECT_EQ(after.st_mode & 0777, c.mode);
            EXPECT_EQ(kytest::readFile(path), c.change ? "[KyClient]\r\nAnyPatients=false\r\n"
                                                       : "[KyClient]\r\nAnyPatients=true\r\n");
            EXPECT_FALSE(platform::entryExists(path + ".tmp"));
        }
    }
}

TEST(IniFileManagerTest, SavesIntoNewFoldersAndDeletesAnEmptyStore) {
    kytest::TempDir dir;
    const std::string path = dir.file("a/b/user.ini");
    IniFileManager store;
    EXPECT_FALSE(store.save(nullptr, 0, 0)); // no path yet
    store.setString("S", "A", "1");
    // The folders a and b do not exist yet; the save has to make them.
    ASSERT_TRUE(store.save(path.c_str(), 0, 0));
    EXPECT_EQ(kytest::readFile(path), "[S]\r\nA=1\r\n");
    EXPECT_FALSE(store.isModified());
    EXPECT_TRUE(store.save(nullptr, 0, 0)); // unchanged: nothing to write
    // With its last section gone the store has nothing to write, so the next save deletes the file
    // rather than leaving an empty one.
    store.removeSection("S", false);
    EXPECT_TRUE(store.save(nullptr, 0, 0));
    EXPECT_FALSE(platform::entryExists(path));
}

TEST(IniFileManagerTest, FailedSaveKeepsTheOldFileAndRetries) {
    kytest::TempDir dir;
    // A folder where the file should be: every rename over it fails.
    const std::string path = dir.file("blocked.ini");
    // The folder functions answer with an error, so false means that the folder was made.
    ASSERT_FALSE(platform::makeFolder(path));
    IniFileManager store;
    store.setString("S", "A", "1");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(store.save(path.c_str(), 2, 50));
    // Two retries with 50 ms before each make at least 100 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    // The change stays marked as unsaved, so a later save still has something to write.
    EXPECT_TRUE(store.isModified());
    EXPECT_EQ(platform::entryType(path), platform::EntryType::Folder);
}

TEST(IniFileManagerTest, SafeSaveReplacesTheFileAndRemovesItsBackup) {
    kytest::TempDir dir;
    ShownMessages shown;
    const std::string path = dir.file("KyCommon.ini");
    kytest::writeFile(path, "[S]\r\nA=1\r\n");
    // A backup left by an earlier save must neither stop this one nor survive it.
    kytest::writeFile(path + ".tmp", "stale backup");
    IniFileManager store;
    ASSERT_TRUE(store.load(path.c_str(), 0));
    store.setString("S", "A", "2");
    // Without a path the save goes to the file that was loaded, and without a log it still works.
    EXPECT_TRUE(store.save2(nullptr, nullptr, 0, 0));
    EXPECT_EQ(kytest::readFile(path), "[S]\r\nA=2\r\n");
    EXPECT_FALSE(platform::entryExists(path + ".tmp"));
    EXPECT_TRUE(shown.texts.empty());
    EXPECT_FALSE(store.isModified());
}

TEST(IniFileManagerTest, SafeSaveFailuresLoseNothing) {
    // The expected box texts below are the English ones, so the table has to be loaded before the
    // first save.
    util::loadMessageTable("en");
    kytest::TempDir dir;
    LogWriter log(LOG_DEBUG, dir.path().c_str(), "save", 30);
    const std::string original = "[S]\r\nA=1\r\n";
    // Each case blocks save2() at a different step. The logged text names the step that failed,
    // and the shown text is what the user is told about the settings file.
    struct Case {
        const char* name;
        bool fileExists;
        bool lockedByReader;
        bool backupBlocked;
        bool linked; // the settings file is a symbolic link to the real file
        const char* shown;
        const char* logged;
    } const cases[] = {
        {"held by a reader", true, true, false, false, "Settings file is restored to the original state.",
         "save2_Open:"},
        {"linked, held by a reader", true, true, false, true,
         "Settings file is restored to the original state.", "save2_Open:"},
        {"old backup cannot go", true, false, true, false, "Failed to delete temporary files",
         "save2_removeFile:"},
        {"no file, rename fails", false, false, false, false, "Failed to update settings file",
         "save2_Close:"},
    };
    for (const auto& c : cases) {
        ShownMessages shown;
        const std::string path = dir.file(std::string(c.name) + ".ini");
        if (c.linked) {
            kytest::writeFile(path + ".real", original);
            ASSERT_EQ(::symlink((path + ".real").c_str(), path.c_str()), 0);
        } else if (c.fileExists) {
            kytest::writeFile(path, original);
        } else {
            ASSERT_FALSE(platform::makeFolder(path)); // the rename into place fails
        }
        if (c.backupBlocked) {
            // A folder with something inside cannot be removed like a file, so the old backup
            // stays in the way.
            ASSERT_FALSE(platform::makeFolders(path + ".tmp/inside"));
        }
        int readerFd = -1;
        if (c.lockedByReader) {
            // flock() locks belong to the open file, not to the process, so this shared lock also
            // stands against an exclusive lock that the same process asks for through another
            // descriptor.
            readerFd = ::open(path.c_str(), O_RDONLY);
            ASSERT_EQ(::flock(readerFd, LOCK_SH), 0);
        }
        IniFileManager store;
        store.setString("S", "A", "2");
        EXPECT_FALSE(store.save2(&log, path.c_str(), 1, 10)) << c.name;
        if (readerFd >= 0) {
            ::close(readerFd);
        }
        if (c.fileExists) {
            EXPECT_EQ(kytest::readFile(path), original) << c.name;
        }
        if (c.linked) {
            struct stat st {};
            // lstat() looks at the link itself. A save that renamed a file over the path would
            // have put a plain file in place of the link.
            EXPECT_TRUE(::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) << c.name;
        }
        // The blocked backup is the test's own folder and has to stay; in the other cases no .tmp
        // may be left.
        if (!c.backupBlocked) {
            EXPECT_FALSE(platform::entryExists(path + ".tmp")) << c.name;
        }
        // A failed save shows one box in all, however many tries it made.
        ASSERT_EQ(shown.texts.size(), 1u) << c.name;
        EXPECT_NE(shown.texts[0].find(c.shown), std::string::npos) << c.name << ": " << shown.texts[0];
        EXPECT_NE(kytest::readFile(log.currentFile()).find(c.logged), std::string::npos) << c.name;
        EXPECT_TRUE(store.isModified());
        // The store is a safe-save target now: dropping it writes nothing behind the caller's back.
    }
    // By now the reader's lock is released and the stores are gone, so a destructor that still
    // saved would have succeeded and shown up here.
    EXPECT_EQ(kytest::readFile(dir.file("held by a reader.ini")), original);
}

TEST(IniFileManagerTest, DestructorSavesOnlyStoresThatNeverUsedSafeSave) {
    util::loadMessageTable("en");
    kytest::TempDir dir;
    LogWriter log(LOG_DEBUG, dir.path().c_str(), "dtor", 30);
    // The logger is shared by all stores, which lets the destructors below report to it.
    IniFile::setLogger(&log);
    const std::string plain = dir.file("plain.ini");
    const std::string safe = dir.file("safe.ini");
    {
        IniFileManager store;
        store.setString("S", "A", "1");
        store.save(plain.c_str(), 0, 0);
        // This store has only used save(), so its destructor writes the 2 as well.
        store.setString("S", "A", "2");
    }
    {
        IniFileManager store;
        store.setString("S", "A", "1");
        store.save2(nullptr, safe.c_str(), 0, 0);
        // After save2() the caller alone decides when to write: the destructor skips this change,
        // and the file keeps the 1.
        store.setString("S", "A", "2");
    }
    { IniFileManager fromNowhere; }
    // The log is a local object, so the stores must let go of it before it ends.
    IniFile::setLogger(nullptr);
    EXPECT_EQ(kytest::readFile(plain), "[S]\r\nA=2\r\n");
    EXPECT_EQ(kytest::readFile(safe), "[S]\r\nA=1\r\n");
    const std::string logged = kytest::readFile(log.currentFile());
    EXPECT_NE(logged.find("IniFileManager: Executed destructor save(). (file=" + plain + ")"),
              std::string::npos);
    EXPECT_NE(logged.find("the destructor save() is skipped. (file=" + safe + ")"), std::string::npos);
    // A store that never had a path logs too, with nothing after "file=".
    EXPECT_NE(logged.find("Executed destructor save(). (file=)"), std::string::npos);
}

TEST(IniFileManagerTest, LoadRemembersThePathAndRetriesALockedFile) {
    kytest::TempDir dir;
    // Three retries, 100 ms apart. A load with -1 uses this count, so against the lock it takes at
    // least 300 ms.
    IniFile::setLoadRetry(3, 100);
    const std::string path = dir.file("locked.ini");
    kytest::writeFile(path, "[S]\r\nA=1\r\n");
    IniFileManager store;
    platform::ExclusiveFileLock lock;
    ASSERT_FALSE(lock.acquire(path));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(store.load(path.c_str(), -1));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    // The path is remembered although the load failed; the missing file below shows the same.
    EXPECT_EQ(store.path(), path);
    // Once the lock is gone the same store can load the file; the failed try left nothing that
    // stands in the way.
    lock.release();
    EXPECT_TRUE(store.load(path.c_str(), -1));
    EXPECT_EQ(store.getString("S", "A", ""), "1");
    EXPECT_FALSE(store.load(dir.file("missing.ini").c_str(), 5));
    EXPECT_EQ(store.path(), dir.file("missing.ini"));
    IniFile::setLoadRetry(3, 300);
}

// Settings files that editors and other programs leave: both stores read what a site meant,
// and a file far too big to be settings is refused at once, unread.
TEST(IniFileManagerTest, BothStoresReadFilesThatOtherProgramsLeft) {
    kytest::TempDir dir;
    IniFile::setLoadRetry(3, 200);
    const std::string bom = "\xEF\xBB\xBF";
    struct Case {
        const char* what;
        std::string bytes;
        bool loads;
        // A value of "d" is the default given to getString() and means that the key was not found.
        const char* first; // [DEBUG] SHOW_MAIN_WINDOW
        const char* name;  // [LOCALDB] NAME
    } const cases[] = {
        {"plain", "[DEBUG]\nSHOW_MAIN_WINDOW=true\n[LOCALDB]\nNAME=Local\n", true, "true", "Local"},
        {"CRLF", "[DEBUG]\r\nSHOW_MAIN_WINDOW=true\r\n[LOCALDB]\r\nNAME=Local\r\n", true, "true", "Local"},
        {"byte order mark", bom + "[DEBUG]\r\nSHOW_MAIN_WINDOW=true\r\n[LOCALDB]\r\nNAME=Local\r\n", true,
         "true", "Local"},
        {"mark alone", bom, true, "d", "d"},
        {"mark inside stays", "[DEBUG]\n" + bom + "SHOW_MAIN_WINDOW=true\n[LOCALDB]\nNAME=Local\n", true, "d",
         "Local"},
        {"Latin-1 and duplicates",
         "[DEBUG]\nSHOW_MAIN_WINDOW=true\nSHOW_MAIN_WINDOW=false\n[LOCALDB]\nNAME=L\xE4\n", true, "true",
         "L\xE4"},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file("KyLocal.ini");
        kytest::writeFile(path, c.bytes);
        IniFileManager manager;
        IniFileMap map;
        EXPECT_EQ(manager.load(path.c_str(), -1), c.loads) << c.what;
        EXPECT_EQ(map.load(path.c_str(), -1), c.loads) << c.what;
        // Both stores are read through their common base, so the same expectations hold for
        // either. The casts give the list one element type.
        for (const IniFile* store :
             {static_cast<const IniFile*>(&manager), static_cast<const IniFile*>(&map)}) {
            EXPECT_EQ(store->getString("DEBUG", "SHOW_MAIN_WINDOW", "d"), c.first) << c.what;
            EXPECT_EQ(store->getString("LOCALDB", "NAME", "d"), c.name) << c.what;
        }
    }

    // Sparse: 65 MiB that take no room on the disk.
    const std::string huge = dir.file("huge.ini");
    kytest::writeFile(huge, "[DEBUG]\nSHOW_MAIN_WINDOW=true\n");
    // The file still begins with a valid section, so a store that read any of it would know DEBUG.
    ASSERT_EQ(::truncate(huge.c_str(), 65 << 20), 0);
    const auto start = std::chrono::steady_clock::now();
    IniFileManager manager;
    IniFileMap map;
    EXPECT_FALSE(manager.load(huge.c_str(), -1));
    EXPECT_FALSE(map.load(huge.c_str(), -1));
    // One wait between tries would already take 200 ms, so the refusal has to come without a
    // retry.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200)); // no retries
    EXPECT_FALSE(manager.hasSection("DEBUG"));

    const std::string folder = dir.file("folder.ini");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    // A folder can be opened on some systems but holds no text, so loading it has to fail.
    EXPECT_FALSE(IniFileManager().load(folder.c_str(), 0));
    IniFile::setLoadRetry(3, 300);
}

// A full disk leaves no room for the backup copy: the safe save still writes a new file that
// fits, and one that does not fit leaves the old file whole and says it was kept.
TEST(IniFileManagerTest, SafeSaveOnAFullDiskWritesWhatFitsAndKeepsTheOldFile) {
    util::loadMessageTable("en");
    struct Case {
        const char* name;
        std::size_t newValue; // bytes of the new value
        bool saved;
        const char* shown; // empty: no box
    } const cases[] = {
        {"the new file fits", 10, true, ""},
        {"nothing fits", 6000, false,
         "Failed to update settings file.\nSettings file is restored to the original state."},
    };
    for (const auto& c : cases) {
        kytest::TempDir dir;
        const std::string path = dir.file("KyClient_local.ini");
        // The file has 7 + 6000 + 2 = 6009 bytes, more than the 4096 allowed below, so its backup
        // cannot be written in full. A new value of 10 bytes makes a file of 19, which fits.
        const std::string original = "[S]\r\nA=" + std::string(6000, 'o') + "\r\n";
        kytest::writeFile(path, original);
        // Declared after dir, so it is destroyed first. The parent's copy stays changed, and its
        // destructor saves it after the checks, while the folder still exists.
        IniFileManager store;
        ASSERT_TRUE(store.load(path.c_str(), 0));
        store.setString("S", "A", std::string(c.newValue, 'n'));
        // The size limit and the ignored signal hold for a whole process, so the save runs in a
        // child and the other tests keep their normal limits. The child gets its own copy of the
        // loaded store.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            LogWriter log(LOG_DEBUG, dir.path().c_str(), "save", 30);
            ShownMessages shown;
            // Writes past 4 KiB fail with EFBIG, as on a full disk, instead of ending the process.
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            const rlimit old = limit;
            // Only the soft limit is lowered, because a process without privileges may raise that
            // one again afterwards.
            limit.rlim_cur = 4096;
            ::setrlimit(RLIMIT_FSIZE, &limit);
            const bool saved = store.save2(&log, nullptr, 0, 0);
            ::setrlimit(RLIMIT_FSIZE, &old);
            std::string texts;
            for (const std::string& text : shown.texts)
                texts += text;
            // The boxes are seen only in the child's memory, so their texts go to the parent in a
            // file. _exit() then skips destructors, so the child neither saves the store again nor
            // deletes the temporary folder that the parent still needs.
            kytest::writeFile(dir.file("shown.txt"), texts);
            ::_exit(saved ? 1 : 0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A child ended by a signal has no exit code, and would otherwise pass for one that failed
        // to save.
        ASSERT_TRUE(WIFEXITED(status)) << c.name;
        // Here 1 means saved, the reverse of the usual sense of an exit code.
        EXPECT_EQ(WEXITSTATUS(status) == 1, c.saved) << c.name;
        EXPECT_EQ(kytest::readFile(path),
                  c.saved ? "[S]\r\nA=" + std::string(c.newValue, 'n') + "\r\n" : original)
            << c.name;
        // The partly written backup must be gone in both cases, whether the save went through or
        // not.
        EXPECT_FALSE(platform::entryExists(path + ".tmp")) << c.name;
        EXPECT_EQ(kytest::readFile(dir.file("shown.txt")), c.shown) << c.name;
    }
}
