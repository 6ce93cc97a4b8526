// The client version-up against the image server stand-in: the version rule, updates with their
// backups, and every tampered download refused with the old files in place. The file lists are
// signed by openssl with a key made for the test and hashed by sha256sum.

#include "AppTestSupport.h"

#include "appbase/UpdateManifest.h"
#include "appbase/VersionUp.h"
#include "core/files/LogWriter.h"
#include "platform/os/Process.h"
#include "platform/os/VersionBlock.h"
#include "server/ZubRequester.h"
#include "support/ZubServerProcess.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <regex>
#include <thread>

using kytest::AppHome;
using kytest::wire;

namespace {

namespace fs = std::filesystem;

/// A program file with an embedded product version.
std::string programBytes(const std::string& payload, const std::string& version) {
    return payload + platform::makeVersionBlock({{"ProductVersion", version}});
}

// sha256sum prints 64 hex digits and then the file name, so the first 64 characters are the
// digest.
std::string sha256sum(const std::string& path) {
    const kytest::RunResult result = kytest::run({"sha256sum", path});
    return result.out.substr(0, 64);
}

/// An Ed25519 key made by openssl; signs file lists as the release process does.
class SigningKey {
public:
    SigningKey() {
        const kytest::RunResult made =
            kytest::run({"openssl", "genpkey", "-algorithm", "ed25519", "-out", m_dir.file("key.pem")});
        EXPECT_EQ(made.exitCode, 0);
        kytest::run({"openssl", "pkey", "-in", m_dir.file("key.pem"), "-pubout", "-outform", "DER", "-out",
                     m_dir.file("pub.der")});
        const std::string der = kytest::readFile(m_dir.file("pub.der"));
        // The DER form of an Ed25519 public key has 44 bytes, a 12-byte header and then the key.
        // The last 32 bytes are thus the raw key that setTrustedKey() takes.
        std::copy(der.end() - 32, der.end(), publicKey.begin());
    }
    // With -rawin openssl signs the text itself and not a digest handed to it. Each call
    // overwrites the files text and sig, but the caller gets the signature bytes as a string of
    // its own.
    std::string sign(const std::string& text) const {
        kytest::writeFile(m_dir.file("text"), text);
        const kytest::RunResult signed_ =
            kytest::run({"openssl", "pkeyutl", "-sign", "-rawin", "-inkey", m_dir.file("key.pem"), "-in",
                         m_dir.file("text"), "-out", m_dir.file("sig")});
        EXPECT_EQ(signed_.exitCode, 0) << signed_.err;
        return kytest::readFile(m_dir.file("sig"));
    }
    platform::Ed25519PublicKey publicKey{};

private:
    kytest::TempDir m_dir;
};

class VersionUpTest : public testing::Test {
public: // the tampering cases reach in
    void SetUp() override {
        kytest::writeFile(home.file("KyLocal.ini"), "[LOG]\nEXIST=true\nLOG_OUTPUT_LEVEL=0\n");
        app = std::make_unique<KyApp>(0, 0);
        ASSERT_TRUE(app->InitInstance());
        requester = std::make_unique<ZubRequester>(app->getLogger());
        requester->setServerUrl(server.url(), "");
        fs::create_directories(levelFolder());
    }
    // The path ends in a slash because callers append file names directly. The server answers a
    // client with an empty level, as versionUp() makes it unless told otherwise, from the default
    // folder.
    std::string levelFolder(const std::string& level = "default") const {
        return server.dataFolder() + "client/" + level + "/";
    }
    /// Serves a file with its version and lists it (in the version list and the manifest).
    void offer(const std::string& name, const std::string& bytes, const std::string& version) {
        const std::string path = levelFolder() + name;
        fs::create_directories(fs::path(path).parent_path());
        kytest::writeFile(path, bytes);
        versions += name + "=" + version + "\n";
        // Hash and size describe the bytes served at this moment. A test that changes the served
        // file afterwards leaves this entry behind, and so gets a download that does not match the
        // list.
        manifestLines += "file " + sha256sum(path) + " " + std::to_string(bytes.size()) + " " + version +
                         " " + name + "\n";
    }
    /// Publishes the version list and the signed manifest of what was offered.
    void publish(int serial = 1, bool sign = true) {
        kytest::writeFile(levelFolder() + "version.ini", "[VERSION]\n" + versions);
        const std::string manifest =
            "KyClient manifest 1\nserial " + std::to_string(serial) + "\n" + manifestLines;
        kytest::writeFile(levelFolder() + "KyClient.manifest", manifest);
        if (sign)
            kytest::writeFile(levelFolder() + "KyClient.manifest.sig", key.sign(manifest));
    }
    // Every call makes a new object, like a new start of the client. What one run leaves for the
    // next, such as the serial or the journal, is therefore on disk.
    std::unique_ptr<VersionUp> versionUp(const std::string& level = "", bool keepBackups = true) {
        auto up = std::make_unique<VersionUp>(requester.get(), app->getLogger(), level, keepBackups);
        up->setTrustedKey(key.publicKey);
        return up;
    }
    void installLocal(const std::string& name, const std::string& bytes) {
        fs::create_directories(fs::path(home.file(name)).parent_path());
        kytest::writeFile(home.file(name), bytes);
    }
    /// Files in the program folder whose names carry a backup time stamp.
    std::vector<std::string> backups() const {
        // Matches names that end in a dot and exactly 14 digits. The search covers sub folders
        // too, and the paths returned are relative so that home.file() can take them.
        static const std::regex stamp(R"(.*\.\d{14}$)");
        std::vector<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(home.path()))
            if (std::regex_match(entry.path().filename().string(), stamp))
                found.push_back(fs::relative(entry.path(), home.path()).string());
        return found;
    }

    // Members are destroyed from last to first: the requester goes before the app whose logger it
    // was given, and the home folder goes after the app and the server.
    AppHome home;
    kytest::ZubServerProcess server;
    SigningKey key;
    std::unique_ptr<KyApp> app;
    std::unique_ptr<ZubRequester> requester;
    std::string versions;
    std::string manifestLines;
};

} // namespace

TEST(VersionRuleTest, FollowsTheLevelAndDowngradeRules) {
    struct Case {
        const char* local;
        const char* server;
        bool levelSet;
        bool allowDowngrade;
        bool update;
    };
    const Case cases[] = {
        {"1.2.3.4", "1.2.10.0", false, false, true}, {"1.2", "1.2.0.0", false, false, false},
        {"1.2.3.4", "1.2.3.4.1", true, false, true}, {"1.0.0.0", "2.0.0.x", true, false, false},
        {"1.0.a.0", "1.0.3.0", false, false, false}, {"2.0.0.0", "1.9.0.0", true, false, false},
        {"2.0.0.0", "1.9.0.0", true, true, true},    {"2.0.0.0", "1.9.0.0", false, false, true},
        {"0.0.0.0", "0.0.0.0", false, false, false}, {"0.0.0.0", "0.0.1.0", false, false, true},
        {"", "0.0.0.0", false, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VersionUp::needsUpdate(c.local, c.server, c.levelSet, c.allowDowngrade), c.update)
            << c.local << " " << c.server << " " << c.levelSet << c.allowDowngrade;
}

TEST(UpdateManifestTest, AcceptsOnlyNamesThatStayBelowTheFolder) {
    for (const char* name : {"a.dll", "sub/b.dll", "sub\\b.dll", "x..y"})
        EXPECT_TRUE(UpdateManifest::isSafeName(name)) << name;
    // Refused are the empty name, names that start at a root or a drive, and names with an empty,
    // "." or ".." part. The x..y above passes because its dots are not a whole part.
    for (const char* name :
         {"", "../x", "..\\x", "/abs.dll", "\\abs.dll", "C:\\x.dll", "a/../../x", "a//b", "./a"})
        EXPECT_FALSE(UpdateManifest::isSafeName(name)) << name;
}

TEST_F(VersionUpTest, UpdatesAFileIntoItsSubFolderWithoutBackupsWhenAskedSo) {
    const std::string newBytes = programBytes("new b", "2.0.0.0");
    offer("sub/b.dll", newBytes, "2.0.0.0");
    publish();
    auto up = versionUp("beta", false);
    fs::create_directories(levelFolder("beta"));
    // publish() writes to the default folder, so the files are copied to where a client of level
    // beta is served from.
    fs::copy(levelFolder(), levelFolder("beta"), fs::copy_options::recursive);
    ASSERT_TRUE(up->updateOnly("sub/b.dll"));
    EXPECT_EQ(kytest::readFile(home.file("sub/b.dll")), newBytes);
    EXPECT_TRUE(backups().empty());
    // The order matters: the version list, then the manifest and its signature, and the file last,
    // when there is a list to check it against. The slash in the name travels as %2F.
    EXPECT_EQ(kytest::requestBodies(server),
              (std::vector<std::string>{
                  wire("MfcISAPICommand=getProfile&NAME=KyCommon.ini\r\n"),
                  wire("MfcISAPICommand=getClientVersion&level=beta\r\n"),
                  wire("MfcISAPICommand=getClientFile&FILE1=KyClient.manifest&level=beta\r\n"),
                  wire("MfcISAPICommand=getClientFile&FILE1=KyClient.manifest.sig&level=beta\r\n"),
                  wire("MfcISAPICommand=getClientFile&FILE1=sub%2Fb.dll&level=beta\r\n"),
              }));
    // The list taken is kept, with its serial, for the updater's check and the next run.
    EXPECT_EQ(kytest::readFile(home.file("KyClient.manifest.serial")), "1\n");
}

TEST_F(VersionUpTest, KeepsTheOldFileAsATimeStampedBackup) {
    installLocal("a.dll", programBytes("old a", "1.0.0.0"));
    offer("a.dll", programBytes("new a", "1.1.0.0"), "1.1.0.0");
    publish();
    auto up = versionUp();
    ASSERT_TRUE(up->updateOnly("a.dll"));
    const auto kept = backups();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kytest::readFile(home.file(kept[0])), programBytes("old a", "1.0.0.0"));
    EXPECT_NE(home.logText().find("[a.dll] version up : [1.0.0.0] -> [1.1.0.0]"), std::string::npos);
    // Now current: nothing more is fetched.
    const std::size_t before = server.requestLog().size();
    ASSERT_TRUE(versionUp()->updateOnly("a.dll"));
    // The test above lists five requests for an update that fetches one file. A run that finds the
    // file current makes two.
    EXPECT_EQ(server.requestLog().size(), before + 2);
}

// one.dll is already replaced when two.dll fails, so it has to go back, or the program would be
// left with files of two versions. three.dll shows that the run ends at the failure.
TEST_F(VersionUpTest, AFailureRestoresTheEarlierFilesAndStops) {
    installLocal("one.dll", programBytes("old one", "1.0.0.0"));
    installLocal("two.dll", programBytes("old two", "1.0.0.0"));
    installLocal("three.dll", programBytes("old three", "1.0.0.0"));
    offer("one.dll", programBytes("new one", "2.0.0.0"), "2.0.0.0");
    offer("two.dll", programBytes("new two", "2.0.0.0"), "2.0.0.0");
    offer("three.dll", programBytes("new three", "2.0.0.0"), "2.0.0.0");
    publish();
    // The X keeps the length, so the size in the manifest still fits and the hash has to tell the
    // difference.
    kytest::writeFile(levelFolder() + "two.dll", programBytes("new twX", "2.0.0.0")); // not what was signed
    auto up = versionUp();
    std::vector<TargetFileInfo> list;
    for (const char* name : {"one.dll", "two.dll", "three.dll"})
        up->checkFile(name, "2.0.0.0", list);
    EXPECT_FALSE(up->updateFiles(list));
    EXPECT_EQ(kytest::readFile(home.file("one.dll")), programBytes("old one", "1.0.0.0"));
    EXPECT_EQ(kytest::readFile(home.file("two.dll")), programBytes("old two", "1.0.0.0"));
    EXPECT_EQ(kytest::readFile(home.file("three.dll")), programBytes("old three", "1.0.0.0"));
    EXPECT_TRUE(backups().empty());
    for (const std::string& body : kytest::requestBodies(server))
        EXPECT_EQ(body.find("three.dll"), std::string::npos);
    ASSERT_EQ(home.messageBoxes.size(), 1u);
    EXPECT_EQ(home.messageBoxes[0].rfind("failed to download two.dll\n(", 0), 0u);
}

TEST_F(VersionUpTest, RefusesEveryTamperedDownload) {
    const std::string oldBytes = programBytes("old a", "1.0.0.0");
    struct Case {
        std::string what;
        std::function<void(VersionUpTest&)> tamper;
        std::string name = "a.dll";
    };
    const Case cases[] = {
        {"a byte flipped in the file",
         [](VersionUpTest& t) {
             std::string bytes = kytest::readFile(t.levelFolder() + "a.dll");
             // Byte 0 belongs to the payload. Size and version block stay as listed, which leaves
             // the hash to notice the change.
             bytes[0] ^= 1;
             kytest::writeFile(t.levelFolder() + "a.dll", bytes);
         }},
        {"a byte flipped in the manifest",
         [](VersionUpTest& t) {
             std::string text = kytest::readFile(t.levelFolder() + "KyClient.manifest");
             // The last byte is the line end, so this hits the final letter of a.dll and turns l
             // into m. The list stays well-formed, but the signature no longer fits it.
             text[text.size() - 2] ^= 1;
             kytest::writeFile(t.levelFolder() + "KyClient.manifest", text);
         }},
        {"a byte flipped in the signature",
         [](VersionUpTest& t) {
             std::string sig = kytest::readFile(t.levelFolder() + "KyClient.manifest.sig");
             sig[10] ^= 1;
             kytest::writeFile(t.levelFolder() + "KyClient.manifest.sig", sig);
         }},
        {"an unsigned manifest",
         [](VersionUpTest& t) { fs::remove(t.levelFolder() + "KyClient.manifest.sig"); }},
        {"a lower serial",
         [](VersionUpTest& t) { kytest::writeFile(t.home.file("KyClient.manifest.serial"), "9\n"); }},
        {"a signed list by another key",
         [](VersionUpTest& t) {
             // The signature is correct for this very manifest, but its key is not the one
             // versionUp() trusts.
             SigningKey other;
             kytest::writeFile(t.levelFolder() + "KyClient.manifest.sig",
                               other.sign(kytest::readFile(t.levelFolder() + "KyClient.manifest")));
         }},
        {"no field", [](VersionUpTest& t) { kytest::writeFile(t.levelFolder() + "a.dll.nofield", ""); }},
        {"a name climbing out",
         [](VersionUpTest& t) {
             // The name arrives through version.ini, which carries no signature, while the signed
             // manifest still lists a.dll.
             kytest::writeFile(t.levelFolder() + "version.ini", "[VERSION]\n../ky-climbed-out=2.0.0.0\n");
         },
         "../ky-climbed-out"},
        {"an absolute name",
         [](VersionUpTest& t) {
             kytest::writeFile(t.levelFolder() + "version.ini", "[VERSION]\n/abs.dll=2.0.0.0\n");
         },
         "/abs.dll"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what offer() and publish() would not overwrite, such as a.dll.nofield, so that a
        // case is refused for its own change.
        fs::remove_all(levelFolder());
        fs::create_directories(levelFolder());
        // The lower serial case leaves 9 here. If it stayed, the later cases, published with
        // serial 5, would be refused for their serial.
        fs::remove(home.file("KyClient.manifest.serial"));
        versions.clear();
        manifestLines.clear();
        installLocal("a.dll", oldBytes);
        offer("a.dll", programBytes("new a", "2.0.0.0"), "2.0.0.0");
        publish(5);
        c.tamper(*this);
        home.messageBoxes.clear();
        EXPECT_FALSE(versionUp()->updateOnly(c.name));
        EXPECT_EQ(kytest::readFile(home.file("a.dll")), oldBytes);
        EXPECT_TRUE(backups().empty());
        EXPECT_FALSE(fs::exists(home.path() + "../ky-climbed-out"));
        EXPECT_FALSE(fs::exists("/abs.dll"));
        ASSERT_EQ(home.messageBoxes.size(), 1u);
        EXPECT_EQ(home.messageBoxes[0].rfind("failed to download ", 0), 0u) << home.messageBoxes[0];
        // Starting the file must be refused too. Even where the published list is intact, the
        // a.dll on disk is still the old one and does not have the listed hash.
        EXPECT_FALSE(versionUp()->startUpdater("a.dll", "a.dll"));
    }
}

TEST_F(VersionUpTest, LoginPictureComesWithTheClientAndItsFailureKeepsTheOldOne) {
    installLocal("KyClient.exe", programBytes("old client", "1.0.0.0"));
    installLocal("login.bmp", "old picture");
    offer("KyClient.exe", programBytes("new client", "2.0.0.0"), "2.0.0.0");
    publish(); // login.bmp is neither served nor listed
    // The update of KyClient.exe also covers login.bmp, which the server lacks. This miss neither
    // undoes the client nor shows a message, unlike the failure of a listed file.
    ASSERT_TRUE(versionUp("", false)->updateOnly("KyClient.exe"));
    EXPECT_EQ(kytest::readFile(home.file("KyClient.exe")), programBytes("new client", "2.0.0.0"));
    EXPECT_EQ(kytest::readFile(home.file("login.bmp")), "old picture");
    EXPECT_TRUE(home.messageBoxes.empty());
    EXPECT_TRUE(backups().empty());
}

TEST_F(VersionUpTest, TheProgramNameHoldsTheOldOrTheNewFileThroughoutAnUpdate) {
    installLocal("a.dll", programBytes("a", "1.0.0.0"));
    std::atomic<bool> running{true};
    std::atomic<int> missing{0};
    // Polls the name without a pause. An update that moved the old file away before the new one
    // was in place would open a gap for this thread to count.
    std::thread watcher([&] {
        while (running)
            if (::access(home.file("a.dll").c_str(), F_OK) != 0)
                ++missing;
    });
    for (int version = 2; version <= 12; ++version) {
        versions.clear();
        manifestLines.clear();
        const std::string text = std::to_string(version) + ".0.0.0";
        offer("a.dll", programBytes("a", text), text);
        publish(version);
        // Even versions keep a backup and odd ones do not, so both ways are watched. An ASSERT
        // here could leave the test while the thread runs, and destroying a joinable std::thread
        // ends the process.
        EXPECT_TRUE(versionUp("", version % 2 == 0)->updateOnly("a.dll"));
    }
    running = false;
    watcher.join();
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(kytest::readFile(home.file("a.dll")), programBytes("a", "12.0.0.0"));
}

namespace {

/// Stands for a kill: no handler of the version-up catches it, so nothing is put back.
struct Killed {};

/// Stops the process, as far as the version-up can tell, when a request names the file.
class KillingRequester : public ZubRequester {
public:
    KillingRequester(LogWriter* logger, std::string file) : ZubRequester(logger), m_file(std::move(file)) {}
    void request(const std::string& function, const std::string& params, ZubHandler& handler,
                 int readBufferSize) override {
        // Throws before the request is sent, so nothing of the file arrives. Killed does not
        // derive from std::exception, so a handler for that type lets it pass.
        if (params.find("FILE1=" + m_file) != std::string::npos)
            throw Killed{};
        ZubRequester::request(function, params, handler, readBufferSize);
    }

private:
    std::string m_file;
};

} // namespace

TEST_F(VersionUpTest, TheNextCheckPutsAnInterruptedUpdateBack) {
    installLocal("one.dll", programBytes("old one", "1.0.0.0"));
    installLocal("two.dll", programBytes("old two", "1.0.0.0"));
    // new.dll has no local copy, so putting the old set back means deleting it, while one.dll must
    // regain its old bytes.
    for (const char* name : {"new.dll", "one.dll", "two.dll"})
        offer(name, programBytes(std::string("new ") + name, "2.0.0.0"), "2.0.0.0");
    publish();
    KillingRequester killing(app->getLogger(), "two.dll");
    killing.setServerUrl(server.url(), "");
    VersionUp interrupted(&killing, app->getLogger(), "", true);
    interrupted.setTrustedKey(key.publicKey);
    std::vector<TargetFileInfo> list;
    for (const char* name : {"new.dll", "one.dll", "two.dll"})
        interrupted.checkFile(name, "2.0.0.0", list);
    // The throw comes at the third file, with new.dll and one.dll already in place. The home now
    // holds a mixed set, and the journal is what the next run can undo it from.
    EXPECT_THROW(interrupted.updateFiles(list), Killed);
    ASSERT_EQ(kytest::readFile(home.file("one.dll")), programBytes("new one.dll", "2.0.0.0"));
    ASSERT_TRUE(fs::exists(home.file(VersionUp::kJournalName)));

    // The next start's check finds the journal first, puts the old set back whole and so finds
    // the update still to do.
    EXPECT_TRUE(versionUp()->checkExcept("KyUpdator.exe"));
    EXPECT_EQ(kytest::readFile(home.file("one.dll")), programBytes("old one", "1.0.0.0"));
    EXPECT_EQ(kytest::readFile(home.file("two.dll")), programBytes("old two", "1.0.0.0"));
    EXPECT_FALSE(fs::exists(home.file("new.dll")));
    EXPECT_FALSE(fs::exists(home.file(VersionUp::kJournalName)));
    EXPECT_TRUE(backups().empty());
    EXPECT_FALSE(versionUp()->repairInterruptedUpdate());
    // And the update then runs as usual.
    ASSERT_TRUE(versionUp()->updateOnly("one.dll"));
    EXPECT_EQ(kytest::readFile(home.file("one.dll")), programBytes("new one.dll", "2.0.0.0"));
    EXPECT_FALSE(fs::exists(home.file(VersionUp::kJournalName)));
}

TEST_F(VersionUpTest, ChecksEveryListedFileButTheExcludedOne) {
    installLocal("KyUpdator.exe", programBytes("updater", "1.0.0.0"));
    installLocal("a.dll", programBytes("a", "2.0.0.0"));
    installLocal("c.ini", "[x]\n");
    kytest::writeFile(levelFolder() + "version.ini",
                      "[VERSION]\nKyUpdator.exe=3.0.0.0\na.dll=2.0.0.0\nc.ini=0.0.0.0\n");
    EXPECT_FALSE(versionUp()->checkExcept("KyUpdator.exe"));
    kytest::writeFile(levelFolder() + "version.ini", "[VERSION]\na.dll=2.0.0.0\nmissing.dll=1.0.0.0\n");
    EXPECT_TRUE(versionUp()->checkExcept("KyUpdator.exe"));
    kytest::writeFile(levelFolder() + "version.ini", "[OTHER]\na.dll=9.0.0.0\n");
    EXPECT_FALSE(versionUp()->checkExcept("KyUpdator.exe"));
    // A version that cannot be compared means no update and a line in the log.
    kytest::writeFile(levelFolder() + "version.ini", "[VERSION]\na.dll=2.0.b.0\n");
    EXPECT_FALSE(versionUp()->checkExcept("KyUpdator.exe"));
    EXPECT_NE(home.logText().find("[a.dll] versions cannot be compared"), std::string::npos);
    ZubRequester* none = nullptr;
    VersionUp offline(none, nullptr, "", true);
    EXPECT_FALSE(offline.checkExcept("x"));
    EXPECT_FALSE(offline.updateOnly("x"));
    EXPECT_EQ(home.messageBoxes.back(), "not connectted");
}

TEST_F(VersionUpTest, StartsTheUpdaterOnlyWhileItMatchesTheSignedList) {
    // The bytes of a real program, because the installed file is also run below.
    const std::string standIn = kytest::readFile(kytest::toolPath("ky-standin"));
    offer("KyUpdator.exe", standIn, "2.0.0.0");
    publish();
    ASSERT_TRUE(versionUp()->updateOnly("KyUpdator.exe"));
    kytest::TempDir scratch;
    const std::string log = scratch.file("standin.log");
    kytest::writeFile(scratch.file("script.json"),
                      "{\"log\": \"" + log + "\", \"class\": \"KyUpdatorTest\", \"exitAfterMs\": 50}");
    kytest::ScopedEnv script("KYSTANDIN_SCRIPT", scratch.file("script.json"));
    ASSERT_TRUE(versionUp()->startUpdater("KyUpdator.exe", "KyUpdator.exe /update"));
    EXPECT_TRUE(
        kytest::waitUntil([&] { return kytest::readFile(log).find("\"/update\"") != std::string::npos; }));
    // An smatch points into the string that was searched. text is static so that it outlives the
    // lambda and pid[1] stays readable.
    const std::smatch pid = [&] {
        std::smatch match;
        static const std::regex number(R"re("pid":(\d+))re");
        static std::string text;
        text = kytest::readFile(log);
        std::regex_search(text, match, number);
        return match;
    }();
    ASSERT_FALSE(pid.empty());
    // The program must have ended before its file is written over, since Linux refuses to open a
    // running program's file for writing.
    EXPECT_TRUE(platform::waitForProcessExit(std::stoi(pid[1]), std::chrono::seconds(10)));

    // Another program under the updater's name runs nothing.
    kytest::writeFile(home.file("KyUpdator.exe"), "#!/bin/sh\ntouch " + scratch.file("ran") + "\n");
    // Executable, so that missing rights cannot be the reason for the refusal.
    fs::permissions(home.file("KyUpdator.exe"), fs::perms::owner_all);
    EXPECT_FALSE(versionUp()->startUpdater("KyUpdator.exe", "KyUpdator.exe"));
    usleep(200000);
    EXPECT_FALSE(fs::exists(scratch.file("ran")));
}

TEST(OpenFileStartTest, RunsTheFileThatWasOpenedNotWhatItsNameNamesNow) {
    kytest::TempDir dir;
    const std::string program = dir.file("tool");
    fs::copy_file(kytest::toolPath("ky-standin"), program);
    const int fd = ::open(program.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Swapped after the check.
    kytest::writeFile(dir.file("swap"), "#!/bin/sh\ntouch " + dir.file("swapped") + "\n");
    fs::permissions(dir.file("swap"), fs::perms::owner_all);
    fs::rename(dir.file("swap"), program);
    kytest::writeFile(dir.file("script.json"), "{\"log\": \"" + dir.file("log") +
                                                   "\", \"class\": \"KyToolTest\", \"exitAfterMs\": 1}");
    kytest::ScopedEnv script("KYSTANDIN_SCRIPT", dir.file("script.json"));
    auto process = platform::Process::startOpenFile(fd, "tool checked", {});
    ::close(fd);
    ASSERT_NE(process, nullptr);
    ASSERT_TRUE(process->waitForExit(std::chrono::seconds(10)));
    EXPECT_NE(kytest::readFile(dir.file("log")).find("\"checked\""), std::string::npos);
    EXPECT_FALSE(fs::exists(dir.file("swapped")));
}
